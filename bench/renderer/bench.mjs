import MarkdownIt from 'markdown-it';
import { renderMarkdown } from '../../web/app/render/markdown.js';
import { startHarness } from '../../tests/browser/lib/harness.mjs';
import { handout } from './handout.mjs';
import { HOSTILE } from '../../tests/support/hostile-markdown.mjs';

const { text, formulas } = handout();
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const ms = (x) => `${x.toFixed(2)} ms`;

// 1. the block and inline rules against markdown-it, alternating, same text
const md = new MarkdownIt();
for (let i = 0; i < 30; i++) { renderMarkdown(text); md.render(text); }
const ours = [];
const theirs = [];
for (let i = 0; i < 200; i++) {
  let t = performance.now();
  renderMarkdown(text);
  ours.push(performance.now() - t);
  t = performance.now();
  md.render(text);
  theirs.push(performance.now() - t);
}
const o = quantile(ours, 0.5);
const m = quantile(theirs, 0.5);
console.log(`handout: ${text.split('\n').length} lines, ${text.length} characters, ${formulas.length} formulas`);
console.log(`renderMarkdown  median ${ms(o)}  p95 ${ms(quantile(ours, 0.95))}`);
console.log(`markdown-it     median ${ms(m)}  p95 ${ms(quantile(theirs, 0.95))}`);
console.log(`ratio ours/markdown-it ${(o / m).toFixed(2)} (target <= 1)`);

// 2. hostile inputs, each beside its half: a linear renderer takes about
// twice as long for the whole, a quadratic one four times. The best of five
// runs, alternating, each text made new (a line met before may come from a memo).
console.log('hostile inputs (whole / half; target <= 3):');
for (const [name, make] of Object.entries(HOSTILE)) {
  const times = { 1: [], 0.5: [] };
  for (let run = 0; run < 5; run++) {
    for (const scale of [0.5, 1]) {
      const text = `${make(scale)}${'x'.repeat(run + 1)}`;
      const t = performance.now();
      renderMarkdown(text);
      times[scale].push(performance.now() - t);
    }
  }
  const w = Math.min(...times[1]);
  const hf = Math.min(...times[0.5]);
  console.log(`  ${name.padEnd(34)} whole ${ms(w).padStart(10)}  half ${ms(hf).padStart(10)}  ratio ${(w / Math.max(hf, 0.01)).toFixed(2)}`);
}

// 3. the page's render() per keystroke in Chromium
const h = await startHarness();
try {
  const page = await h.openPage();
  const result = await page.evaluate(async ({ text, formulas }) => {
    const editor = document.getElementById('editor');
    const viewer = document.getElementById('viewer');
    const type = (t) => {
      editor.value = t;
      editor.dispatchEvent(new Event('input', { bubbles: true }));
    };
    const redraw = [];
    const withLayout = [];
    type(text);
    for (let i = 0; i < 40; i++) {
      // one more character each time, as typing does
      const t0 = performance.now();
      type(`${text}${'あ'.repeat(i + 1)}`);
      const t1 = performance.now();
      void viewer.offsetHeight;
      const t2 = performance.now();
      redraw.push(t1 - t0);
      withLayout.push(t2 - t0);
      await new Promise((r) => setTimeout(r, 0));
    }
    const floor = [];
    for (let i = 0; i < 40; i++) {
      const t0 = performance.now();
      for (let pane = 0; pane < 2; pane++) {
        for (const f of formulas) window.katex.renderToString(f.tex, { displayMode: f.display, throwOnError: false });
      }
      floor.push(performance.now() - t0);
    }
    const typeset = document.querySelectorAll('#viewer .katex').length;
    return { redraw, withLayout, floor, typeset };
  }, { text, formulas });
  const line = (name, xs) => `${name} median ${ms(quantile(xs, 0.5))}  p95 ${ms(quantile(xs, 0.95))}`;
  console.log(`formulas typeset per pane: ${result.typeset}`);
  console.log(line('render() per keystroke         ', result.redraw));
  console.log(line('render() + layout per keystroke', result.withLayout));
  console.log(line('floor: katex.renderToString x2 ', result.floor));
  console.log(`ratio render/floor ${(quantile(result.redraw, 0.5) / quantile(result.floor, 0.5)).toFixed(2)}`);
  await page.close();
} finally {
  await h.close();
}
