// A 2,000-line Japanese handout of the kind teachers write: 100 sections,
// each with a heading, text, a list, a table, one formula, an image and blanks.
const FORMULAS = [
  ['x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}', true],
  ['a^2+b^2=c^2', false],
  ['\\int_0^1 x^2\\,dx=\\frac{1}{3}', true],
  ['\\sum_{k=1}^{n} k=\\frac{n(n+1)}{2}', true],
  ['y=ax+b', false],
  ['\\sin^2\\theta+\\cos^2\\theta=1', false],
  ['\\lim_{x\\to 0}\\frac{\\sin x}{x}=1', true],
  ['v=v_0+at', false],
];

export function handout() {
  const lines = [];
  const formulas = [];
  for (let s = 0; s < 100; s++) {
    const [tex, display] = FORMULAS[s % FORMULAS.length];
    formulas.push({ tex, display });
    lines.push(
      `## 第${s + 1}節 二次関数と図形の性質`,
      '',
      `この節では、関数のグラフと **大切な性質** を学びます。次の問いに答えなさい。`,
      display ? '\\[' : `公式は $${tex}$ のように表せます。値段は $100 のように書いても数式になりません。`,
      display ? tex : `教科書の \`p.${s + 10}\` を参照すること。`,
      display ? '\\]' : '',
      '- 問1 グラフの頂点を求めなさい [brank]',
      '- 問2 軸の方程式を書きなさい [brank:l]',
      '- 問3 **最小値** を答えなさい [brank:6em,2em]',
      '',
      '| 項目 | 内容 | 答え |',
      '|---|:---:|---|',
      `| 頂点 | 座標で答える | [brank:s] |`,
      `| 軸 | 直線の式 | [brank:line] |`,
      '',
      `![図${s + 1}](images/fig-${s + 1}.png:240,160)`,
      '',
      `### まとめ ${s + 1}`,
      '今日の学習を振り返り、わかったことを書きましょう。',
      '',
    );
  }
  return { text: lines.join('\n'), formulas };
}
