// Dollar formulas against amounts of money, and the helpers the rule uses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  convertInlineDollarMath, isEscapedAt, findNextUnescapedDollar, findClosingInlineDollar,
  isPossibleInlineMathStart, isSafeInlineMathContent,
} from '../../web/app/render/inline.js';

// [line as convertInlineDollarMath sees it, expected]
const money = [
  ['$x^2$', '\\(x^2\\)'],
  ['面積は $a\\times b$ です', '面積は \\(a\\times b\\) です'],
  ['$100', '$100'],
  ['$100 と $200', '$100 と $200'],
  ['$5 から $x$ まで', '$5 から \\(x\\) まで'],
  ['$ x$', '$ x$'],
  ['$x $', '$x $'],
  ['$x$5', '$x$5'],
  ['$x$円', '\\(x\\)円'],
  ['$数式$', '$数式$'],
  ['$1.5$', '$1.5$'],
  ['$a,5$', '\\(a,5\\)'],
  ['$-1$', '\\(-1\\)'],
  ['$(1)$', '\\((1)\\)'],
  ['$|x|$', '\\(|x|\\)'],
  ['$&lt;$', '\\(&lt;\\)'],
  ['$。$', '$。$'],
  ['$x', '$x'],
  ['$　x$', '$　x$'],
  ['$x\u3000$', '$x\u3000$'],
  ['\\$x$', '\\$x$'],
  ['\\\\$x$', '\\\\\\(x\\)'],
  ['$a\\$b$', '$a\\$b$'],
  ['$a $b$ c$', '$a \\(b\\) c$'],
  ['$x$ と $y$', '\\(x\\) と \\(y\\)'],
  ['価格 $10.50 と $x+1$', '価格 $10.50 と \\(x+1\\)'],
  ['$', '$'],
  ['', ''],
];

test('money heuristics', () => {
  for (const [input, expected] of money) assert.equal(convertInlineDollarMath(input), expected, input);
});

test('the closing search stops at a line feed, the opening search does not', () => {
  assert.equal(findClosingInlineDollar('a\n$', 0), -1);
  assert.equal(findNextUnescapedDollar('a\n$', 0), 2);
  assert.equal(findNextUnescapedDollar('$$ \\$ $', 0), 1); // index 0 is followed by a dollar
  assert.equal(findNextUnescapedDollar('\\$ $', 0), 3);
  assert.equal(isEscapedAt('\\\\\\$', 3), true);
  assert.equal(isEscapedAt('\\\\$', 2), false);
  assert.equal(isEscapedAt('$', 0), false);
});

test('start and content tests', () => {
  for (const ch of ['', ' ', '\u3000', '\u00a0', '\ufeff', '7', '$']) assert.equal(isPossibleInlineMathStart(ch), false, JSON.stringify(ch));
  for (const ch of ['x', '\\', '(', 'あ']) assert.equal(isPossibleInlineMathStart(ch), true, ch);
  for (const c of ['', ' x', 'x ', 'a$b', '12', '1,5', '3.14', 'あい', '。']) assert.equal(isSafeInlineMathContent(c), false, c);
  for (const c of ['x', '1.2.3+', 'a_1', '2^3', '{}', '1=1', '1*2', '[1]', '1|2', '1&lt;2', '\\alpha']) assert.equal(isSafeInlineMathContent(c), true, c);
});
