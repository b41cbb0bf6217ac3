// Page entry: takes the element references, creates the print layout style,
// registers every listener once in a fixed order, then starts the app without
// waiting for it. app.js runs at the end of the body, so the markup exists.
// The keyboard shortcuts live here too: they reach every feature.
import { setText, setSearchIndex, setEncoding, setNewline } from './state.js';
import {
  takeElementReferences, createPrintLayoutStyle, editor, preview, viewer, encodingSelect, newlineSelect, fileInput,
  folderInput, folderPicker, searchRow, findInput, previewPane, helpPane, printModeDialog, grepDialog, questionDialog,
  grepScopeSelect, grepQueryInput,
} from './elements.js';
import {
  setMode, toggleControls, toggleEditPreviewMode, moveToDocumentTop, isCompositionKey, render, renderAfterInput,
  setComposing, useRecommended,
} from './view.js';
import { rememberTypedFolder } from './folder.js';
import { openSearch, findNext, replaceCurrent, replaceAll, closeSearch } from './find.js';
import { returnToViewerMode, openEditorNearPreview, syncEditorScrollFromRightPane } from './navigation.js';
import {
  openFileFromCurrentFolder, chooseCurrentFolderFromDialog, saveFile, openFile, chooseCurrentFolder,
  allowFileDrop, openDroppedFile, takeOverCloseRequest, guardUnsavedWorkOnUnload,
} from './files.js';
import { initializeApp, startNewDocument, openManual } from './startup.js';
import { openGrepDialog, closeGrepDialog, runFolderSearch, updateGrepScope } from './grep.js';
import { openPrintModeDialog, printDocument, clearPrintLayout } from './print.js';
import { installEditorText, onEditorChange } from './editor-text.js';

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

function openModalDialog() {
  // the question stands above any other dialog
  return [questionDialog, printModeDialog, grepDialog].find((dialog) => dialog?.open) ?? null;
}

function handleShortcut(event) {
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

takeElementReferences();
createPrintLayoutStyle();

const on = (id, type, listener) => document.getElementById(id).addEventListener(type, listener);
const onEnter = (action) => (event) => {
  // the Enter that confirms a conversion is the input method's
  if (event.key !== 'Enter' || isCompositionKey(event)) return;
  // prevented here, so the page-wide shortcut handler leaves it alone
  event.preventDefault();
  action();
};

on('openButton', 'click', () => openFileFromCurrentFolder());
on('grepButton', 'click', () => openGrepDialog());
on('folderButton', 'click', () => chooseCurrentFolderFromDialog());
on('newFileButton', 'click', () => startNewDocument());
on('saveButton', 'click', () => saveFile());
on('manualButton', 'click', () => openManual());
on('printButton', 'click', () => openPrintModeDialog());
on('printA4Button', 'click', () => printDocument('a4'));
on('printTwoColumnButton', 'click', () => printDocument('two-column'));
on('printMobileButton', 'click', () => printDocument('mobile'));
on('cancelPrintButton', 'click', () => printModeDialog.close());
on('recommendedButton', 'click', () => useRecommended());
on('editPreviewModeButton', 'click', () => setMode('preview'));
on('editOnlyModeButton', 'click', () => setMode('editor'));
on('editHelpModeButton', 'click', () => setMode('help'));
on('viewerModeButton', 'click', () => setMode('viewer'));
on('toggleControlsButton', 'click', () => toggleControls());
on('findNextButton', 'click', () => findNext());
on('replaceButton', 'click', () => replaceCurrent());
on('replaceAllButton', 'click', () => replaceAll());
on('closeSearchButton', 'click', () => closeSearch());
on('closeGrepButton', 'click', () => closeGrepDialog());
on('runGrepButton', 'click', () => runFolderSearch());
grepScopeSelect.addEventListener('change', () => updateGrepScope());
grepQueryInput.addEventListener('keydown', onEnter(() => runFolderSearch()));
fileInput.addEventListener('change', (event) => openFile(event));
folderPicker.addEventListener('change', (event) => chooseCurrentFolder(event));
folderInput.addEventListener('change', () => rememberTypedFolder());
document.addEventListener('dragover', (event) => allowFileDrop(event));
document.addEventListener('drop', (event) => openDroppedFile(event));
document.addEventListener('keydown', handleShortcut);
preview.addEventListener('dblclick', () => returnToViewerMode());
viewer.addEventListener('dblclick', openEditorNearPreview);
previewPane.addEventListener('wheel', syncEditorScrollFromRightPane, { passive: true });
helpPane.addEventListener('wheel', syncEditorScrollFromRightPane, { passive: true });
window.addEventListener('afterprint', () => clearPrintLayout());
window.addEventListener('velnor:close-request', takeOverCloseRequest);
window.addEventListener('beforeunload', guardUnsavedWorkOnUnload);
installEditorText();
onEditorChange((text, caret) => {
  setText(text);
  setSearchIndex(caret);
  renderAfterInput();
});
editor.addEventListener('compositionstart', () => setComposing(true));
editor.addEventListener('compositionend', () => setComposing(false));
encodingSelect.addEventListener('change', () => {
  setEncoding(encodingSelect.value);
  render();
});
newlineSelect.addEventListener('change', () => {
  setNewline(newlineSelect.value);
  render();
});
findInput.addEventListener('keydown', onEnter(() => findNext()));

initializeApp();
