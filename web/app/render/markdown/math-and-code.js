// Multi-line blocks: fenced code (or math), "$$" display math and "\[" math.
// Their lines see no inline rule; KaTeX later skips pre and code.
import { trim } from '../text.js';
import { sourceLine } from './block-state.js';

const BOTH = ['list', 'table'];
const FENCE = '```';

function mathBlock(s, start, content) {
  s.emit(`<div class="math-block"${sourceLine(start)}>${content}</div>`);
}

export const fencedBlock = {
  name: 'fenced block',
  closes: BOTH,
  test: (line, trimmed) => trimmed.startsWith(FENCE),
  apply(line, trimmed, s) {
    const start = s.index;
    const info = trim(trimmed.slice(3)).toLowerCase();
    const body = [];
    let i = start + 1;
    // backticks are not counted: any line starting with three closes it
    while (i < s.lines.length && !trim(s.lines[i]).startsWith(FENCE)) body.push(s.lines[i++]);
    s.index = i + 1; // the closing fence, if any, produces nothing
    if (info === 'math') mathBlock(s, start, `\\[${body.join('\n')}\\]`);
    else s.emit(`<pre${sourceLine(start)}><code>${body.join('\n')}</code></pre>`);
  },
};

export const dollarBlock = {
  name: 'dollar block',
  closes: BOTH,
  test: (line, trimmed) => trimmed.startsWith('$$'),
  apply(line, trimmed, s) {
    const start = s.index;
    const rest = line.slice(line.indexOf('$$') + 2);
    const close = rest.indexOf('$$');
    const content = [];
    let i = start + 1;
    if (close >= 0) {
      content.push(rest.slice(0, close)); // text after the closing "$$" is dropped
    } else {
      if (trim(rest) !== '') content.push(rest);
      for (; i < s.lines.length; i++) {
        const end = s.lines[i].indexOf('$$');
        if (end >= 0) {
          content.push(s.lines[i].slice(0, end)); // kept even when empty
          i++;
          break;
        }
        content.push(s.lines[i]);
      }
    }
    s.index = i;
    mathBlock(s, start, `\\[${content.join('\n')}\\]`);
  },
};

export const bracketBlock = {
  name: 'bracket block',
  closes: BOTH,
  test: (line, trimmed) => trimmed.startsWith('\\['),
  apply(line, trimmed, s) {
    const start = s.index;
    const block = [line];
    let i = start + 1;
    if (!line.includes('\\]')) {
      while (i < s.lines.length) {
        const l = s.lines[i++];
        block.push(l);
        if (l.includes('\\]')) break;
      }
    }
    s.index = i;
    // the delimiters are the document's own; text after "\]" stays inside
    mathBlock(s, start, block.join('\n'));
  },
};
