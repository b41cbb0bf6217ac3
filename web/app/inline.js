// Inline rules of one heading, list item, paragraph or table cell. The input
// is already escaped text.
import { renderImage } from './images.js';
import { renderBrank } from './blanks.js';
import { isWhiteSpace } from './text.js';

const CODE_SPAN = /`([^`]+)`/g;
const IMAGE = /!\[([^\]]*)\]\(([^)]+)\)/g;
const BOLD = /\*\*([\s\S]+?)\*\*/g;
const BLANK = /\[brank(?::([^\]]+))?\]/gi;
const PLACEHOLDER = /\0(CODE|IMAGE)(\d+)\0/g;
const CODE_PLACEHOLDER = /\0CODE(\d+)\0/g;

export function inline(text) {
  // A NUL shows as nothing in the page anyway; dropping it keeps the
  // placeholders below unforgeable by the document.
  let line = text.includes('\0') ? text.replace(/\0/g, '') : text;
  const codes = [];
  const images = [];

  // 1. code spans are set aside so that no later step reaches inside them
  line = line.replace(CODE_SPAN, (whole, content) => {
    codes.push({ html: `<code>${content}</code>`, source: whole });
    return `\0CODE${codes.length - 1}\0`;
  });
  // 2. "$$" inside a line delimits nothing
  line = line.replace(/\$\$/g, '&#36;&#36;');
  // 3. single-dollar formulas
  line = convertInlineDollarMath(line);
  // 4. images; the finished markup is set aside too, so bold and blanks never
  //    land inside its attributes, and a code span in alt or source reads back
  //    as it was written
  line = line.replace(IMAGE, (whole, alt, target) => {
    const restore = (v) => v.replace(CODE_PLACEHOLDER, (m, n) => codes[n].source);
    images.push(renderImage(restore(alt), restore(target)));
    return `\0IMAGE${images.length - 1}\0`;
  });
  // 5. bold, shortest run
  line = line.replace(BOLD, '<strong>$1</strong>');
  // 6. blanks
  line = line.replace(BLANK, (whole, option) => renderBrank(option ?? ''));
  // 7. put back what was set aside, character for character
  return line.replace(PLACEHOLDER, (m, kind, n) => (kind === 'CODE' ? codes[n].html : images[n]));
}

export function isEscapedAt(text, index) {
  let n = 0;
  for (let i = index - 1; i >= 0 && text.charCodeAt(i) === 92; i--) n++;
  return n % 2 === 1;
}

function findSingleDollar(text, start, stopAtLineFeed) {
  for (let i = start; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10 && stopAtLineFeed) return -1;
    if (c === 36 && text.charCodeAt(i + 1) !== 36 && !isEscapedAt(text, i)) return i;
  }
  return -1;
}

export function findNextUnescapedDollar(text, start) {
  return findSingleDollar(text, start, false);
}

export function findClosingInlineDollar(text, start) {
  return findSingleDollar(text, start, true);
}

const isDigit = (ch) => ch >= '0' && ch <= '9';

export function isPossibleInlineMathStart(next) {
  return next !== '' && next !== undefined && !isWhiteSpace(next) && !isDigit(next) && next !== '$';
}

const PLAIN_NUMBER = /^[0-9]+(?:[.,][0-9]+)?$/;
const MATH_SIGN = /[A-Za-z\\_^{}=+\-*/()[\]|<>]/;

export function isSafeInlineMathContent(content) {
  if (content === '') return false;
  if (isWhiteSpace(content[0]) || isWhiteSpace(content[content.length - 1])) return false;
  if (content.includes('$')) return false;
  if (PLAIN_NUMBER.test(content)) return false;
  return MATH_SIGN.test(content);
}

// Amounts of money ("$100", "$5 and $10") stay text; "$x^2$" becomes \(x^2\).
export function convertInlineDollarMath(text) {
  let out = '';
  let cursor = 0;
  while (cursor < text.length) {
    const open = findNextUnescapedDollar(text, cursor);
    if (open < 0) break;
    if (!isPossibleInlineMathStart(text.charAt(open + 1))) {
      out += text.slice(cursor, open + 1);
      cursor = open + 1;
      continue;
    }
    const close = findClosingInlineDollar(text, open + 1);
    if (close < 0) break;
    const content = text.slice(open + 1, close);
    if (!isSafeInlineMathContent(content) || isDigit(text.charAt(close + 1))) {
      // the rejected closer may open the next formula
      out += text.slice(cursor, open + 1);
      cursor = open + 1;
      continue;
    }
    out += `${text.slice(cursor, open)}\\(${content}\\)`;
    cursor = close + 1;
  }
  return out + text.slice(cursor);
}
