// The page's one document record and the functions that replace or compare it.
import { detectAndDecode, detectNewline, getExtension } from './codecs.js';

export {
  detectEncoding,
  decodeBytes,
  detectNewline,
  normalizeNewline,
  encodeText,
  getExtension,
} from './codecs.js';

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

export function isDirty() {
  return state.text !== state.savedText || state.encoding !== state.savedEncoding || state.newline !== state.savedNewline;
}
