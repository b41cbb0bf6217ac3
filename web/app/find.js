// Find and replace inside the open document. Finding works on the editor's
// text (LF line ends only); replacing writes state.text and redraws.
import { state } from './state.js';
import { editor, searchRow, findInput, replaceInput, setMode, render, showNotice } from './shell.js';

// fixed on purpose: the range lands near the middle, not exactly on it
const SELECT_LINE_HEIGHT = 24;

export function openSearch(focusReplace) {
  searchRow.classList.remove('hidden');
  setMode('preview');
  const { selectionStart, selectionEnd } = editor;
  if (selectionEnd > selectionStart) {
    // a single-line field drops the line breaks of a multi-line selection
    findInput.value = editor.value.slice(selectionStart, selectionEnd);
    state.searchIndex = selectionStart;
  }
  const field = focusReplace ? replaceInput : findInput;
  field.focus();
  field.select();
}

export function closeSearch() {
  searchRow.classList.add('hidden');
  editor.focus();
}

export function findNext() {
  const query = findInput.value;
  if (query === '') {
    openSearch(false);
    return;
  }
  setMode('preview');
  const text = editor.value;
  const start = Math.max(editor.selectionEnd, state.searchIndex || 0);
  let index = text.indexOf(query, start);
  if (index < 0 && start > 0) index = text.indexOf(query, 0);
  if (index < 0) {
    showNotice(`検索語が見つかりません: ${query}`);
    findInput.focus();
    return;
  }
  selectEditorRange(index, index + query.length);
  state.searchIndex = index + query.length;
  showNotice(`見つかりました: ${query}`);
}

export function replaceCurrent() {
  const query = findInput.value;
  if (query === '') {
    openSearch(false);
    return;
  }
  setMode('preview');
  const { selectionStart: s, selectionEnd: e, value } = editor;
  if (value.slice(s, e) !== query) {
    findNext();
    return;
  }
  const replacement = replaceInput.value;
  state.text = value.slice(0, s) + replacement + value.slice(e);
  render();
  selectEditorRange(s, s + replacement.length);
  state.searchIndex = s + replacement.length;
  showNotice('1件置換しました。');
}

export function replaceAll() {
  const query = findInput.value;
  if (query === '') {
    openSearch(false);
    return;
  }
  const replacement = replaceInput.value;
  // one left-to-right pass over the stored text; inserted text is never
  // searched again, and the stored line ends stay as they are
  const source = state.text;
  let count = 0;
  let out = '';
  let from = 0;
  for (let at = source.indexOf(query); at >= 0; at = source.indexOf(query, from)) {
    out += source.slice(from, at) + replacement;
    from = at + query.length;
    count += 1;
  }
  if (count === 0) {
    showNotice(`検索語が見つかりません: ${query}`);
    return;
  }
  state.text = out + source.slice(from);
  state.searchIndex = 0;
  render();
  setMode('preview');
  editor.focus();
  showNotice(`${count}件置換しました。`);
}

export function selectEditorRange(start, end) {
  editor.focus();
  editor.setSelectionRange(start, end);
  const before = editor.value.slice(0, start);
  let line = 0;
  for (let i = before.indexOf('\n'); i >= 0; i = before.indexOf('\n', i + 1)) line += 1;
  editor.scrollTop = Math.max(0, line * SELECT_LINE_HEIGHT - editor.clientHeight / 2);
}
