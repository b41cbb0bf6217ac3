// The editor's text. The web view's text field pays for every key with work
// over all the text after the caret (in the middle of a 2,000-line document
// most of a 100 ms gap between keys), so a long document is not put into the
// field whole: the field holds a stretch of lines around the view, as tall as
// its text, and the box around it scrolls, the field's margins standing for
// the text before and after the stretch, so that the scroll bar and the
// scroll position cover the whole document. The stretch moves when the view
// comes near its ends. Every offset here counts in the whole text (LF line
// ends only); the field's own offsets stay inside.
//
// Refilling the field empties the web view's undo history, so the steps are
// kept here (editor-history.js) and the undo keys come to the page.
import { editor } from './elements.js';
import { EditorHistory, changeBetween, applyChange } from './editor-history.js';
import { getEditorLineHeight, measureFieldRange } from './editor-layout.js';

// The most the field holds; a document within both stays whole in it.
const WINDOW_LINES = 600;
const WINDOW_CHARS = 48000;
// lines of the stretch before the line it is placed around
const LINES_BEFORE = 250;
// the most the margins may add up to: the web view's layout has a limit
const MOST_PADDING_PX = 20e6;

let head = '';
let tail = '';
// what the field held when its text was last taken in
let known = '';
let basePadding = null;
// the field's margins standing for head and tail, in pixels
let headPx = 0;
let tailPx = 0;
// the selection kept while the view is elsewhere, or null
let parked = null;
let composing = false;
let pointerDown = false;
let shiftQueued = false;
let narrowQueued = false;
// the whole selection before the input being handled
let before = [0, 0];
const history = new EditorHistory();
const listeners = [];

const windowed = () => head.length > 0 || tail.length > 0;

export function editorText() {
  return windowed() ? head + editor.value + tail : editor.value;
}

export function editorSelection() {
  if (parked) return [...parked];
  return [head.length + editor.selectionStart, head.length + editor.selectionEnd];
}

// Called with the whole text after every change of the editor's text made by
// typing, undo or an edit of the program's.
export function onEditorChange(listener) {
  listeners.push(listener);
}

function changed() {
  const text = editorText();
  const caret = editorSelection()[1];
  for (const listener of listeners) listener(text, caret);
}

const countLines = (text) => {
  let n = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) n++;
  return n;
};

// a cut inside a long line falls between two letters, not amid a pair
const between = (text, at) => (at > 0 && at < text.length && (text.charCodeAt(at) & 0xfc00) === 0xdc00 ? at - 1 : at);

// The stretch [start, end) of text placed around offset.
export function stretchAround(text, offset) {
  if (text.length <= WINDOW_CHARS && countLines(text) < WINDOW_LINES) return [0, text.length];
  let start = text.lastIndexOf('\n', offset - 1) + 1;
  // a line longer than a third of the field is cut; else whole lines
  if (offset - start > WINDOW_CHARS / 3) start = between(text, offset - Math.floor(WINDOW_CHARS / 3));
  for (let n = 0; n < LINES_BEFORE && start > 0 && text[start - 1] === '\n'; n++) {
    const previous = text.lastIndexOf('\n', start - 2) + 1;
    if (offset - previous > WINDOW_CHARS / 3) break;
    start = previous;
  }
  let end = start;
  for (let n = 0; n < WINDOW_LINES && end < text.length; n++) {
    const lf = text.indexOf('\n', end);
    const next = lf < 0 ? text.length : lf + 1;
    // whole lines while they hold the place; a longer line is cut below
    if (next - start > WINDOW_CHARS && end > offset) break;
    end = next;
    if (end - start > WINDOW_CHARS) break;
  }
  if (end - start > WINDOW_CHARS) end = between(text, Math.max(offset + 1, start + WINDOW_CHARS));
  return [start, Math.min(end, text.length)];
}

function padding() {
  if (basePadding === null) {
    const style = getComputedStyle(editor);
    basePadding = [parseFloat(style.paddingTop) || 0, parseFloat(style.paddingBottom) || 0];
  }
  return basePadding;
}

// What scrolls the editor: the field itself, or the box around it while it
// holds a stretch.
export const editorScroller = () => (windowed() ? editor.parentElement : editor);

// The field as tall as its text, the view kept (a shrinking field would pull
// the scroll position up while it is measured).
function fitHeight() {
  const box = editor.parentElement;
  const top = box.scrollTop;
  editor.style.height = '0px';
  editor.style.height = `${editor.scrollHeight}px`;
  editor.scrollTop = 0;
  box.scrollTop = top;
}

// typing only ever needs the field taller; it is fitted exactly when refilled
function growHeight() {
  if (editor.scrollHeight <= editor.clientHeight) return;
  editor.style.height = `${editor.scrollHeight}px`;
  // a line added at the bottom scrolled the field inside itself first
  editor.scrollTop = 0;
}

// Puts text into the field, only [start, end) of it when that is less than
// the whole; margins above and below the field stand for the rest.
function fill(text, start, end) {
  head = text.slice(0, start);
  tail = text.slice(end);
  known = text.slice(start, end);
  editor.value = known;
  editor.dispatchEvent(new Event('velnor:refilled'));
  const box = editor.parentElement;
  if (!windowed()) {
    headPx = tailPx = 0;
    box.classList.remove('windowed');
    editor.style.height = editor.style.marginTop = editor.style.marginBottom = '';
    return;
  }
  box.classList.add('windowed');
  fitHeight();
  // the text outside is thought as tall as its lines, or as its letters
  // when its lines are longer than the stretch's, at the stretch's pitch
  const [top, bottom] = padding();
  const textHeight = Math.max(1, editor.scrollHeight - top - bottom);
  const perLetter = textHeight / Math.max(1, known.length);
  const line = getEditorLineHeight();
  const guess = (part, lines) => (part.length === 0 ? 0 : Math.max(lines * line, part.length * perLetter));
  headPx = guess(head, countLines(head));
  tailPx = guess(tail, countLines(tail) + 1);
  const scale = Math.min(1, MOST_PADDING_PX / Math.max(1, headPx + tailPx));
  headPx = Math.round(headPx * scale);
  tailPx = Math.round(tailPx * scale);
  editor.style.marginTop = `${headPx}px`;
  editor.style.marginBottom = `${tailPx}px`;
}

// the field's own top padding
export const editorTopPadding = () => padding()[0];

// the top of the field's text and its bottom, where the scroller scrolls
const textTop = () => headPx + padding()[0];
const textBottom = () => headPx + editor.offsetHeight - padding()[1];

// the field's boxes where the scroller scrolls
function fieldBoxes(start, end) {
  const boxes = measureFieldRange(start, end);
  if (!windowed()) return boxes;
  return boxes.map((b) => ({ ...b, top: b.top + headPx }));
}

// A new document: the whole text, the caret at its start, its undo history
// afresh.
export function setEditorText(source) {
  // the field's own line ends, which it would make of the text anyway
  const text = source.replace(/\r\n?/g, '\n');
  history.clear();
  parked = null;
  const [start, end] = stretchAround(text, 0);
  fill(text, start, end);
  editor.setSelectionRange(0, 0);
}

// The field holds [start, end] (refilled around start when it does not).
function cover(start, end) {
  const from = head.length;
  if (start >= from && end <= from + known.length) return;
  const text = editorText();
  const [s, e] = stretchAround(text, start);
  fill(text, s, Math.max(e, end));
}

// Selects [start, end) of the whole text (direction as the field takes it).
export function selectEditorText(start, end = start, direction = 'none') {
  parked = null;
  cover(start, end);
  editor.setSelectionRange(start - head.length, end - head.length, direction);
}

// Makes the field hold [start, end) beside the selection, which stays.
export function holdInEditor(start, end) {
  const [s, e] = editorSelection();
  parked = null;
  cover(Math.min(start, s), Math.max(end, e));
  editor.setSelectionRange(s - head.length, e - head.length);
}

// The boxes of [start, end) of the whole text in the field's scrolled
// content; the field holds the range (selectEditorText brings it in).
export function measureEditorRange(start, end) {
  if (start < head.length || end > head.length + known.length) return [];
  return fieldBoxes(start - head.length, end - head.length);
}

// An edit of the program's own (replace, replace-all): one undo step, the
// caret after the new text.
export function replaceEditorText(start, end, text) {
  const whole = editorText();
  const change = { at: start, removed: whole.slice(start, end), inserted: text };
  const caret = start + text.length;
  history.record(change, 'program', editorSelection(), [caret, caret]);
  apply([change], [caret, caret]);
}

// Applies changes to the whole text, in the field where they fall inside it,
// and selects selection.
function apply(changes, selection) {
  parked = null;
  for (const change of changes) {
    const from = change.at - head.length;
    const to = from + change.removed.length;
    if (from >= 0 && to <= known.length) {
      editor.setRangeText(change.inserted, from, to);
      known = editor.value;
      if (windowed()) fitHeight();
    } else {
      const text = applyChange(editorText(), change);
      const [s, e] = stretchAround(text, change.at);
      fill(text, s, e);
    }
  }
  selectEditorText(...selection);
  reveal(selection[0]);
  changed();
}

// Brings offset into the view when it is out of it.
function reveal(offset) {
  const [box] = measureEditorRange(offset, offset);
  if (!box) return;
  const view = editorScroller();
  if (box.top < view.scrollTop || box.top + box.height > view.scrollTop + view.clientHeight) {
    view.scrollTop = Math.max(0, box.top - view.clientHeight / 2);
  }
}

// Takes the last step back, or redoes the last one taken back.
function stepBack(redo) {
  const step = redo ? history.redo() : history.undo();
  if (step) apply(step.changes, step.selection);
}

// The field's text changed by typing: the change goes into the history
// (once a composition is committed), then to the listeners.
function takeIn(kind) {
  const now = editor.value;
  const change = changeBetween(known, now, before[0] - head.length);
  known = now;
  if (change) {
    change.at += head.length;
    history.record(change, kind, before, editorSelection());
  }
  before = editorSelection();
}

function onInput(event) {
  if (!(event instanceof InputEvent)) {
    // a value set by a script: the whole text, with a history afresh
    const text = editor.value;
    const [s, e] = [editor.selectionStart, editor.selectionEnd];
    history.clear();
    parked = null;
    const [from, to] = stretchAround(text, s);
    if (windowed() || from > 0 || to < text.length) {
      fill(text, from, to);
      editor.setSelectionRange(Math.max(0, s - from), Math.max(0, Math.min(e, to) - from));
    }
    known = editor.value;
  } else if (!event.isComposing && !composing) {
    takeIn(event.inputType);
  }
  if (windowed()) growHeight();
  changed();
}

// Where the view has come near an end of the stretch, the stretch moves:
// refilled around the line at the view's top, which stays where it was when
// the field held it. Not while a composition, a drag or a selection runs.
function shiftIfNear() {
  shiftQueued = false;
  if (!windowed() || composing || pointerDown) return;
  const view = editor.parentElement;
  const top = view.scrollTop;
  const bottom = top + view.clientHeight;
  const margin = Math.max(view.clientHeight, 20 * getEditorLineHeight());
  const nearTop = head.length > 0 && top < textTop() + margin;
  const nearBottom = tail.length > 0 && bottom > textBottom() - margin;
  if (!nearTop && !nearBottom) return;
  const selection = editorSelection();
  const text = editorText();
  const anchor = offsetAtHeight(text, top);
  const [s, e] = stretchAround(text, anchor.offset);
  if (s === head.length && e === head.length + known.length) return;
  const onScreen = anchor.measured ? fieldBoxes(anchor.offset - head.length, anchor.offset - head.length)[0] : null;
  const offsetInView = onScreen ? onScreen.top - top : 0;
  fill(text, s, e);
  const [box] = fieldBoxes(anchor.offset - s, anchor.offset - s);
  editorScroller().scrollTop = (box ? box.top : textTop()) - offsetInView;
  // the selection stays while the field holds it, and waits outside else
  if (selection[0] >= s && selection[1] <= e) {
    editor.setSelectionRange(selection[0] - s, selection[1] - s);
    parked = null;
  } else {
    parked = selection;
  }
}

// The offset of a line start at height y of the scrolled content: counted
// from the margin's share where y falls in one, else guessed in the field.
function offsetAtHeight(text, y) {
  const lineStart = (at) => text.lastIndexOf('\n', at - 1) + 1;
  if (y < textTop()) {
    const share = Math.max(0, Math.min(1, y / Math.max(1, headPx)));
    return { offset: lineStart(Math.floor(share * head.length)), measured: false };
  }
  const bottom = textBottom();
  if (y >= bottom) {
    const share = Math.min(1, (y - bottom) / Math.max(1, tailPx));
    return { offset: lineStart(head.length + known.length + Math.floor(share * tail.length)), measured: false };
  }
  // a guess by the share of the field's height, then the line it falls on
  const share = (y - textTop()) / Math.max(1, bottom - textTop());
  const at = lineStart(head.length + Math.floor(share * known.length));
  return { offset: Math.max(at, head.length), measured: true };
}

function queueShift() {
  if (shiftQueued) return;
  shiftQueued = true;
  requestAnimationFrame(shiftIfNear);
}

// Before a key that edits or moves the caret, a selection left outside
// the field comes back, with the field around it.
function restoreParked() {
  if (!parked) return;
  const [start, end] = parked;
  selectEditorText(start, end);
  reveal(start);
}

const UNDO = (e) => (e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'z' && !e.shiftKey;
const REDO = (e) => (e.ctrlKey || e.metaKey) && !e.altKey
  && ((e.key.toLowerCase() === 'z' && e.shiftKey) || (e.key.toLowerCase() === 'y' && !e.shiftKey));
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'CapsLock']);

function onKeyDown(event) {
  if (event.isComposing) return;
  if (UNDO(event) || REDO(event)) {
    event.preventDefault();
    stepBack(REDO(event));
    return;
  }
  if (MODIFIERS.has(event.key)) return;
  restoreParked();
  if (!windowed() || !(event.ctrlKey || event.metaKey) || event.altKey) return;
  // the keys that reach the ends of the text or all of it reach past the field
  const key = event.key.toLowerCase();
  const [start, end] = editorSelection();
  const length = head.length + known.length + tail.length;
  let range = null;
  if (key === 'a' && !event.shiftKey) range = [0, length];
  else if (key === 'home') range = event.shiftKey ? [0, end] : [0, 0];
  else if (key === 'end') range = event.shiftKey ? [start, length] : [length, length];
  if (!range) return;
  event.preventDefault();
  selectEditorText(...range);
  if (key === 'home') editorScroller().scrollTop = 0;
  else if (key === 'end') editorScroller().scrollTop = editorScroller().scrollHeight;
}

// Undo and redo from elsewhere (a menu, the browser's own keys) come here too.
function onBeforeInput(event) {
  if (event.inputType === 'historyUndo' || event.inputType === 'historyRedo') {
    event.preventDefault();
    stepBack(event.inputType === 'historyRedo');
    return;
  }
  if (!composing && known === editor.value) before = editorSelection();
}

// A field filled with all of a long text (select-all) is narrowed again once
// the selection is a caret.
function narrowIfWhole() {
  narrowQueued = false;
  if (composing || pointerDown || editor.selectionStart !== editor.selectionEnd) return;
  if (windowed() || document.activeElement !== editor || editor.value !== known) return;
  const text = known;
  const caret = editor.selectionStart;
  const [s, e] = stretchAround(text, caret);
  if (e - s === text.length) return;
  const [old] = measureFieldRange(caret, caret);
  const inView = old ? old.top - editor.scrollTop : 0;
  fill(text, s, e);
  editor.setSelectionRange(caret - s, caret - s);
  const [box] = fieldBoxes(caret - s, caret - s);
  if (box) editorScroller().scrollTop = box.top - inView;
}

// Typing into the undo history of the other text fields, which the web
// view binds no keys for either: the document's own undo.
function fieldUndoKeys(event) {
  const target = event.target;
  if (target === editor || event.isComposing || !(UNDO(event) || REDO(event))) return;
  if (!(target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) return;
  event.preventDefault();
  document.execCommand(UNDO(event) ? 'undo' : 'redo');
}

export function installEditorText() {
  // for what reads the editor from outside the page's modules (a driver, the
  // tests): the field alone may hold only a part
  Object.defineProperties(editor, {
    documentText: { get: editorText },
    documentSelection: {
      get: editorSelection,
      set: ([start, end = start]) => {
        selectEditorText(start, end);
        reveal(start);
      },
    },
  });
  editor.addEventListener('input', onInput);
  editor.addEventListener('beforeinput', onBeforeInput);
  editor.addEventListener('keydown', onKeyDown);
  editor.addEventListener('compositionstart', () => {
    if (known === editor.value) before = editorSelection();
    composing = true;
  });
  editor.addEventListener('compositionend', () => {
    composing = false;
    // the committed text is one step
    if (known !== editor.value) takeIn('insertFromComposition');
  });
  editor.addEventListener('pointerdown', () => {
    pointerDown = true;
    parked = null;
    history.close();
  });
  const released = () => {
    if (!pointerDown) return;
    pointerDown = false;
    queueShift();
  };
  window.addEventListener('pointerup', released);
  window.addEventListener('pointercancel', released);
  window.addEventListener('blur', released);
  editor.parentElement.addEventListener('scroll', queueShift, { passive: true });
  // shown after being hidden, or at another width, the field's text has
  // another height
  new ResizeObserver(() => {
    if (windowed()) fitHeight();
  }).observe(editor.parentElement);
  document.addEventListener('selectionchange', () => {
    if (narrowQueued || windowed() || document.activeElement !== editor || known.length <= WINDOW_CHARS) return;
    narrowQueued = true;
    requestAnimationFrame(narrowIfWhole);
  });
  document.addEventListener('keydown', fieldUndoKeys);
}
