// Inline rules of one heading, list item, paragraph or table cell. The input
// is already escaped text.
import { renderImage } from './images.js';
import { renderBrank } from './blanks.js';
import { isWhiteSpace } from './text.js';

const CODE_SPAN = /`([^`]+)`/g;
const BOLD = /\*\*([\s\S]+?)\*\*/g;
const BLANK_WORD = /\[brank/gi;
const PLACEHOLDER = /\0(CODE|IMAGE)(\d+)\0/g;
const CODE_PLACEHOLDER = /\0CODE(\d+)\0/g;

// A pure function of its line: the page's redraw keeps a memo of it.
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
  const restore = (v) => v.replace(CODE_PLACEHOLDER, (m, n) => codes[n].source);
  line = replaceImages(line, (alt, target) => {
    images.push(renderImage(restore(alt), restore(target)));
    return `\0IMAGE${images.length - 1}\0`;
  });
  // 5. bold, shortest run
  line = line.replace(BOLD, '<strong>$1</strong>');
  // 6. blanks
  line = replaceBlanks(line);
  // 7. put back what was set aside, character for character
  return line.replace(PLACEHOLDER, (m, kind, n) => (kind === 'CODE' ? codes[n].html : images[n]));
}

// "![" alt "](" target ")": the alt holds no "]" and the target no ")". Found
// by scanning rather than by a regular expression, which would rescan the rest
// of the line from every "![" that never closes.
function replaceImages(line, render) {
  let out = '';
  let pos = 0;
  for (;;) {
    const start = line.indexOf('![', pos);
    if (start < 0) break;
    const altEnd = line.indexOf(']', start + 2);
    if (altEnd < 0) break; // no "]" left: no image can follow
    if (line[altEnd + 1] !== '(') {
      // every "![" before this "]" would end its alt here too
      out += line.slice(pos, altEnd + 1);
      pos = altEnd + 1;
      continue;
    }
    const end = line.indexOf(')', altEnd + 2);
    if (end < 0) break; // no ")" left: no image can follow
    if (end === altEnd + 2) {
      out += line.slice(pos, end + 1);
      pos = end + 1;
      continue;
    }
    out += line.slice(pos, start) + render(line.slice(start + 2, altEnd), line.slice(altEnd + 2, end));
    pos = end + 1;
  }
  return out + line.slice(pos);
}

// "[brank]" or "[brank:" option "]", the word in any letter case, the option
// one or more characters other than "]".
function replaceBlanks(line) {
  let out = '';
  let pos = 0;
  BLANK_WORD.lastIndex = 0;
  for (let m = BLANK_WORD.exec(line); m; m = BLANK_WORD.exec(line)) {
    const after = m.index + 6;
    let option;
    let end;
    if (line[after] === ']') {
      option = '';
      end = after;
    } else if (line[after] === ':') {
      end = line.indexOf(']', after + 1);
      if (end < 0) break; // no "]" left: no blank can follow
      if (end === after + 1) continue; // "[brank:]" stays text
      option = line.slice(after + 1, end);
      // "<" there is bold markup ("**a[brank:x**]"): swallowing one of its
      // tags would leave the other open, and bold would run on into the
      // lines below
      if (option.includes('<')) continue;
    } else continue;
    out += line.slice(pos, m.index) + renderBrank(option);
    pos = end + 1;
    BLANK_WORD.lastIndex = pos;
  }
  return out + line.slice(pos);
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
