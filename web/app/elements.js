// The page's element references, taken once by takeElementReferences() when
// the markup exists. They are live bindings: every module that imports one
// sees the element after main.js has taken the references.
export let editor, preview, viewer, dirtyState, fileName, encodingSelect, newlineSelect, notice,
  fileInput, folderInput, folderPicker, searchRow, findInput, replaceInput, previewPane, helpPane,
  viewerMode, editMode, controlPanel, toggleControlsButton, compactDirtyState, compactFileName,
  printModeDialog, grepDialog, grepQueryInput, grepScopeSelect, grepCustomLabel, grepCustomInput,
  grepRecursiveInput, grepFolderLabel, grepStatus, grepResults, questionDialog;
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
  questionDialog = byId('questionDialog');
}

export function createPrintLayoutStyle() {
  printLayoutStyle = document.createElement('style');
  printLayoutStyle.id = 'printLayoutStyle';
  document.head.appendChild(printLayoutStyle);
}

