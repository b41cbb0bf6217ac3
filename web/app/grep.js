// The folder-search dialog. In the program's window the host searches the
// current folder; in a plain browser the page searches the files of the last
// folder pick itself (folder-search.js). A hit opens its file with the match
// selected.
import {
  grepDialog, grepQueryInput, grepScopeSelect, grepCustomLabel, grepCustomInput, grepRecursiveInput,
  grepFolderLabel, grepStatus, grepResults,
} from './elements.js';
import { state } from './state.js';
import { editorText } from './editor-text.js';
import { render, setMode, showNotice } from './view.js';
import { selectEditorRange } from './find.js';
import { getInvoke } from './host.js';
import { getCurrentFolder } from './folder.js';
import { getErrorMessage, replaceDocument, selectedFolderFiles } from './files.js';
import { MAX_HITS } from './search-scopes.js';
import { parseCustomExtensions, searchBrowserFolder, hostMatchRange, pageMatchRange } from './folder-search.js';

// The hits of the last search, in display order; hit buttons refer to it by index.
let grepSearchResults = [];

function setStatus(text) {
  grepStatus.textContent = text;
}

export function updateGrepScope() {
  grepCustomLabel.classList.toggle('hidden', grepScopeSelect.value !== 'custom');
}

function folderLine() {
  const folder = getCurrentFolder();
  if (getInvoke()) {
    return folder ? `検索フォルダー: ${folder}` : '現在のフォルダーが未設定です。先に「参照」で選択してください。';
  }
  if (selectedFolderFiles.length > 0) return `検索フォルダー: ${folder ?? '選択済みフォルダー'}`;
  return 'Web版では、先に「参照」で検索するフォルダーを選択してください。';
}

export function openGrepDialog() {
  updateGrepScope();
  grepFolderLabel.textContent = folderLine();
  if (!grepDialog.open) grepDialog.showModal();
  grepQueryInput.focus();
  grepQueryInput.select();
}

export function closeGrepDialog() {
  if (grepDialog.open) grepDialog.close();
}

export async function runFolderSearch() {
  const query = grepQueryInput.value;
  if (query === '') {
    setStatus('検索する文字を入力してください。');
    grepQueryInput.focus();
    return;
  }
  const scope = grepScopeSelect.value;
  const customExtensions = parseCustomExtensions(grepCustomInput.value);
  if (scope === 'custom' && customExtensions.length === 0) {
    setStatus('カスタム拡張子を入力してください。例: .rst .conf');
    grepCustomInput.focus();
    return;
  }
  grepSearchResults = [];
  grepResults.replaceChildren();
  setStatus('検索しています...');
  const recursive = grepRecursiveInput.checked;
  const invoke = getInvoke();
  try {
    if (invoke) {
      const folder = getCurrentFolder();
      if (!folder) {
        setStatus('先に現在のフォルダーを「参照」で選択してください。');
        return;
      }
      const answer = await invoke('search_folder', { folder, query, scope, customExtensions, recursive });
      grepSearchResults = Array.isArray(answer) ? answer : [];
    } else {
      if (selectedFolderFiles.length === 0) {
        setStatus('先に「参照」で検索するフォルダーを選択してください。');
        return;
      }
      grepSearchResults = await searchBrowserFolder(selectedFolderFiles, query, scope, customExtensions, recursive);
    }
    renderGrepResults(query);
  } catch (error) {
    setStatus(`検索できませんでした: ${getErrorMessage(error)}`);
  }
}

function span(className, text) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function renderGrepResults(query) {
  grepResults.replaceChildren();
  const hits = grepSearchResults;
  if (hits.length === 0) {
    const empty = document.createElement('p');
    empty.className = 'grep-empty';
    empty.textContent = `「${query}」は見つかりませんでした。`;
    grepResults.appendChild(empty);
    setStatus('該当なし');
    return;
  }
  const list = document.createDocumentFragment();
  hits.forEach((hit, index) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'grep-result';
    button.setAttribute('role', 'listitem');
    button.append(span('grep-result-location', `${hit.relativePath} : ${hit.line}行`), span('grep-result-snippet', hit.snippet ?? ''));
    button.addEventListener('click', () => openGrepResult(index, query));
    list.appendChild(button);
  });
  grepResults.appendChild(list);
  setStatus(`${hits.length}件見つかりました。${hits.length >= MAX_HITS ? '（上限1000件）' : ''}`);
}

async function openGrepResult(index, query) {
  const hit = grepSearchResults[index];
  if (!hit) return;
  const invoke = getInvoke();
  const fromHost = Boolean(invoke && hit.path);
  try {
    // a hit opens in the folder searched, and says so once it is drawn
    const opened = { setFolder: false, announce: false };
    let doc;
    if (fromHost) doc = await invoke('read_file_from_path', { path: hit.path });
    else if (hit.file) doc = { name: hit.file.name, bytes: new Uint8Array(await hit.file.arrayBuffer()) };
    else return;
    // unsaved work kept: the dialog stays open, the document stays
    if (!(await replaceDocument(doc, opened))) return;
  } catch (error) {
    setStatus(`ファイルを開けませんでした: ${getErrorMessage(error)}`);
    return;
  }
  render();
  setMode('preview');
  closeGrepDialog();
  if (fromHost) selectHostMatch(hit, query);
  else selectEditorRange(...pageMatchRange(editorText(), hit.line, hit.column, query));
  showNotice(`${hit.relativePath} の ${hit.line}行を開きました。`);
}

function selectHostMatch(hit, query) {
  const [from, to] = hostMatchRange(state.text, hit.line, hit.column, query);
  const length = state.text.length;
  selectEditorRange(Math.min(from, length), Math.min(to, length));
}
