// The page shell: element references, view modes, the control panel, the one
// full redraw and the keyboard shortcuts.
import { state, isDirty } from './state.js';
import { redrawPanes } from './redraw.js';
import { saveFile, openFileFromCurrentFolder } from './files.js';
import { startNewDocument } from './startup.js';
import { openGrepDialog } from './grep.js';
import { openPrintModeDialog } from './print.js';
import { openSearch, closeSearch, findNext } from './find.js';

// Element references, taken once by takeElementReferences() when the markup
// exists. They are live bindings: every module that imports one sees the
// element after main.js has taken the references.
export let editor, preview, viewer, dirtyState, fileName, encodingSelect, newlineSelect, notice,
  fileInput, folderInput, folderPicker, searchRow, findInput, replaceInput, previewPane, helpPane,
  viewerMode, editMode, controlPanel, toggleControlsButton, compactDirtyState, compactFileName,
  printModeDialog, grepDialog, grepQueryInput, grepScopeSelect, grepCustomLabel, grepCustomInput,
  grepRecursiveInput, grepFolderLabel, grepStatus, grepResults;
// written by printing; created empty at load
export let printLayoutStyle;

const byId = (id) => document.getElementById(id);

export function takeElementReferences() {
  editor = byId('editor');
  preview = byId('preview');
  viewer = byId('viewer');
  dirtyState = byId('dirtyState');
  fileName = byId('fileName');
  encodingSelect = byId('encodingSelect');
  newlineSelect = byId('newlineSelect');
  notice = byId('notice');
  fileInput = byId('fileInput');
  folderInput = byId('folderInput');
  folderPicker = byId('folderPicker');
  searchRow = byId('searchRow');
  findInput = byId('findInput');
  replaceInput = byId('replaceInput');
  previewPane = byId('previewPane');
  helpPane = byId('helpPane');
  viewerMode = byId('viewerMode');
  editMode = byId('editMode');
  controlPanel = byId('controlPanel');
  toggleControlsButton = byId('toggleControlsButton');
  compactDirtyState = byId('compactDirtyState');
  compactFileName = byId('compactFileName');
  printModeDialog = byId('printModeDialog');
  grepDialog = byId('grepDialog');
  grepQueryInput = byId('grepQueryInput');
  grepScopeSelect = byId('grepScopeSelect');
  grepCustomLabel = byId('grepCustomLabel');
  grepCustomInput = byId('grepCustomInput');
  grepRecursiveInput = byId('grepRecursiveInput');
  grepFolderLabel = byId('grepFolderLabel');
  grepStatus = byId('grepStatus');
  grepResults = byId('grepResults');
}

export function createPrintLayoutStyle() {
  printLayoutStyle = document.createElement('style');
  printLayoutStyle.id = 'printLayoutStyle';
  document.head.appendChild(printLayoutStyle);
}

// Every outcome of every operation replaces the whole notice line.
export function showNotice(text) {
  notice.textContent = text;
}

// mode → [editMode shown, editor-only, previewPane shown, helpPane shown, viewerMode shown, tab]
const MODES = {
  viewer: [false, false, false, false, true, 'viewerModeButton'],
  preview: [true, false, true, false, false, 'editPreviewModeButton'],
  editor: [true, true, false, false, false, 'editOnlyModeButton'],
  help: [true, false, false, true, false, 'editHelpModeButton'],
};
const TABS = ['viewerModeButton', 'editPreviewModeButton', 'editOnlyModeButton', 'editHelpModeButton'];

export function setMode(mode) {
  state.mode = mode;
  const row = MODES[mode];
  // an unknown mode shows nothing but still deactivates every tab
  const [edit, editorOnly, previewShown, helpShown, viewerShown, tab] = row ?? [false, false, false, false, false, null];
  editMode.classList.toggle('hidden', !edit);
  editMode.classList.toggle('editor-only', editorOnly);
  previewPane.classList.toggle('hidden', !previewShown);
  helpPane.classList.toggle('hidden', !helpShown);
  viewerMode.classList.toggle('hidden', !viewerShown);
  for (const id of TABS) byId(id)?.classList.toggle('active', id === tab);
}

export function toggleEditPreviewMode() {
  setMode(state.mode === 'preview' ? 'viewer' : 'preview');
}

export function toggleControls() {
  state.controlsExpanded = !state.controlsExpanded;
  renderControlsState();
}

// Rewriting an unchanged text would still replace its node and make the bars
// lay out again on every keystroke.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

export function renderControlsState() {
  const shown = state.controlsExpanded;
  controlPanel.classList.toggle('hidden', !shown);
  setText(toggleControlsButton, shown ? '操作を隠す' : '操作を表示');
  toggleControlsButton.setAttribute('aria-expanded', shown ? 'true' : 'false');
}

export function render() {
  // after a keystroke the editor already holds the text; setting it again
  // would lay out the whole editor once more on every key
  if (editor.value !== state.text) editor.value = state.text;
  setText(fileName, state.name);
  setText(compactFileName, state.name);
  encodingSelect.value = state.encoding;
  newlineSelect.value = state.newline;
  const dirtyWord = isDirty() ? '未保存' : '保存済み';
  setText(dirtyState, dirtyWord);
  setText(compactDirtyState, dirtyWord);
  renderControlsState();
  // only the blocks that changed are drawn again; same text, nothing
  redrawPanes(preview, viewer, state.text, state.extension === '.md');
}

export function moveToDocumentTop() {
  editor.scrollTop = 0;
  editor.setSelectionRange(0, 0);
  editor.focus();
  previewPane.scrollTop = 0;
  helpPane.scrollTop = 0;
  viewerMode.scrollTop = 0;
  window.scrollTo({ left: 0, top: 0, behavior: 'instant' });
}

// Ordered: the shifted rows come before their unshifted twins, and the first
// match wins.
const SHORTCUTS = [
  { ctrl: true, key: 's', run: () => saveFile() },
  { ctrl: true, key: 'p', run: () => openPrintModeDialog() },
  { ctrl: true, key: 'o', run: () => openFileFromCurrentFolder() },
  { ctrl: true, key: 'n', run: () => startNewDocument() },
  { ctrl: true, shift: true, key: 'f', run: () => openGrepDialog() },
  { ctrl: true, key: 'f', run: () => openSearch(false) },
  { ctrl: true, shift: true, key: 'h', run: () => setMode('help') },
  { ctrl: true, key: 'h', run: () => openSearch(true) },
  { ctrl: true, shift: true, key: 'e', run: () => setMode('editor') },
  { ctrl: true, key: 'e', run: () => toggleEditPreviewMode() },
  { exactKey: 'F3', run: () => findNext() },
  { ctrl: true, key: 'home', run: () => moveToDocumentTop() },
  { exactKey: 'Escape', when: () => !searchRow.classList.contains('hidden'), run: () => closeSearch() },
];

// Keys that belong to an input method's composition (the Enter that confirms a
// conversion, the Escape that cancels one) are the input method's, never a
// shortcut's. WebKitGTK marks some only by isComposing, Chromium by keyCode 229.
export function isCompositionKey(event) {
  return event.isComposing === true || event.keyCode === 229;
}

function openModalDialog() {
  return [printModeDialog, grepDialog].find((dialog) => dialog?.open) ?? null;
}

export function handleShortcut(event) {
  if (event.defaultPrevented || isCompositionKey(event)) return;
  // An open dialog owns the keyboard: Escape closes it (a search field would
  // only clear itself) and no shortcut acts on the page behind it.
  const dialog = openModalDialog();
  if (dialog) {
    if (event.key === 'Escape') {
      event.preventDefault();
      dialog.close();
    }
    return;
  }
  const key = String(event.key ?? '').toLowerCase();
  const ctrl = event.ctrlKey || event.metaKey;
  const row = SHORTCUTS.find((r) => {
    if (r.exactKey !== undefined) return event.key === r.exactKey && (!r.when || r.when());
    return ctrl && key === r.key && (!r.shift || event.shiftKey);
  });
  if (!row) return;
  event.preventDefault();
  row.run();
}
