// Markdown block renderer: the whole text is escaped once, split into lines,
// and each line goes to the first rule of `blockRules` that matches it. The
// rules themselves live in ./markdown/, one file per family.
import { trim as trimLine } from './text.js';
import { inline } from './inline.js';
import { BlockState } from './markdown/block-state.js';
import { fencedBlock, dollarBlock, bracketBlock } from './markdown/math-and-code.js';
import { tableStart, tableRow, tableEnd } from './markdown/table.js';
import { heading3, heading2, heading1, listItem, blankLine, paragraph } from './markdown/lines.js';

export { cells } from './markdown/table.js';

// Order matters: the first rule whose test passes takes the line. `closes`
// lists what an open list or table the rule ends before it emits; a rule whose
// `apply` returns false lets the same line go on to the rules after it.
export const blockRules = [
  fencedBlock, //   1  ``` … ```          code block, or math block for info "math"
  dollarBlock, //   2  $$ … $$            math block
  bracketBlock, //  3  \[ … \]            math block, delimiters kept
  tableStart, //    4  |a|b| + |---|---|  table with its header
  tableRow, //      5  |c|d|              body row of the open table
  tableEnd, //      6  (table open)       closes it, line goes on
  heading3, //      7  "### "
  heading2, //      8  "## "
  heading1, //      9  "# "
  listItem, //     10  "- "
  blankLine, //    11  blank              closes an open list
  paragraph, //    12  anything else
];

export function escapeHtml(value) {
  const s = String(value);
  // ampersands first, so the later entities are not escaped again
  if (!/[&<>"']/.test(s)) return s;
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#039;');
}

export function renderMarkdown(text) {
  return renderMarkdownPieces(text).join('\n');
}

// The fragment's pieces before they are joined with line feeds: one per block,
// and for lists and tables their opening, one per item or row, their closing.
// The page's redraw compares these to find the blocks that changed, and
// passes a memo of `inline` as inlineOf.
export function renderMarkdownPieces(text, inlineOf = inline) {
  const lines = escapeHtml(text).split(/\r\n|\n|\r/);
  const s = new BlockState(lines, inlineOf);
  while (s.index < lines.length) {
    const line = lines[s.index];
    const trimmed = trimLine(line);
    for (const rule of blockRules) {
      if (!rule.test(line, trimmed, s)) continue;
      if (rule.closes.includes('list')) s.closeList();
      if (rule.closes.includes('table')) s.closeTable();
      if (rule.apply(line, trimmed, s) !== false) break;
    }
  }
  s.closeList();
  s.closeTable();
  return s.out;
}

// A plain-text document: one preformatted block. The parser drops a line feed
// right after <pre>, so one is put there for it to drop; a first line that is
// empty (or ends in CR LF) would vanish otherwise.
export function renderPlainText(text) {
  return `<pre>\n${escapeHtml(text)}</pre>`;
}

