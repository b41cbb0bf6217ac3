// Tables: a header line between bars, a separator line, then body rows.
import { inline } from '../inline.js';
import { trim, WS } from '../text.js';
import { sourceLine } from './block-state.js';

const SEPARATOR = new RegExp(`^\\|[${WS}:\\-]+\\|`);

// bars in the very first and last character, something between them
const isTableLine = (line) => line.length >= 3 && line[0] === '|' && line[line.length - 1] === '|';

export function cells(line, tag, inlineOf = inline) {
  // no escape for a bar: a bar inside a code span splits the cell too
  return line.slice(1, -1).split('|').map((piece) => `<${tag}>${inlineOf(trim(piece))}</${tag}>`).join('');
}

export const tableStart = {
  name: 'table start',
  closes: ['list', 'table'], // a new header ends an open table; the new one follows it
  test: (line, trimmed, s) => isTableLine(line) && SEPARATOR.test(s.nextLine()),
  apply(line, trimmed, s) {
    const at = sourceLine(s.index);
    s.emit(`<table${at}><thead><tr${at}>${cells(line, 'th', s.inline)}</tr></thead><tbody>`);
    s.tableOpen = true;
    s.index += 2; // the separator produces nothing; its alignment colons mean nothing
  },
};

export const tableRow = {
  name: 'table row',
  closes: [],
  test: (line, trimmed, s) => s.tableOpen && isTableLine(line),
  apply(line, trimmed, s) {
    s.emit(`<tr${sourceLine(s.index)}>${cells(line, 'td', s.inline)}</tr>`);
    s.index++;
  },
};

export const tableEnd = {
  name: 'table end',
  closes: ['table'],
  test: (line, trimmed, s) => s.tableOpen,
  apply: () => false, // the same line goes on to the line rules
};
