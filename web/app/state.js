// The page's one document record and the only functions that write it; every
// other module reads it.
import { detectAndDecode, detectNewline, getExtension } from './codecs.js';

export const sampleText = [
  '# はじめてのMarkdown',
  '',
  'これは **Markdown** のサンプルです。',
  '',
  '## よく使う書き方',
  '',
  '- 箇条書き',
  '- **太字**',
  '- `コード`',
  '',
  '| 項目 | 内容 |',
  '|---|---|',
  '| 文字コード | Shift-JIS / UTF-8 |',
  '| 改行コード | CRLF / LF |',
  '',
  '## 数式の例',
  '',
  '文中の数式は \\( a^2+b^2=c^2 \\) のように書けます。',
  '',
  '\\[',
  'x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}',
  '\\]',
  '',
].join('\n');

export const state = {
  path: '',
  name: 'sample.md',
  extension: '.md',
  text: sampleText,
  savedText: sampleText,
  encoding: 'Shift-JIS',
  savedEncoding: 'Shift-JIS',
  newline: 'CRLF',
  savedNewline: 'CRLF',
  searchIndex: 0,
  mode: 'viewer',
  controlsExpanded: false,
};

export function loadDocument(name, bytes, path = '') {
  const { encoding, text } = detectAndDecode(bytes);
  setDocument(path ?? '', name, text, encoding, detectNewline(text));
}

// Counts the documents made current; what was drawn for an earlier one (its
// pictures above all) is not reused for the next.
export let documentGeneration = 0;

// Makes the given text the current and the saved document.
export function setDocument(path, name, text, encoding, newline) {
  documentGeneration++;
  state.path = path;
  state.name = name;
  state.extension = getExtension(name);
  state.encoding = encoding;
  state.newline = newline;
  setSaved(text, encoding, newline);
}

// Makes text the current document and, with the given encoding and line
// ends, what was saved last. The working encoding and line ends stay.
export function setSaved(text, encoding, newline) {
  state.text = text;
  state.savedText = text;
  state.savedEncoding = encoding;
  state.savedNewline = newline;
  state.searchIndex = 0;
}

// The document was just written to path; a name given (the one chosen in the
// save dialog) is the document's name from now on.
export function setSavedPath(path, name = state.name) {
  state.path = path;
  state.name = name;
  state.extension = getExtension(name);
}

// The editor's text after an edit.
export function setText(text) {
  state.text = text;
}

// Where the next find starts looking.
export function setSearchIndex(index) {
  state.searchIndex = index;
}

// The encoding and line ends the next save writes (the saved twins stay).
export function setEncoding(encoding) {
  state.encoding = encoding;
}

export function setNewline(newline) {
  state.newline = newline;
}

export function setShownMode(mode) {
  state.mode = mode;
}

export function setControlsExpanded(expanded) {
  state.controlsExpanded = expanded;
}

export function isDirty() {
  return state.text !== state.savedText || state.encoding !== state.savedEncoding || state.newline !== state.savedNewline;
}
