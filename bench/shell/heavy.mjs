// A term's problem collection of 2,000 lines, the heaviest kind of document
// teachers write: exercises of six formula lines each, a display formula
// after each exercise and a table every fifth exercise.
const INLINE = [
  ['x^2-5x+6=0', 'x=2,3'],
  ['\\frac{3}{4}+\\frac{5}{6}', '\\frac{19}{12}'],
  ['\\sqrt{12}\\times\\sqrt{3}', '=6'],
  ['y=2x^2-4x+1', '(1,-1)'],
  ['\\log_2 8+\\log_2 4', '=5'],
  ['\\sin 30^\\circ\\cos 60^\\circ', '\\frac{1}{4}'],
  ['a_n=3n-1', 'a_{10}=29'],
  ['(x+2)(x-3)', 'x^2-x-6'],
];
const DISPLAY = [
  '\\int_0^2 (x^2+1)\\,dx=\\frac{14}{3}',
  '\\sum_{k=1}^{n} k^2=\\frac{n(n+1)(2n+1)}{6}',
  'x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}',
  '\\lim_{x\\to\\infty}\\left(1+\\frac{1}{x}\\right)^x=e',
];

export function heavyCollection(lineCount = 2000) {
  const lines = ['# 数学 問題集（第2学期）', '', '名前 [brank:l]　組 [brank:s]', ''];
  // formulas on each line, counted as the page typesets them
  const counts = [0, 0, 0, 0];
  const push = (line, formulas) => {
    lines.push(line);
    counts.push(formulas);
  };
  for (let n = 1; lines.length < lineCount; n++) {
    push(`## 第${n}問`, 0);
    for (let k = 0; k < 6; k++) {
      const [q, a] = INLINE[(n + k) % INLINE.length];
      push(`(${k + 1}) $${q}$ を計算しなさい。答え $${a}$ [brank]`, 2);
    }
    push(`$$ ${DISPLAY[n % DISPLAY.length]} $$`, 1);
    if (n % 5 === 0) {
      push('| 式 | 値 | 確認 |', 0);
      push('|---|---|---|', 0);
      // a plain number between dollars is an amount, not a formula
      for (let r = 1; r <= 3; r++) push(`| $f(${r})=${r}^2+${n}$ | $${r * r + n}$ | [brank:s] |`, 1);
    }
    push('', 0);
  }
  lines.length = lineCount;
  const formulas = counts.slice(0, lineCount).reduce((a, b) => a + b, 0);
  return { text: lines.join('\n'), formulas };
}
