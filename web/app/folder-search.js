// The in-page folder search, for a plain browser: the files of the last
// folder pick are searched by rules of the page's own (they differ from the
// host's on purpose: case folding, decoding, caps, path forms), and a hit of
// either search is found again in the editor's text.
import { getExtension } from './codecs.js';
import { GREP_EXTENSIONS, MAX_HITS, MAX_FILE_BYTES, SKIPPED_NAMES } from './search-scopes.js';

const LOCALE = 'ja-JP';

export function parseCustomExtensions(text) {
  const list = [];
  for (const piece of String(text ?? '').split(/[\p{White_Space},;]+/u)) {
    let item = piece.trim().toLowerCase();
    if (item === '') continue;
    if (!item.startsWith('.')) item = `.${item}`;
    if (!/^\.[a-z0-9][a-z0-9._+-]*$/i.test(item)) continue;
    if (!list.includes(item)) list.push(item);
  }
  return list;
}

// null means no filter; an empty list matches nothing
export function extensionsForScope(scope, customExtensions) {
  if (scope === 'all-text') return null;
  if (scope === 'custom') return customExtensions;
  if (scope === 'all-known') {
    return [...GREP_EXTENSIONS.documents, ...GREP_EXTENSIONS.web, ...GREP_EXTENSIONS.config, ...GREP_EXTENSIONS.programming];
  }
  if (Object.hasOwn(GREP_EXTENSIONS, scope)) return GREP_EXTENSIONS[scope];
  return [];
}

function isNaturalText(text) {
  if (text.length === 0) return true;
  let controls = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if ((unit < 32 && unit !== 9 && unit !== 10 && unit !== 13) || unit === 127) controls += 1;
  }
  return controls / text.length < 0.01;
}

export function decodeTextFileForSearch(bytes) {
  let text;
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) {
    text = new TextDecoder('utf-16le').decode(bytes);
  } else if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) {
    // big-endian: swap each pair after the mark; an odd last byte is left
    // out and the zero in its place decodes to one U+FFFD
    const swapped = new Uint8Array(bytes.length - 2);
    for (let i = 0; i + 1 < swapped.length; i += 2) {
      swapped[i] = bytes[i + 3];
      swapped[i + 1] = bytes[i + 2];
    }
    text = new TextDecoder('utf-16le').decode(swapped);
  } else {
    if (bytes.includes(0)) return null;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      text = new TextDecoder('shift_jis').decode(bytes);
    }
  }
  return isNaturalText(text) ? text : null;
}

const yieldToEventLoop = () => new Promise((resolve) => setTimeout(resolve, 0));

// The hits of the query in the picked files (File objects with their
// webkitRelativePath), in the order of the files and their lines.
export async function searchBrowserFolder(files, query, scope, customExtensions, recursive) {
  const allowed = extensionsForScope(scope, customExtensions);
  const needle = query.toLocaleLowerCase(LOCALE);
  const hits = [];
  let counted = 0;
  for (const file of files) {
    const relativePath = file.webkitRelativePath || file.name;
    const parts = relativePath.split('/');
    if (!recursive && parts.length > 2) continue;
    if (parts.some((part) => SKIPPED_NAMES.has(part.toLowerCase()))) continue;
    if (allowed && !allowed.includes(getExtension(file.name))) continue;
    if (file.size > MAX_FILE_BYTES) continue;
    const text = decodeTextFileForSearch(new Uint8Array(await file.arrayBuffer()));
    if (text == null) continue;
    counted += 1;
    const lines = text.split(/\r\n|\n|\r/);
    for (let i = 0; i < lines.length; i++) {
      const column = lines[i].toLocaleLowerCase(LOCALE).indexOf(needle);
      if (column < 0) continue;
      hits.push({
        relativePath,
        line: i + 1,
        column: column + 1,
        snippet: lines[i].trim() || '（空行）',
        file,
      });
      if (hits.length >= MAX_HITS) return hits;
    }
    // keep the page responsive through a large folder
    if (counted % 20 === 0) await yieldToEventLoop();
  }
  return hits;
}

const EDGE_WHITE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;

// A hit's column and the query's length as UTF-16 units of the line as the
// editor holds it. Both searches count in their lower-cased line: the host in
// code points, with the query trimmed of white space at both ends; the
// in-page search in UTF-16 units, with the query as typed. Lower-casing may
// lengthen a character (İ becomes two), so the line is lower-cased a
// character at a time to find where the match begins and ends.
export function matchInLine(line, column, query, fromHost) {
  const lower = fromHost ? (s) => s.toLowerCase() : (s) => s.toLocaleLowerCase(LOCALE);
  const size = fromHost ? codePoints : (s) => s.length;
  const needle = lower(fromHost ? query.replace(EDGE_WHITE_SPACE, '') : query);
  const from = Math.max(0, column - 1);
  const to = from + size(needle);
  let counted = 0;
  let offset = 0;
  // Whole stretches before the match are skipped by lower-casing each at once:
  // a stretch lower-cases to as many units as its characters one by one, and
  // a hit far into a long line (a log of one 10 MB line) is no walk by
  // characters through all that comes before it.
  for (;;) {
    let end = Math.min(line.length, offset + STRETCH);
    if (end < line.length && isHighSurrogate(line.charCodeAt(end - 1))) end -= 1;
    if (end <= offset) break;
    const units = size(lower(line.slice(offset, end)));
    if (counted + units > from) break;
    counted += units;
    offset = end;
  }
  let start = -1;
  for (const ch of line.slice(offset)) {
    const units = size(lower(ch));
    if (start < 0 && counted + units > from) start = offset;
    if (start >= 0 && counted >= to) break;
    counted += units;
    offset += ch.length;
  }
  if (start < 0) start = offset;
  return { column: start + 1, length: offset - start };
}

const STRETCH = 4096;
const isHighSurrogate = (unit) => unit >= 0xd800 && unit <= 0xdbff;
const SURROGATE_PAIR = /[\uD800-\uDBFF][\uDC00-\uDFFF]/g;
function codePoints(s) {
  let pairs = 0;
  SURROGATE_PAIR.lastIndex = 0;
  while (SURROGATE_PAIR.exec(s)) pairs += 1;
  return s.length - pairs;
}

// Offset in the text where a line begins: a CR LF pair, a lone CR and a lone
// LF each end a line; a line beyond the last gives the last line's start.
// The engine's search finds each line end, not a step per character.
function lineStart(text, lineNumber) {
  let start = 0;
  let lf = text.indexOf('\n');
  let cr = text.indexOf('\r');
  for (let line = 1; line < lineNumber; line++) {
    if (lf < 0 && cr < 0) break;
    let next;
    if (cr >= 0 && (lf < 0 || cr < lf)) next = text.charCodeAt(cr + 1) === 10 ? cr + 2 : cr + 1;
    else next = lf + 1;
    start = next;
    if (lf >= 0 && lf < next) lf = text.indexOf('\n', next);
    if (cr >= 0 && cr < next) cr = text.indexOf('\r', next);
  }
  return start;
}

// The line that begins at start, without its line end.
function lineFrom(text, start) {
  const lf = text.indexOf('\n', start);
  const cr = text.indexOf('\r', start);
  const end = Math.min(lf < 0 ? text.length : lf, cr < 0 ? text.length : cr);
  return text.slice(start, end);
}

// An in-page hit as the range of the editor's text it selects.
export function pageMatchRange(text, lineNumber, column, query) {
  const start = lineStart(text, lineNumber);
  const match = matchInLine(lineFrom(text, start), column, query, false);
  const at = Math.min(text.length, start + Math.max(0, match.column - 1));
  return [at, Math.min(text.length, at + match.length)];
}

// The host splits a file's lines at line feeds alone (a lone CR stays inside
// its line), so its line and column are found in the text as it was read and
// then carried over to the editor, where each CR LF pair is one character.
export function hostMatchRange(text, lineNumber, column, query) {
  let start = 0;
  for (let line = 1; line < lineNumber; line += 1) {
    const lf = text.indexOf('\n', start);
    if (lf < 0) break;
    start = lf + 1;
  }
  const lf = text.indexOf('\n', start);
  const line = text.slice(start, lf < 0 ? text.length : lf);
  const match = matchInLine(line, column, query, true);
  const from = start + match.column - 1;
  const crlfBefore = (text.slice(0, from).match(/\r\n/g) ?? []).length;
  const at = from - crlfBefore;
  return [at, at + match.length];
}
