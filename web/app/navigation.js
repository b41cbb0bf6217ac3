// Moving between reading and editing with the mouse, and the wheel over the
// right-hand panes scrolling the editor along.
import { state } from './state.js';
import { editor } from './elements.js';
import { setMode, render, showNotice } from './view.js';
import { getEditorLineHeight } from './editor-layout.js';
import { editorText, selectEditorText, holdInEditor, measureEditorRange, editorTopPadding, editorScroller } from './editor-text.js';

// the renderer counts lines the same way (CRLF, lone CR, LF)
const splitLines = (text) => text.split(/\r\n|\r|\n/);

export function returnToViewerMode() {
  setMode('viewer');
  showNotice('ビューア画面に戻りました。');
}

export function openEditorNearPreview(event) {
  const target = event.target instanceof Element ? event.target : event.target?.parentElement;
  const block = target?.closest('[data-source-line]');
  if (!block) return;
  const line = Number(block.getAttribute('data-source-line'));
  if (!Number.isFinite(line)) return;
  setMode('preview');
  render();
  moveEditorToNearbyLine(line);
}

function moveEditorToNearbyLine(lineNumber) {
  const lines = splitLines(state.text);
  const n = lines.length;
  const target = Math.min(Math.max(lineNumber, 0), n - 1);
  const display = findPreviousParagraphLine(lines, target);
  const offset = getLineStartOffset(editorText(), target);
  const place = () => {
    focusEditorWithoutPageJump();
    selectEditorText(offset, offset);
    scrollEditorToLine(display, n);
  };
  place();
  // the editor was hidden until now; its layout settles after a frame
  requestAnimationFrame(() => {
    place();
    setTimeout(() => scrollEditorToLine(display, n), 0);
  });
  showNotice('ビューアで選んだ付近を編集画面で開きました。');
}

const isBlank = (line) => (line ?? '').trim() === '';

export function findPreviousParagraphLine(lines, targetLine) {
  let k = targetLine - 1;
  while (k > 0 && isBlank(lines[k])) k -= 1;
  while (k > 0 && !isBlank(lines[k - 1])) k -= 1;
  return Math.max(k, 0);
}

export function getLineStartOffset(text, targetLine) {
  let offset = 0;
  let count = 0;
  while (count < targetLine && offset < text.length) {
    const lf = text.indexOf('\n', offset);
    if (lf < 0) return text.length;
    offset = lf + 1;
    count += 1;
  }
  return offset;
}

// The line's place is measured in the editor's own layout, so wrapped lines
// and the true line pitch count; it comes to stand where the first line
// stands at the top, unless the end of the text comes first.
function scrollEditorToLine(targetLine, totalLines) {
  const line = Math.min(Math.max(0, targetLine), Math.max(0, totalLines - 1));
  const offset = getLineStartOffset(editorText(), line);
  holdInEditor(offset, offset);
  const [box] = measureEditorRange(offset, offset);
  const view = editorScroller();
  if (!box) {
    view.scrollTop = line * getEditorLineHeight();
    return;
  }
  const padding = editorTopPadding();
  const maxTop = Math.max(0, view.scrollHeight - view.clientHeight);
  view.scrollTop = Math.min(maxTop, Math.max(0, box.top - padding));
}

function focusEditorWithoutPageJump() {
  try {
    editor.focus({ preventScroll: true });
  } catch {
    editor.focus();
  }
}

export function syncEditorScrollFromRightPane(event) {
  if (state.mode === 'viewer') return;
  const pane = event.currentTarget;
  const delta = event.deltaY;
  // after the pane has scrolled by itself
  requestAnimationFrame(() => {
    const paneMax = pane.scrollHeight - pane.clientHeight;
    const view = editorScroller();
    const editorMax = view.scrollHeight - view.clientHeight;
    if (!(editorMax > 0)) return;
    if (!(paneMax > 0)) {
      view.scrollTop += delta;
      return;
    }
    view.scrollTop = (pane.scrollTop / paneMax) * editorMax;
  });
  followPaneScroll(pane);
}

// The web view animates a wheel turn over several frames, so the pane is still
// moving one frame after the wheel event. The editor follows each scroll of the
// pane until it has come to rest, then lets go: scrolling the pane in any
// other way (scroll bar, keys) still moves the editor not at all.
const FOLLOW_REST_MS = 250;
const following = new Map();

function followPaneScroll(pane) {
  let follow = following.get(pane);
  if (!follow) {
    follow = { timer: 0, onScroll: () => {
      proportionalEditorScroll(pane);
      rest(pane, follow);
    } };
    following.set(pane, follow);
    pane.addEventListener('scroll', follow.onScroll, { passive: true });
  }
  rest(pane, follow);
}

function rest(pane, follow) {
  clearTimeout(follow.timer);
  follow.timer = setTimeout(() => {
    pane.removeEventListener('scroll', follow.onScroll);
    following.delete(pane);
  }, FOLLOW_REST_MS);
}

function proportionalEditorScroll(pane) {
  if (state.mode === 'viewer') return;
  const paneMax = pane.scrollHeight - pane.clientHeight;
  const view = editorScroller();
  const editorMax = view.scrollHeight - view.clientHeight;
  if (paneMax > 0 && editorMax > 0) view.scrollTop = (pane.scrollTop / paneMax) * editorMax;
}
