// Opening, saving and choosing the current folder. Each operation decides once, when it
// starts, whether the host is there: host commands in the program's window,
// the browser's file input, drop, download and folder picker otherwise.
import { state, loadDocument, setSaved, setSavedPath, isDirty } from './state.js';
import { normalizeNewline, encodeText, encodeShiftJis } from './codecs.js';
import { fileInput, folderPicker } from './elements.js';
import { render, setMode, showNotice } from './view.js';
import { getCurrentFolder, setCurrentFolder } from './folder.js';
import { getInvoke } from './host.js';
import { shiftJisLossMessage } from './sjis-check.js';
import { ask } from './question.js';
import { rememberContent, expectedDigest } from './disk-digest.js';

// The host's refusals of a save whose file changed since the page read or
// wrote it (host/platform/file_system.hpp).
export const CHANGED_ON_DISK = 'ファイルが、開いた後でほかのプログラムによって変更されています。';
export const GONE_FROM_DISK = 'ファイルが、開いた後で削除されたか移動されています。';
const OVERWRITE = '上書きする';
const CANCEL = 'キャンセル';

// Every file of the last browser-mode folder pick; read by the in-page search.
export let selectedFolderFiles = [];

export function getErrorMessage(error) {
  if (!error) return '理由不明';
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error.message) return String(error.message);
  return String(error);
}

// the host sends a list of numbers; a picked file's bytes are used as they are
function toBytes(bytes) {
  return bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes ?? []);
}

// The one way a document read from the host ({ name, bytes, path, folder })
// or picked in the browser ({ name, bytes }) becomes the current one: loaded,
// its folder made current, and announced unless the caller says otherwise.
// Drawing is the caller's, after it: the file is open whatever the drawing does.
export function openDocument(doc, { setFolder = true, announce = true } = {}) {
  const bytes = toBytes(doc.bytes);
  loadDocument(doc.name, bytes, doc.path || '');
  rememberContent(doc.path || '', bytes);
  if (setFolder && doc.folder) setCurrentFolder(doc.folder);
  if (announce) showNotice(`${doc.name} を開きました。文字コードと改行コードを自動判別しています。`);
}

// Unsaved work is never dropped without a question: before a document is
// replaced or the window closes, 保存 saves as Ctrl+S does and goes on only
// when nothing unsaved is left, 保存しない goes on, キャンセル (the default, and
// Escape's) keeps everything as it is. Resolves with whether to go on.
const UNSAVED_ANSWERS = ['保存', '保存しない', 'キャンセル'];
let askingAboutUnsavedWork = false;

async function settleUnsavedWork(before) {
  if (!isDirty()) return true;
  // one question at a time; whatever asks meanwhile does not go on
  if (askingAboutUnsavedWork) return false;
  askingAboutUnsavedWork = true;
  try {
    const answer = await ask(`${before}、${state.name} の変更を保存しますか？\n保存しないと、変更は失われます。`,
      UNSAVED_ANSWERS, 'キャンセル');
    if (answer === '保存しない') return true;
    if (answer !== '保存') return false;
    await saveFile();
    return !isDirty();
  } finally {
    askingAboutUnsavedWork = false;
  }
}

// openDocument, once unsaved work of the current document is settled;
// resolves with whether the document was opened.
export async function replaceDocument(doc, options) {
  if (!(await settleUnsavedWork('別のファイルを開く前に'))) return false;
  openDocument(doc, options);
  return true;
}

// The window's close, as the framework passes it on (a cancelable
// "velnor:close-request" event): with unsaved work the page takes it over,
// asks, and closes the window itself when it may.
let closing = false;

export function takeOverCloseRequest(event) {
  if (closing || (!isDirty() && !askingAboutUnsavedWork)) return;
  event.preventDefault();
  if (askingAboutUnsavedWork) return;
  // the framework waits for this listener's answer, not for the question
  setTimeout(async () => {
    if (!(await settleUnsavedWork('閉じる前に'))) return;
    closing = true;
    window.close();
  }, 0);
}

// Any other way the page could go (a reload, a navigation, a browser tab's
// close) gets the web view's own leave-the-page question.
export function guardUnsavedWorkOnUnload(event) {
  if (closing || !isDirty()) return;
  event.preventDefault();
  event.returnValue = '';
}

export async function openFileFromCurrentFolder() {
  const invoke = getInvoke();
  if (!invoke) {
    fileInput.click();
    return;
  }
  try {
    const doc = await invoke('open_file_dialog', { initialDirectory: getCurrentFolder() });
    if (doc == null) return;
    if (!(await replaceDocument(doc))) return;
  } catch (error) {
    showNotice(`ファイルを開けませんでした: ${getErrorMessage(error)}`);
    // the browser's own chooser as the way out
    fileInput.click();
    return;
  }
  // drawing is no part of opening: the file is open whatever the drawing does
  setMode('viewer');
  render();
}

async function readPickedFile(file) {
  return new Uint8Array(await file.arrayBuffer());
}

export async function openFile() {
  const file = fileInput.files?.[0];
  if (!file) return;
  let opened;
  try {
    opened = await replaceDocument({ name: file.name, bytes: await readPickedFile(file) });
  } catch (error) {
    showNotice(`ファイルを開けませんでした: ${getErrorMessage(error)}`);
    fileInput.value = '';
    return;
  }
  if (!opened) {
    fileInput.value = '';
    return;
  }
  // choosing the same file again must report a change again
  fileInput.value = '';
  render();
}

export function allowFileDrop(event) {
  event.preventDefault();
}

export async function openDroppedFile(event) {
  // never let the web view navigate to a dropped file, nor move dragged text
  event.preventDefault();
  const file = event.dataTransfer?.files?.[0];
  if (!file) return;
  try {
    if (!(await replaceDocument({ name: file.name, bytes: await readPickedFile(file) }))) return;
  } catch (error) {
    showNotice(`ファイルを開けませんでした: ${getErrorMessage(error)}`);
    return;
  }
  setMode('viewer');
  render();
}

function settingsChangedMessage() {
  return [
    '前回保存時と設定が違います。',
    '',
    `前回: ${state.savedEncoding} / ${state.savedNewline}`,
    `今回: ${state.encoding} / ${state.newline}`,
    '',
    'おすすめ: よく分からない場合は、前回と同じ設定を使うと安全です。',
    'この設定で保存しますか？',
  ].join('\n');
}

function download(bytes, name) {
  const blob = new Blob([Uint8Array.from(bytes)], { type: 'application/octet-stream' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export async function saveFile() {
  const invoke = getInvoke();
  if (state.encoding !== state.savedEncoding || state.newline !== state.savedNewline) {
    if (!window.confirm(settingsChangedMessage())) return;
  }
  // what this save writes is fixed now, whatever happens while it waits
  const encoding = state.encoding;
  const newline = state.newline;
  let name = state.name;
  // Only the file gets the chosen line ends; the document keeps its text as
  // it is (LF alone after an edit, like the editor), so the closing redraw
  // meets an unchanged text and the editor is not set again.
  const text = state.text;

  const bytes = bytesToSave(text, encoding, newline);
  if (bytes === null) return;
  if (invoke) {
    name = await saveThroughHost(invoke, bytes, name);
    if (name === null) return;
  } else {
    // the page cannot learn whether the download was kept
    download(bytes, name);
  }

  setSaved(text, encoding, newline);
  showNotice(`${name} を保存しました。`);
  render();
}

// The file's bytes: the text with the given line ends in the given encoding,
// once the user has accepted the characters Shift_JIS lacks. Null when there
// is nothing to write.
function bytesToSave(text, encoding, newline) {
  let bytes;
  let lost = null;
  try {
    const written = normalizeNewline(text, newline);
    if (encoding === 'Shift-JIS') ({ bytes, lost } = encodeShiftJis(written));
    else bytes = encodeText(written, encoding);
  } catch (error) {
    showNotice(`保存用の文字コード変換に失敗しました: ${getErrorMessage(error)}`);
    return null;
  }
  if (lost && lost.count > 0 && !window.confirm(shiftJisLossMessage(lost))) return null;
  return bytes;
}

// Writes the bytes to the document's file, or to the file the save dialog
// names when the document has none. Resolves with the name the save is
// announced under, or null when nothing was written.
async function saveThroughHost(invoke, bytes, name) {
  let target = state.path;
  let chosen = false;
  if (!target) {
    try {
      target = await invoke('save_file_dialog', { initialDirectory: getCurrentFolder(), fileName: name });
    } catch (error) {
      showNotice(`保存先を選べませんでした: ${getErrorMessage(error)}`);
      return null;
    }
    if (target == null || target === '') return null;
    chosen = true;
  }
  if (!(await writeUnlessChanged(invoke, target, bytes, chosen))) return null;
  // saved under a name of the user's choice: from now on that is the document's name
  const savedName = chosen ? fileNameOf(target) : '';
  setSavedPath(target, savedName || state.name);
  const parent = parentFolder(target);
  if (parent) setCurrentFolder(parent);
  return savedName || name;
}

function changedMessage(name, gone) {
  return gone
    ? `${name} は、開いた後で削除されたか移動されています。\n\nこの内容でここに保存しますか？`
    : `${name} は、開いた後でほかのプログラムによって変更されています。\n\n上書きすると、その変更は失われます。上書きしますか？`;
}

// One write at a time, so that a save never compares the file with what an
// earlier save of this page is still writing.
let lastWrite = Promise.resolve();

// Writes the bytes unless the file changed since the page read or last wrote
// it; then the user decides. True when written.
async function writeUnlessChanged(invoke, target, bytes, chosen) {
  const previous = lastWrite;
  let finished;
  lastWrite = new Promise((resolve) => {
    finished = resolve;
  });
  try {
    await previous;
    // a path chosen in the save dialog was never read here: nothing to compare
    const digest = chosen ? null : await expectedDigest(target);
    const args = digest ? { path: target, bytes, expectedDigest: digest } : { path: target, bytes };
    try {
      await invoke('write_file_to_path', args);
    } catch (error) {
      const reason = getErrorMessage(error);
      if (reason !== CHANGED_ON_DISK && reason !== GONE_FROM_DISK) {
        showNotice(`保存できませんでした: ${reason}`);
        return false;
      }
      const answer = await ask(changedMessage(fileNameOf(target), reason === GONE_FROM_DISK), [OVERWRITE, CANCEL], CANCEL);
      if (answer !== OVERWRITE) return false;
      try {
        await invoke('write_file_to_path', { path: target, bytes });
      } catch (again) {
        showNotice(`保存できませんでした: ${getErrorMessage(again)}`);
        return false;
      }
    }
    rememberContent(target, bytes);
    return true;
  } finally {
    finished();
  }
}

export function parentFolder(path) {
  if (!path) return '';
  const cut = Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
  if (cut <= 0) return '';
  return path.slice(0, cut);
}

// The last part of a path, "\\" and "/" both counting as separators.
export function fileNameOf(path) {
  if (!path) return '';
  return path.slice(Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1);
}

export async function chooseCurrentFolderFromDialog() {
  const invoke = getInvoke();
  if (!invoke) {
    folderPicker.click();
    return;
  }
  let folder;
  try {
    folder = await invoke('select_folder_dialog', { initialDirectory: getCurrentFolder() });
  } catch {
    showNotice('フォルダーを選べませんでした。');
    return;
  }
  const chosen = typeof folder === 'string' ? folder.trim() : '';
  if (chosen === '') return;
  setCurrentFolder(chosen);
  showNotice(`現在のフォルダーを ${chosen} にしました。開く時の出発点として使います。`);
}

export function chooseCurrentFolder() {
  const files = Array.from(folderPicker.files ?? []);
  if (files.length === 0) return;
  selectedFolderFiles = files;
  const relative = files[0].webkitRelativePath || '';
  const slash = relative.indexOf('/');
  const name = slash >= 0 ? relative.slice(0, slash) : '選択済みフォルダー';
  setCurrentFolder(name);
  showNotice(`現在のフォルダーを ${name} にしました。${files.length}ファイルをフォルダー検索に使えます。`);
  folderPicker.value = '';
}
