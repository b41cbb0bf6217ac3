// Redrawing by blocks: after every edit of random edit sequences both panes
// hold exactly what drawing the whole fragment afresh gives (typeset formulas
// and pictures included), unchanged blocks keep their nodes, and a redraw of
// the same text does no work at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { panesDrawn } from './lib/page-actions.mjs';
import { checkedRedraws } from './lib/redraw-checks.mjs';
import { handout } from '../../bench/renderer/handout.mjs';

const { open: openWithChecks, errors } = checkedRedraws();

// the pieces random edits are made of: every block opener and closer of the
// syntax, with formulas, pictures (good and failing) and blanks
const SNIPPETS = ['```', '```math', '```js', '$$', '$$ x^2 $$ 後', '\\[', '\\]', '\\[ a+b \\] 後', '| a | b |', '|---|---|',
  '| $x$ | ![p](p1.png) |', '- 項目', '- $y_1$ と ![q](p2.png:120)', '# 見出し', '## 中 $z$', '### 小', '本文 $a^2$ と \\(b\\)',
  '![写真](p3.png:50%)', '![](bad.png)', '**太字** [brank] [brank:l]', '', '\u3000', '\\frac{1}{2}', 'x=1', '$100 の本',
  // a definition shared by every later formula of the document
  '\\(\\gdef\\g{y}\\g\\)', '使う $\\g+1$'];

async function randomEdits(page, seed, count) {
  return page.evaluate(async ([seedValue, edits, snippets]) => {
    let s = seedValue >>> 0;
    const rnd = () => (s = (Math.imul(s ^ (s >>> 15), 0x2c1b3c6d) + 0x6d2b79f5) >>> 0) / 2 ** 32;
    const pick = (xs) => xs[Math.floor(rnd() * xs.length)];
    const editor = document.getElementById('editor');
    const settle = () => new Promise((r) => setTimeout(r, 0));
    // the panes follow the editor a moment later, then drop aria-busy
    const drawn = async () => {
      while (document.getElementById('preview').hasAttribute('aria-busy')) await new Promise((r) => requestAnimationFrame(r));
    };
    const log = [];
    for (let n = 0; n < edits; n++) {
      const text = editor.documentText;
      const lines = text.split('\n');
      const at = Math.floor(rnd() * (text.length + 1));
      const line = Math.floor(rnd() * (lines.length + 1));
      const op = Math.floor(rnd() * 6);
      let next;
      if (op === 0) next = text.slice(0, at) + pick(['a', '$', '|', '-', ' ', '\n', '`', '\\', '*', 'あ']) + text.slice(at);
      else if (op === 1) next = text.slice(0, at) + text.slice(at + 1 + Math.floor(rnd() * 3));
      else if (op === 2) next = [...lines.slice(0, line), ...Array.from({ length: 1 + Math.floor(rnd() * 3) }, () => pick(snippets)), ...lines.slice(line)].join('\n');
      else if (op === 3) next = [...lines.slice(0, line), ...lines.slice(line + 1 + Math.floor(rnd() * 2))].join('\n');
      else if (op === 4) next = text.slice(0, at) + pick(snippets) + text.slice(at);
      else next = [...lines.slice(0, line), pick(snippets), ...lines.slice(line + 1)].join('\n');
      log.push(next);
      editor.value = next;
      editor.dispatchEvent(new Event('input', { bubbles: true }));
      await drawn();
      await settle();
      const diff = await window.__compare(next, true);
      if (diff) return { edit: n, text: next, previous: text, diff };
    }
    return null;
  }, [seed, count, SNIPPETS]);
}

const WORKSHEET = [
  '# 二次関数 小テスト', '', '名前 [brank:l]', '', '## 問題', '- 問1 $y=x^2$ の頂点', '- 問2 \\(y=(x-1)^2\\) の軸', '- 問3 ![グラフ](graph.png:200)',
  '', '| 番号 | 式 | 答え |', '|---|---|---|', '| 1 | $x^2$ | [brank] |', '| 2 | $2x+1$ | [brank:s] |', '', '$$', 'x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}', '$$',
  '', '```', 'コード $x$', '```', '', '\\[', '\\int_0^1 x\\,dx', '\\]', '![写真](photo.jpg)', '',
].join('\n');


test('after every edit of random sequences, both panes are the fresh full drawing of the text', async () => {
  const fixtures = [
    ['worksheet.md', WORKSHEET, 20261215],
    ['handout.md', handout().text.split('\n').slice(0, 120).join('\n'), 7],
    ['blocks.md', '```math\na\n```\n$$\nb\n$$\n\\[\nc\n\\]\n| x |\n|-|\n| y |\n- l\n', 99],
  ];
  for (const [name, text, seed] of fixtures) {
    const page = await openWithChecks(name, text);
    assert.equal(await page.evaluate((t) => window.__compare(t, true), text), null, `${name} as opened`);
    const failure = await randomEdits(page, seed, 150);
    assert.equal(failure, null, `${name}: ${JSON.stringify(failure, null, 1)}`);
    await page.close();
  }
  assert.deepEqual(errors(), []);
});

test('unchanged blocks keep their nodes; a line added above shifts their source lines in place', async () => {
  const text = handout().text;
  const page = await openWithChecks('handout.md', text);
  await page.evaluate(() => {
    window.__nodes = (id) => [...document.getElementById(id).children];
    window.__old = { preview: window.__nodes('preview'), viewer: window.__nodes('viewer') };
  });
  const typeAt = async (t) => {
    await page.evaluate((v) => {
      const editor = document.getElementById('editor');
      editor.value = v;
      editor.dispatchEvent(new Event('input', { bubbles: true }));
    }, t);
    await panesDrawn(page);
  };
  const kept = () => page.evaluate(() => ['preview', 'viewer'].map((id) => {
    const now = window.__nodes(id);
    return [now.length, now.filter((n, i) => n === window.__old[id][i]).length];
  }));

  // one keystroke in a paragraph in the middle: that paragraph alone is new
  const lines = text.split('\n');
  lines[1002] += 'あ';
  await typeAt(lines.join('\n'));
  const [[count]] = await kept();
  assert.ok(count > 500);
  assert.deepEqual(await kept(), [[count, count - 1], [count, count - 1]]);

  // a line at the very top: every block kept, every source line one more
  await page.evaluate(() => { window.__old = { preview: window.__nodes('preview'), viewer: window.__nodes('viewer') }; });
  await typeAt(`追加の一行\n${lines.join('\n')}`);
  const after = await kept();
  assert.deepEqual(after, [[count + 1, 0], [count + 1, 0]], 'a block was added in front, so no index matches');
  const shifted = await page.evaluate(() => ['preview', 'viewer'].map((id) => {
    const now = window.__nodes(id).slice(1);
    return now.every((n, i) => n === window.__old[id][i]);
  }));
  assert.deepEqual(shifted, [true, true]);
  assert.equal(await page.evaluate((t) => window.__compare(t, true), `追加の一行\n${lines.join('\n')}`), null);
  await page.close();
});

test('a redraw with the same text (encoding, line end, mode) does no content work', async () => {
  const page = await openWithChecks('worksheet.md', WORKSHEET);
  await page.evaluate(() => {
    window.__typeset = 0;
    const original = window.renderMathInElement;
    window.renderMathInElement = (...args) => { window.__typeset++; return original(...args); };
    window.__before = [...document.getElementById('preview').childNodes, ...document.getElementById('viewer').childNodes];
  });
  const reads = await page.evaluate(() => window.__reads.length);
  await page.evaluate(() => {
    for (const [id, value] of [['encodingSelect', 'UTF-8'], ['newlineSelect', 'LF']]) {
      const select = document.getElementById(id);
      select.value = value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }
    document.getElementById('recommendedButton').click();
  });
  const result = await page.evaluate(() => ({
    typeset: window.__typeset,
    same: [...document.getElementById('preview').childNodes, ...document.getElementById('viewer').childNodes]
      .every((n, i) => n === window.__before[i]),
    dirty: document.getElementById('dirtyState').textContent,
  }));
  // the bars did change
  assert.deepEqual(result, { typeset: 0, same: true, dirty: '未保存' });
  assert.equal(await page.evaluate(() => window.__reads.length), reads);
  await page.close();
});

test('a plain-text document shows every line, a leading empty one and CR LF ends included', async () => {
  for (const text of ['\nfirst line was empty\n', '\r\nCRLF after an empty first line\r\n二行目\r\n', 'a\rb\0c\n<b>&amp;</b>\n']) {
    const page = await openWithChecks('note.txt', text, 'viewer');
    const shown = await page.evaluate(() => document.querySelector('#viewer > pre').textContent);
    assert.equal(shown, text.replace(/\r\n?/g, '\n').replace(/\0/g, ''));
    assert.equal(await page.evaluate((t) => window.__compare(t, false), text), null);
    await page.evaluate(() => {
      const editor = document.getElementById('editor');
      editor.value = `\n\n${editor.documentText}追記`;
      editor.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await panesDrawn(page);
    assert.equal(await page.evaluate(() => window.__compare(document.getElementById('editor').documentText, false)), null);
    await page.close();
  }
});
