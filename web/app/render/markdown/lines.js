// One-line blocks. Markers are tested on the untrimmed line: the marker in the
// first character, one space after it, no indentation.
import { sourceLine } from './block-state.js';

function heading(level) {
  const marker = `${'#'.repeat(level)} `;
  return {
    name: `heading ${level}`,
    closes: ['list'],
    test: (line) => line.startsWith(marker),
    apply(line, trimmed, s) {
      s.emit(`<h${level}${sourceLine(s.index)}>${s.inline(line.slice(marker.length))}</h${level}>`);
      s.index++;
    },
  };
}

export const heading3 = heading(3);
export const heading2 = heading(2);
export const heading1 = heading(1);

export const listItem = {
  name: 'list item',
  closes: [],
  test: (line) => line.startsWith('- '),
  apply(line, trimmed, s) {
    if (!s.listOpen) {
      s.emit('<ul>');
      s.listOpen = true;
    }
    s.emit(`<li${sourceLine(s.index)}>${s.inline(line.slice(2))}</li>`);
    s.index++;
  },
};

export const blankLine = {
  name: 'blank line',
  closes: ['list'],
  test: (line, trimmed) => trimmed === '',
  apply(line, trimmed, s) {
    s.index++;
  },
};

export const paragraph = {
  name: 'paragraph',
  closes: ['list'],
  test: () => true,
  apply(line, trimmed, s) {
    // never joined with its neighbours: each source line is its own paragraph
    s.emit(`<p${sourceLine(s.index)}>${s.inline(line)}</p>`);
    s.index++;
  },
};
