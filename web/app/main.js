// Page entry: takes the element references, creates the print layout style,
// registers every listener once in a fixed order, then starts the app without
// waiting for it. app.js runs at the end of the body, so the markup exists.
import { state, useRecommended } from './state.js';
import {
  takeElementReferences, createPrintLayoutStyle, setMode, toggleControls, handleShortcut, isCompositionKey, render,
  editor, preview, viewer, encodingSelect, newlineSelect, fileInput, folderInput, folderPicker,
  findInput, previewPane, helpPane, printModeDialog, grepScopeSelect, grepQueryInput,
} from './shell.js';
import { findNext, replaceCurrent, replaceAll, closeSearch } from './find.js';
import { returnToViewerMode, openEditorNearPreview, syncEditorScrollFromRightPane } from './navigation.js';
import {
  openFileFromCurrentFolder, chooseCurrentFolderFromDialog, saveFile, openFile, chooseCurrentFolder,
  rememberTypedFolder, allowFileDrop, openDroppedFile,
} from './files.js';
import { initializeApp, startNewDocument, openManual } from './startup.js';
import { openGrepDialog, closeGrepDialog, runFolderSearch, updateGrepScope } from './grep.js';
import { openPrintModeDialog, printDocument, clearPrintLayout } from './print.js';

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
editor.addEventListener('input', () => {
  state.text = editor.value;
  state.searchIndex = editor.selectionEnd;
  render();
});
encodingSelect.addEventListener('change', () => {
  state.encoding = encodingSelect.value;
  render();
});
newlineSelect.addEventListener('change', () => {
  state.newline = newlineSelect.value;
  render();
});
findInput.addEventListener('keydown', onEnter(() => findNext()));

initializeApp();
