// Find and replace inside the open document. Finding works on the editor's
// text (LF line ends only); replacing edits the editor, brings the document
// along and redraws.
import { state, setSearchIndex } from './state.js';
import { editor, searchRow, findInput, replaceInput } from './elements.js';
import { setMode, render, showNotice } from './view.js';
import { getEditorLineHeight } from './editor-layout.js';
import { editorText, editorSelection, selectEditorText, replaceEditorText, measureEditorRange, editorScroller } from './editor-text.js';

// While the focus stays in the search row (so a second Enter finds the next
// match instead of typing into the document), the editor does not paint its
// selection; a mark laid over the editor shows the match instead.
const focusInSearchRow = () => !searchRow.classList.contains('hidden') && searchRow.contains(document.activeElement);

export function openSearch(focusReplace) {
  searchRow.classList.remove('hidden');
  setMode('preview');
  const [selectionStart, selectionEnd] = editorSelection();
  if (selectionEnd > selectionStart) {
    // a single-line field drops the line breaks of a multi-line selection
    findInput.value = editorText().slice(selectionStart, selectionEnd);
    setSearchIndex(selectionStart);
  }
  const field = focusReplace ? replaceInput : findInput;
  field.focus();
  field.select();
}

export function closeSearch() {
  searchRow.classList.add('hidden');
  hideMatchMark();
  editor.focus();
}

export function findNext() {
  const query = findInput.value;
  if (query === '') {
    openSearch(false);
    return;
  }
  setMode('preview');
  const text = editorText();
  const start = Math.max(editorSelection()[1], state.searchIndex || 0);
  let index = text.indexOf(query, start);
  if (index < 0 && start > 0) index = text.indexOf(query, 0);
  if (index < 0) {
    showNotice(`検索語が見つかりません: ${query}`);
    findInput.focus();
    return;
  }
  selectEditorRange(index, index + query.length, { keepFocus: focusInSearchRow() });
  setSearchIndex(index + query.length);
  showNotice(`見つかりました: ${query}`);
}

export function replaceCurrent() {
  const query = findInput.value;
  if (query === '') {
    openSearch(false);
    return;
  }
  setMode('preview');
  const [s, e] = editorSelection();
  if (editorText().slice(s, e) !== query) {
    findNext();
    return;
  }
  const replacement = replaceInput.value;
  const keepFocus = focusInSearchRow();
  editEditorText(s, e, replacement);
  selectEditorRange(s, s + replacement.length, { keepFocus });
  setSearchIndex(s + replacement.length);
  showNotice('1件置換しました。');
}

export function replaceAll() {
  const query = findInput.value;
  if (query === '') {
    openSearch(false);
    return;
  }
  const replacement = replaceInput.value;
  // one left-to-right pass over the editor's text (a query holds no line
  // break, so its line ends do not matter); inserted text is never searched
  // again
  const source = editorText();
  let count = 0;
  let out = '';
  let first = -1;
  let from = 0;
  for (let at = source.indexOf(query); at >= 0; at = source.indexOf(query, from)) {
    if (first < 0) first = at;
    else out += source.slice(from, at);
    out += replacement;
    from = at + query.length;
    count += 1;
  }
  if (count === 0) {
    showNotice(`検索語が見つかりません: ${query}`);
    return;
  }
  setMode('preview');
  // the span from the first match to the end of the last, as one edit
  editEditorText(first, from, out);
  // the caret at the end of the text, so the next find wraps to the first match
  editor.focus({ preventScroll: true });
  const end = editorText().length;
  selectEditorText(end, end);
  setSearchIndex(0);
  showNotice(`${count}件置換しました。`);
}

// Replaces [start, end) of the editor's text as one undo step of its own;
// the focus stays where it was.
function editEditorText(start, end, text) {
  replaceEditorText(start, end, text);
  render();
}

// Selects a range of the editor and brings its line to the middle of the
// editor. The line's place is measured on a copy of the editor's text laid out
// like the editor, so font, line height and wrapped lines all count. The
// editor takes the focus unless keepFocus is set (find and replace typed in
// the search row), in which case the match is marked instead.
export function selectEditorRange(start, end, { keepFocus = false } = {}) {
  if (!keepFocus) editor.focus({ preventScroll: true });
  selectEditorText(start, end);
  // The copy of the text before the range is laid out as the editor lays out
  // its own; for a text of megabytes that is seconds once more, so there the
  // place is taken from the range's share of the editor's height, and no
  // mark is drawn.
  const whole = editor.value.length > MEASURED_TEXT;
  const boxes = whole ? [] : measureEditorRange(start, end);
  const lineHeight = getEditorLineHeight();
  const view = editorScroller();
  const top = boxes.length > 0 ? boxes[0].top : whole ? (start / editor.value.length) * view.scrollHeight : 0;
  view.scrollTop = Math.max(0, top + lineHeight / 2 - view.clientHeight / 2);
  if (keepFocus) showMatchMark(boxes);
  else hideMatchMark();
}

const MEASURED_TEXT = 1_000_000;

let markLayer = null;
let markBoxes = [];
// the editor's width the boxes were measured at
let markWidth = 0;

function placeMatchMark() {
  if (!markLayer) return;
  // over what shows the editor's text, in the pane
  const view = editorScroller();
  const at = view.getBoundingClientRect();
  const pane = markLayer.parentElement.getBoundingClientRect();
  markLayer.style.top = `${at.top - pane.top + view.clientTop}px`;
  markLayer.style.left = `${at.left - pane.left + view.clientLeft}px`;
  markLayer.style.width = `${view.clientWidth}px`;
  markLayer.style.height = `${view.clientHeight}px`;
  markLayer.replaceChildren(...markBoxes.map((b) => {
    const box = document.createElement('div');
    box.className = 'editor-match-box';
    box.style.top = `${b.top - view.scrollTop}px`;
    box.style.left = `${b.left - editor.scrollLeft}px`;
    box.style.width = `${Math.max(2, b.width)}px`;
    box.style.height = `${b.height}px`;
    return box;
  }));
}

function showMatchMark(boxes) {
  if (!markLayer) {
    markLayer = document.createElement('div');
    markLayer.className = 'editor-match';
    markLayer.setAttribute('aria-hidden', 'true');
    // The mark follows the editor's scrolling and height, and goes once the
    // editor is used again (focused: it then shows its own selection; edited)
    // or its width changes, which may wrap its lines anew.
    editor.addEventListener('scroll', () => placeMatchMark(), { passive: true });
    editor.parentElement.addEventListener('scroll', () => placeMatchMark(), { passive: true });
    editor.addEventListener('focus', () => hideMatchMark());
    editor.addEventListener('input', () => hideMatchMark());
    // refilled with another stretch of a long text, the field moved under it
    editor.addEventListener('velnor:refilled', () => hideMatchMark());
    new ResizeObserver(() => {
      if (markBoxes.length === 0) return;
      if (editor.clientWidth !== markWidth) hideMatchMark();
      else placeMatchMark();
    }).observe(editor);
  }
  markWidth = editor.clientWidth;
  const pane = editor.parentElement.parentElement;
  if (markLayer.parentElement !== pane) pane.appendChild(markLayer);
  markBoxes = boxes;
  markLayer.hidden = false;
  placeMatchMark();
}

function hideMatchMark() {
  markBoxes = [];
  if (markLayer) {
    markLayer.hidden = true;
    markLayer.replaceChildren();
  }
}
