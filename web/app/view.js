// The view: the notice line, view modes, the control panel and the one full
// redraw. It knows the document and the renderer, and no feature.
import { state, isDirty, setShownMode, setControlsExpanded, setEncoding, setNewline } from './state.js';
import { editor, preview, viewer, dirtyState, fileName, encodingSelect, newlineSelect, notice, previewPane, helpPane,
  viewerMode, editMode, controlPanel, toggleControlsButton, compactDirtyState, compactFileName } from './elements.js';
import { redrawPanes, finishDrawing, drawingPending, noteInput, whenDrawn } from './redraw.js';
import { readPicturesAfresh, renderImages } from './image-loading.js';
import { editorText, setEditorText, selectEditorText, editorScroller } from './editor-text.js';

const byId = (id) => document.getElementById(id);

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
  // the pane about to show is not behind the text
  flushRender();
  setShownMode(mode);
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
  setControlsExpanded(!state.controlsExpanded);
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

// The bars: cheap, drawn at once on every change.
function renderBars() {
  setText(fileName, state.name);
  setText(compactFileName, state.name);
  encodingSelect.value = state.encoding;
  newlineSelect.value = state.newline;
  const dirtyWord = isDirty() ? '未保存' : '保存済み';
  setText(dirtyState, dirtyWord);
  setText(compactDirtyState, dirtyWord);
  renderControlsState();
}

export function render() {
  // after a keystroke the editor already holds the text; setting it again
  // would lay out the whole editor once more on every key
  if (editorText() !== state.text) setEditorText(state.text);
  renderBars();
  drawPanes();
}

// Typing comes first. A keystroke updates the bars at once and leaves the
// panes to a redraw that runs at most once a frame; a redraw that costs more
// than a frame waits until the keys stop coming (no key arrived for a gap
// longer than it takes), so no key ever waits behind one. The preview then
// lags by one redraw at most; while an input method composes, it waits for
// the composition to end. The panes carry aria-busy while they are behind,
// also while the far blocks of a long document are still to be drawn.
const CHEAP_MS = 40;
const MIN_GAP_MS = 150;
const MAX_GAP_MS = 450;
let pending = false;
let composing = false;
let lastInput = 0;
let cost = 0;
let tickQueued = false;

let busy = false;

function setBusy(on) {
  if (on === busy) return;
  busy = on;
  for (const pane of [preview, viewer]) {
    if (on) pane.setAttribute('aria-busy', 'true');
    else pane.removeAttribute('aria-busy');
  }
}

whenDrawn(() => setBusy(pending));

function drawPanes() {
  pending = false;
  const start = performance.now();
  // only the blocks that changed are drawn again; same text, nothing
  redrawPanes(preview, viewer, state.text, state.extension === '.md');
  setBusy(drawingPending());
  const script = performance.now() - start;
  // what the redraw costs with the style, layout and painting of its frame:
  // a task posted from the frame's callback runs after all of them (the
  // callback itself runs before them, and saw only the script)
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      cost = Math.max(script, performance.now() - start - 16);
    };
    channel.port2.postMessage(0);
  });
}

function queueTick(delay) {
  if (tickQueued) return;
  tickQueued = true;
  const tick = () => {
    tickQueued = false;
    if (!pending || composing) return;
    if (cost <= CHEAP_MS) {
      drawPanes();
      return;
    }
    const gap = Math.min(MAX_GAP_MS, Math.max(MIN_GAP_MS, 1.5 * cost));
    const quiet = performance.now() - lastInput;
    if (quiet < gap) {
      queueTick(gap - quiet);
      return;
    }
    // after this frame: a key that came meanwhile goes first
    const seen = lastInput;
    setTimeout(() => {
      if (!pending || composing) return;
      if (lastInput !== seen) queueTick(0);
      else drawPanes();
    }, 0);
  };
  if (delay > 0) setTimeout(() => requestAnimationFrame(tick), delay);
  else requestAnimationFrame(tick);
}

// The web view hands the page the next key of a burst only once the last
// one is drawn, so the quiet gap counts from the end of that frame.
function inputDrawn() {
  requestAnimationFrame(() => setTimeout(() => { lastInput = Math.max(lastInput, performance.now()); }, 0));
}

export function renderAfterInput() {
  lastInput = performance.now();
  noteInput();
  inputDrawn();
  renderBars();
  pending = true;
  setBusy(true);
  queueTick(0);
}

export function setComposing(on) {
  composing = on;
  if (!on && pending) {
    lastInput = performance.now();
    queueTick(0);
  }
}

// Draws a redraw that is waiting, for what needs the panes as they are now.
export function flushRender() {
  if (pending) drawPanes();
}

// The recommended settings for the selects; the saved twins stay, so a
// document saved otherwise turns dirty.
export function useRecommended() {
  setEncoding('Shift-JIS');
  setNewline('CRLF');
  showNotice('標準おすすめとして、Shift-JIS / CRLF に設定しました。');
  render();
}

// Printing: every local picture is read again (one that failed is tried
// again), the blocks holding images are redrawn with the answers, and the
// promise settles when the images of element have loaded or failed.
export async function resolveImagesAfresh(element) {
  readPicturesAfresh();
  render();
  // every block, not only those drawn so far of a big document
  finishDrawing();
  await renderImages(element);
}

export function moveToDocumentTop() {
  selectEditorText(0, 0);
  editorScroller().scrollTop = 0;
  editor.focus();
  previewPane.scrollTop = 0;
  helpPane.scrollTop = 0;
  viewerMode.scrollTop = 0;
  window.scrollTo({ left: 0, top: 0, behavior: 'instant' });
}

// Keys that belong to an input method's composition (the Enter that confirms a
// conversion, the Escape that cancels one) are the input method's, never a
// shortcut's. WebKitGTK marks some only by isComposing, Chromium by keyCode 229.
export function isCompositionKey(event) {
  return event.isComposing === true || event.keyCode === 229;
}
