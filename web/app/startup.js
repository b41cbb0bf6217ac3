// Page start-up and the two operations that open another window. Every
// window is a process of its own, so each start decides from its start-up
// mode what it shows first.
import { setDocument } from './state.js';
import { detectNewline } from './codecs.js';
import { editor } from './elements.js';
import { render, setMode, showNotice } from './view.js';
import { getInvoke } from './host.js';
import { restoreLastFolder } from './folder.js';
import { getErrorMessage, openDocument } from './files.js';
import { usePageFilesForPictures } from './image-loading.js';

export async function initializeApp() {
  restoreLastFolder();
  let mode = getBrowserStartupMode();
  const invoke = getInvoke();
  if (invoke) {
    try {
      mode = await invoke('get_startup_mode', {});
    } catch {
      // the fragment's mode stands
    }
  }
  if (mode === 'new') {
    initializeBlankDocument();
    return;
  }
  render();
  setMode('viewer');
  // not awaited: whichever finishes last leaves its document
  if (mode === 'manual') loadManualDocument();
  else openStartupFile();
}

function getBrowserStartupMode() {
  const fragment = window.location.hash;
  if (fragment === '#new') return 'new';
  if (fragment === '#manual') return 'manual';
  return 'normal';
}

async function openStartupFile() {
  const invoke = getInvoke();
  if (!invoke) return;
  try {
    const path = await invoke('get_startup_file_path', {});
    if (path == null || path === '') return;
    openDocument(await invoke('read_file_from_path', { path }));
  } catch (error) {
    showNotice(`関連付けで指定されたファイルを開けませんでした: ${getErrorMessage(error)}`);
    return;
  }
  // drawing is no part of opening: the file is open whatever the drawing does
  setMode('viewer');
  render();
}

function initializeBlankDocument() {
  setDocument('', 'untitled.md', '', 'Shift-JIS', 'CRLF');
  showNotice('新しいMarkdown文書を作りました。');
  setMode('preview');
  render();
  editor.focus();
}

async function loadManualDocument() {
  try {
    const response = await fetch('./manual.md', { cache: 'no-store' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    // text() decodes UTF-8, drops a leading mark and replaces bad sequences
    const text = await response.text();
    setDocument('', 'manual.md', text, 'UTF-8', detectNewline(text));
    // the manual's pictures are the page's own files, not the user's
    usePageFilesForPictures();
  } catch {
    showNotice('マニュアルを開けませんでした。インストール先の manual.md を確認してください。');
    return;
  }
  showNotice('マニュアルを開きました。');
  setMode('viewer');
  render();
}

async function openAnotherWindow(command, fragment, texts) {
  const invoke = getInvoke();
  if (invoke) {
    try {
      await invoke(command, {});
      showNotice(texts.started);
    } catch (error) {
      showNotice(texts.failed + getErrorMessage(error));
    }
    return;
  }
  let opened;
  try {
    opened = window.open(`${window.location.pathname}${fragment}`, '_blank');
  } catch {
    opened = null;
  }
  if (!opened) showNotice(texts.blocked);
}

export function startNewDocument() {
  return openAnotherWindow('open_new_window', '#new', {
    started: '新しいMarkdown文書を別の画面で開きました。',
    failed: '新しい画面を開けませんでした: ',
    blocked: '新しい画面を開けませんでした。ポップアップの許可を確認してください。',
  });
}

export function openManual() {
  return openAnotherWindow('open_manual_window', '#manual', {
    started: 'マニュアルを別の画面で開きました。',
    failed: 'マニュアル画面を開けませんでした: ',
    blocked: 'マニュアル画面を開けませんでした。ポップアップの許可を確認してください。',
  });
}
