// Long documents drawn from their start, the far blocks later: edits that
// come meanwhile, and plain text cut into text nodes, end in both panes
// holding the whole fragment drawn afresh.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { panesDrawn } from './lib/page-actions.mjs';
import { checkedRedraws } from './lib/redraw-checks.mjs';
import { handout } from '../../bench/renderer/handout.mjs';

const { open: openWithChecks, errors } = checkedRedraws();

// Edits that come while a long document is still being drawn: each changes
// the first line (so the test sees it drawn) and one more place, often among
// the blocks not drawn yet; a fence opened near the top turns every later
// block into another one.
const PENDING_EDITS = [
  ['line', -3, '末尾近くの段落 $z^2$'],
  ['insert', 2, ['挿入した段落', '', '- 挿入した項目', '']],
  ['delete', 400, 3],
  ['line', 700, '| 1 | 書き換えた行 | [brank] |'],
  ['insert', 1, ['```']],
  ['delete', 1, 1],
  ['insert', 0, Array.from({ length: 30 }, (_, i) => `段落 ${i}\n`)],
];

test('edits while a long document is still being drawn end in the fresh full drawing', async () => {
  const plainLines = Array.from({ length: 16000 }, (_, i) => `${i + 1} 行目の本文 <b>&amp;</b> \\(x\\)`);
  const fixtures = [
    ['handout.md', handout().text, true],
    ['long.txt', plainLines.join('\r\n'), false],
  ];
  for (const [name, text, markdown] of fixtures) {
    const page = await openWithChecks(name, text, 'viewer', false);
    const result = await page.evaluate(async (edits) => {
      const editor = document.getElementById('editor');
      const preview = document.getElementById('preview');
      const behind = [];
      for (const [n, [op, at, arg]] of edits.entries()) {
        const lines = editor.documentText.split('\n');
        const i = at < 0 ? lines.length + at : at;
        if (op === 'line') lines[i] = arg;
        else if (op === 'insert') lines.splice(i, 0, ...arg);
        else lines.splice(i, arg);
        lines[0] = `編集${n}`;
        editor.value = lines.join('\n');
        editor.dispatchEvent(new Event('input', { bubbles: true }));
        while (!preview.textContent.startsWith(`編集${n}`)) await new Promise((r) => requestAnimationFrame(r));
        behind.push(preview.hasAttribute('aria-busy'));
      }
      return { behind, text: editor.documentText };
    }, PENDING_EDITS);
    // the first edits at least came before the far blocks were in (the
    // few nodes of the plain text may all be in sooner)
    if (markdown) assert.equal(result.behind[0], true, name);
    await panesDrawn(page);
    assert.equal(await page.evaluate(([t, m]) => window.__compare(t, m), [result.text, markdown]), null, name);
    await page.close();
  }
  assert.deepEqual(errors(), []);
});

test('a long plain line is cut into text nodes never between the halves of a surrogate pair', async () => {
  // 𠮟 is two UTF-16 units; one of them falls on each side of a 64 KB cut
  const text = `${'あ'.repeat(65535)}𠮟${'い'.repeat(70000)}𠮟終わり`;
  const page = await openWithChecks('long.log', text, 'viewer');
  const nodes = await page.evaluate(() => [...document.querySelector('#viewer > pre').childNodes]
    .map((n) => [n.nodeType, n.data.length, n.data.isWellFormed()]));
  assert.ok(nodes.length > 1, 'cut into several nodes');
  assert.deepEqual(nodes.filter(([type, , whole]) => type !== 3 || !whole), []);
  assert.equal(await page.evaluate((t) => window.__compare(t, false), text), null);
  await page.close();
});

// Two lines of 200,000 letters (bold, blanks, references and some formulas
// in them) are a block each: drawn from their heads at first, each whole once
// the view comes near its head's end, and then both panes hold the fresh
// drawing; an edit meanwhile draws the new block from its head again.
test('a block of megabytes is drawn from its head, and whole once the view nears its end', async () => {
  const piece = (i) => `第${i}問 **太字** ${i % 50 === 0 ? `\\(x^{${i % 9}}\\)` : 'x'} &amp; [brank] 𠮟る `;
  const line = (from) => Array.from({ length: 6000 }, (_, i) => piece(from + i)).join('');
  const text = `# 見出し\n\n${line(0)}\n\n間の段落\n\n${line(6000)}\n\n終わりの段落\n`;
  const page = await openWithChecks('giant.md', text, 'viewer', false);
  const shown = () => page.evaluate(() => {
    const p = document.querySelector('#viewer > p');
    return { length: p.textContent.length, busy: document.getElementById('viewer').hasAttribute('aria-busy'),
      last: document.querySelector('#viewer > :last-child')?.textContent };
  });
  let v = await shown();
  const head = v.length;
  assert.ok(head < text.length / 3, `the head holds ${head} letters`);
  assert.equal(v.busy, true);
  assert.equal(v.last, '終わりの段落', 'the blocks after it are drawn');
  // the view goes down to the first head's end: that block is drawn whole
  const heads = () => page.evaluate(() => document.querySelectorAll('#viewer .drawing-rest-of-block').length);
  assert.equal(await heads(), 2);
  await page.evaluate(() => document.querySelector('#viewer .drawing-rest-of-block').scrollIntoView());
  await page.waitForFunction(() => document.querySelectorAll('#viewer .drawing-rest-of-block').length === 1);
  assert.ok((await shown()).length > 3 * head, 'the first block whole');
  assert.equal(await page.evaluate(() => document.getElementById('viewer').hasAttribute('aria-busy')), true);
  // an edit of the second block while it stands drawn from its head
  const edited = text.replace('第6000問', '第六千問');
  await page.evaluate((t) => {
    const e = document.getElementById('editor');
    e.value = t;
    e.dispatchEvent(new Event('input', { bubbles: true }));
  }, edited);
  await page.waitForFunction(() => document.querySelectorAll('#viewer > p')[2]?.textContent.startsWith('第六千問'));
  assert.equal(await heads(), 1, 'the new block drawn from its head');
  // and down to its head's end
  await page.evaluate(() => {
    const pane = document.getElementById('viewerMode');
    pane.scrollTop = pane.scrollHeight;
  });
  await panesDrawn(page);
  assert.equal(await heads(), 0);
  assert.equal(await page.evaluate((t) => window.__compare(t, true), edited), null);
  await page.close();
  assert.deepEqual(errors(), []);
});
