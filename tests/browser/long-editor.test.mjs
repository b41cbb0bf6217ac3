// A long document in the editor: the field holds a stretch of it, refilled as
// the view moves, and every key still edits the whole text in its place.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, openDocument } from './lib/harness.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const LINES = Array.from({ length: 5000 }, (_, i) => `${i} 行目の本文 ${'あいう'.repeat(i % 7)}`);
const TEXT = LINES.join('\n');

// what scrolls the editor: the box around the field while it holds a stretch
const VIEW = `(() => { const e = document.getElementById('editor');
  return e.parentElement.classList.contains('windowed') ? e.parentElement : e; })()`;
const editor = (page) => page.evaluate((view) => {
  const e = document.getElementById('editor');
  const v = eval(view);
  return { text: e.documentText, selection: e.documentSelection, field: e.value.length, top: v.scrollTop, height: v.scrollHeight };
}, VIEW);
const frames = (page, n = 3) => page.evaluate((k) => new Promise((r) => {
  const step = (i) => (i === 0 ? r() : requestAnimationFrame(() => step(i - 1)));
  step(k);
}), n);
async function scrollTo(page, share) {
  await page.evaluate(([s, view]) => {
    const v = eval(view);
    v.scrollTop = s * (v.scrollHeight - v.clientHeight);
  }, [share, VIEW]);
  await frames(page);
}

test('the field holds a stretch of a long text, and the scroll height stands for all of it', async () => {
  const page = await openDocument(h, 'long.md', TEXT);
  await page.keyboard.press('Control+e');
  const v = await editor(page);
  assert.equal(v.text, TEXT);
  assert.ok(v.field < TEXT.length / 5, `the field holds ${v.field} of ${TEXT.length}`);
  const lineHeight = await page.evaluate(() => parseFloat(getComputedStyle(document.getElementById('editor')).lineHeight));
  assert.ok(v.height > 0.9 * LINES.length * lineHeight, `scroll height ${v.height} for ${LINES.length} lines`);
  await page.close();
});

test('typing after the view moved far edits the text where the caret is, and each undo step comes back across refills', async () => {
  const page = await openDocument(h, 'long.md', TEXT);
  await page.keyboard.press('Control+e');
  // typed at the top
  await page.evaluate(() => document.getElementById('editor').focus());
  await page.keyboard.type('A');
  // the middle of the text: the stretch there is clicked into and typed at
  await scrollTo(page, 0.5);
  const box = await page.evaluate((view) => eval(view).getBoundingClientRect().toJSON(), VIEW);
  await page.mouse.click(box.x + 60, box.y + box.height / 2);
  await frames(page);
  const clicked = await editor(page);
  const line = clicked.text.slice(0, clicked.selection[0]).split('\n').length - 1;
  assert.ok(line > 2000 && line < 3000, `the click lands on line ${line}`);
  await page.keyboard.type('B');
  let v = await editor(page);
  const expected = `A${TEXT.slice(0, clicked.selection[0] - 1)}B${TEXT.slice(clicked.selection[0] - 1)}`;
  assert.equal(v.text, expected);
  // to the end and typed there, then every step taken back
  await page.keyboard.press('Control+End');
  await frames(page);
  await page.keyboard.type('C');
  v = await editor(page);
  assert.equal(v.text, `${expected}C`);
  assert.deepEqual(v.selection, [v.text.length, v.text.length]);
  for (const back of [expected, `A${TEXT}`, TEXT]) {
    await page.keyboard.press('Control+z');
    await frames(page, 1);
    assert.equal((await editor(page)).text, back);
  }
  await page.keyboard.press('Control+y');
  assert.equal((await editor(page)).text, `A${TEXT}`);
  await page.close();
});

test('a caret left behind when the view moved far stays where it was, and the next key types there', async () => {
  const page = await openDocument(h, 'long.md', TEXT);
  await page.keyboard.press('Control+e');
  await page.evaluate(() => document.getElementById('editor').focus());
  await page.keyboard.type('A');
  await scrollTo(page, 0.6);
  const far = await editor(page);
  assert.ok(far.top > 0.5 * far.height, 'the view is far down');
  assert.deepEqual(far.selection, [1, 1], 'the caret stays after the letter');
  await page.keyboard.type('Q');
  const v = await editor(page);
  assert.equal(v.text, `AQ${TEXT}`);
  assert.deepEqual(v.selection, [2, 2]);
  assert.ok(v.top < 0.1 * v.height, `the view came back to the caret: ${v.top} of ${v.height}`);
  await page.close();
});

test('select-all, Ctrl+Home and Ctrl+End reach the whole text, not the stretch in the field', async () => {
  const page = await openDocument(h, 'long.md', TEXT);
  await page.keyboard.press('Control+e');
  await page.evaluate(() => document.getElementById('editor').focus());
  await scrollTo(page, 0.4);
  await page.keyboard.press('Control+Home');
  assert.deepEqual((await editor(page)).selection, [0, 0]);
  await page.keyboard.press('Control+End');
  assert.deepEqual((await editor(page)).selection, [TEXT.length, TEXT.length]);
  await page.keyboard.press('Control+a');
  assert.deepEqual((await editor(page)).selection, [0, TEXT.length]);
  await page.keyboard.type('x');
  assert.equal((await editor(page)).text, 'x');
  await page.keyboard.press('Control+z');
  assert.equal((await editor(page)).text, TEXT);
  await page.close();
});
