// Find and replace in Chromium, one table of cases. Each case opens a
// document, runs its steps and checks the editor's text and selection, the
// notice, the view mode and the focus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, openDocument, hostCalls } from './lib/harness.mjs';
import { shellView, editorState } from './lib/shell-view.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

// steps run in the page through these small verbs
const select = (page, start, end = start) => page.evaluate(([s, e]) => {
  const ed = document.getElementById('editor');
  ed.focus();
  ed.setSelectionRange(s, e);
}, [start, end]);
const fill = async (page, query, replacement) => {
  await page.evaluate(([q, r]) => {
    document.getElementById('findInput').value = q;
    if (r !== undefined) document.getElementById('replaceInput').value = r;
  }, [query, replacement]);
};
const click = (page, id) => page.evaluate((i) => document.getElementById(i).click(), id);
const findNext = (page) => click(page, 'findNextButton');
const replaceOne = (page) => click(page, 'replaceButton');
const replaceEvery = (page) => click(page, 'replaceAllButton');

const CASES = [
  {
    name: 'Ctrl+F takes the selected word; the first find starts at the selection end',
    text: 'cat dog cat dog cat',
    async steps(page) {
      await page.keyboard.press('Control+e');
      await select(page, 8, 11);
      await page.keyboard.press('Control+f');
      assert.equal(await page.inputValue('#findInput'), 'cat');
      await findNext(page);
    },
    expect: { selection: [16, 19], notice: '見つかりました: cat', mode: 'preview' },
  },
  {
    name: 'one wrap to the top when nothing follows the start',
    text: 'ab xx ab yy',
    async steps(page) { await page.keyboard.press('Control+e'); await select(page, 9); await fill(page, 'ab'); await findNext(page); },
    expect: { selection: [0, 2], notice: '見つかりました: ab' },
  },
  {
    name: 'the only occurrence, selected, is found again through the wrap',
    text: 'only one needle here',
    async steps(page) {
      await page.keyboard.press('Control+e');
      await select(page, 9, 15);
      await page.keyboard.press('Control+f');
      await findNext(page);
    },
    expect: { selection: [9, 15], notice: '見つかりました: needle' },
  },
  {
    name: 'no occurrence from start 0: message after one pass, selection kept, find field focused',
    text: 'abc abc',
    async steps(page) { await page.keyboard.press('Control+f'); await select(page, 0); await fill(page, 'zz'); await findNext(page); },
    expect: { selection: [0, 0], notice: '検索語が見つかりません: zz', focused: 'findInput' },
  },
  {
    name: 'an occurrence straddling the start is found only by the wrap',
    text: 'xaay aa',
    async steps(page) {
      await page.keyboard.press('Control+e');
      await select(page, 2);
      await fill(page, 'aa');
      await findNext(page);
      assert.deepEqual(await editorState(page).then((e) => [e.start, e.end]), [5, 7]);
      await findNext(page);
    },
    expect: { selection: [1, 3] },
  },
  {
    name: 'overlapping occurrences: after "aa" at 0 the next find of "aaa" wraps back to 0',
    text: 'aaa',
    async steps(page) { await fill(page, 'aa'); await findNext(page); await findNext(page); },
    expect: { selection: [0, 2], notice: '見つかりました: aa' },
  },
  {
    name: 'a click earlier does not pull the start back; typing sets it to the caret',
    text: 'q1 q2 q3 q4',
    async steps(page) {
      await fill(page, 'q');
      await findNext(page); // [0, 1]
      await findNext(page); // [3, 4]
      await select(page, 0); // a click: no input event
      await findNext(page); // from 4 on
      assert.deepEqual((await editorState(page)).start, 6);
      await select(page, 0);
      await page.keyboard.type('z'); // "zq1 q2 …", start = caret 1
      await findNext(page);
    },
    expect: { text: 'zq1 q2 q3 q4', selection: [1, 2] },
  },
  {
    name: 'a multi-line selection becomes a query without its line break and finds nothing',
    text: 'ab\ncd',
    async steps(page) {
      await page.keyboard.press('Control+e');
      await select(page, 1, 4);
      await page.keyboard.press('Control+f');
      assert.equal(await page.inputValue('#findInput'), 'bc');
      await findNext(page);
    },
    expect: { notice: '検索語が見つかりません: bc', selection: [1, 4] },
  },
  {
    name: 'replace: the first press finds, the second replaces and selects the new text, then it moves on',
    text: 'cat dog cat',
    async steps(page) {
      await fill(page, 'cat', 'CAT');
      await replaceOne(page);
      assert.deepEqual(await editorState(page).then((e) => [e.value, e.start, e.end]), ['cat dog cat', 0, 3]);
      await replaceOne(page);
      assert.deepEqual(await editorState(page).then((e) => [e.value, e.start, e.end]), ['CAT dog cat', 0, 3]);
      assert.equal((await shellView(page)).notice, '1件置換しました。');
      await replaceOne(page); // "CAT" is not the query: finds the next one
    },
    expect: { text: 'CAT dog cat', selection: [8, 11], notice: '見つかりました: cat', dirty: '未保存' },
  },
  {
    name: 'replace with an empty replacement deletes the match',
    text: 'a-b',
    async steps(page) { await fill(page, '-', ''); await replaceOne(page); await replaceOne(page); },
    expect: { text: 'ab', selection: [1, 1], notice: '1件置換しました。' },
  },
  {
    name: 'replace-all counts "aa" in "aaa" once',
    text: 'aaa',
    async steps(page) { await fill(page, 'aa', 'b'); await replaceEvery(page); },
    expect: { text: 'ba', notice: '1件置換しました。', mode: 'preview', focused: 'editor' },
  },
  {
    name: 'replace-all does not search the inserted text again',
    text: 'a b a',
    async steps(page) { await fill(page, 'a', 'aa'); await replaceEvery(page); },
    expect: { text: 'aa b aa', notice: '2件置換しました。' },
  },
  {
    name: 'replace-all with an empty replacement; caret at the end, next find wraps to the top',
    text: 'x-y-z-',
    async steps(page) {
      await fill(page, '-', '');
      await replaceEvery(page);
      const e = await editorState(page);
      assert.deepEqual([e.value, e.start, e.end], ['xyz', 3, 3]);
      assert.equal((await shellView(page)).notice, '3件置換しました。');
      await fill(page, 'y');
      await findNext(page);
    },
    expect: { text: 'xyz', selection: [1, 2] },
  },
  {
    name: 'replace-all of a missing query reports it and leaves the mode alone',
    text: 'abc',
    async steps(page) { await fill(page, 'zzz', 'q'); await replaceEvery(page); },
    expect: { text: 'abc', notice: '検索語が見つかりません: zzz', mode: 'viewer' },
  },
  {
    name: 'an empty query never searches: it opens the search row with the find field focused',
    text: 'abc',
    async steps(page) { await fill(page, '', 'q'); await replaceEvery(page); },
    expect: { text: 'abc', mode: 'preview', focused: 'findInput', searchRow: true, notice: null },
  },
];

for (const c of CASES) {
  test(c.name, async () => {
    const page = await openDocument(h, 'find.md', c.text);
    const notice = (await shellView(page)).notice;
    await c.steps(page);
    const v = await shellView(page);
    const e = await editorState(page);
    const x = c.expect;
    if (x.text !== undefined) assert.equal(e.value, x.text);
    if (x.selection) assert.deepEqual([e.start, e.end], x.selection);
    if (x.notice !== undefined) assert.equal(v.notice, x.notice ?? notice);
    if (x.mode) assert.equal(v.mode, x.mode);
    if (x.focused) assert.equal(v.focused, x.focused);
    if (x.searchRow !== undefined) assert.equal(v.searchRow, x.searchRow);
    if (x.dirty) assert.equal(await page.textContent('#dirtyState'), x.dirty);
    // the preview shows what the editor holds
    if (x.text !== undefined) {
      assert.equal((await page.textContent('#preview')).replace(/\s+/g, ''), x.text.replace(/\s+/g, ''));
    }
    await page.close();
  });
}

test('the found line lands in the middle of the editor, wrapped lines above it counted', async () => {
  // every third line wraps in the editor: counting logical lines would put the match far off
  const long = '長い行です。'.repeat(30);
  const lines = Array.from({ length: 400 }, (_, i) => (i === 150 ? 'target here' : i % 3 === 0 ? long : `filler ${i}`));
  const page = await openDocument(h, 'scroll.md', lines.join('\n'));
  await page.keyboard.press('Control+e');
  await fill(page, 'target');
  await findNext(page);
  const r = await page.evaluate(() => {
    const e = document.getElementById('editor');
    // where the line starts, read off a text field laid out like the editor
    // holding only the text before the match's line and one more character
    const probe = e.cloneNode();
    probe.style.cssText = `position:absolute;left:0;top:0;height:0;overflow:hidden;width:${e.clientWidth}px`;
    e.parentElement.appendChild(probe);
    const padBottom = parseFloat(getComputedStyle(e).paddingBottom);
    probe.value = 'X';
    const pitch = probe.scrollHeight - parseFloat(getComputedStyle(e).paddingTop) - padBottom;
    probe.value = `${e.value.slice(0, e.value.lastIndexOf('\n', e.selectionStart) + 1)}X`;
    const lineTop = probe.scrollHeight - padBottom - pitch;
    probe.remove();
    return { offCentre: lineTop + pitch / 2 - e.scrollTop - e.clientHeight / 2, pitch, start: e.selectionStart, scrollTop: e.scrollTop };
  });
  assert.equal(r.start, lines.slice(0, 150).join('\n').length + 1);
  assert.ok(Math.abs(r.offCentre) <= r.pitch / 2, JSON.stringify(r));
  await page.close();
});

test('replace-all in a CRLF document: the editor shows LF, the save writes CR LF to the same path', async () => {
  const host = { write_file_to_path: null };
  const page = await openDocument(h, 'crlf.md', 'one\r\ntwo\r\n', { extra: host });
  await fill(page, 'two', 'TWO');
  await replaceEvery(page);
  assert.equal(await page.inputValue('#editor'), 'one\nTWO\n');
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.__velnorFake.calls.some((c) => c.name === 'write_file_to_path'));
  const write = (await hostCalls(page)).find((c) => c.name === 'write_file_to_path');
  assert.equal(write.args.path, '/docs/crlf.md');
  assert.equal(Buffer.from(write.args.bytes).toString('utf8'), 'one\r\nTWO\r\n');
  await page.close();
});

test('Enter in the find field keeps the focus there and marks the match; the mark goes when the editor is used', async () => {
  const page = await openDocument(h, 'mark.md', Array.from({ length: 100 }, (_, i) => `line ${i} word`).join('\n'));
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const mark = () => page.evaluate(() => {
    const m = document.querySelector('.editor-match');
    const box = m && !m.hidden ? m.querySelector('.editor-match-box') : null;
    return box ? Math.round(box.getBoundingClientRect().top - document.getElementById('editor').getBoundingClientRect().top) : null;
  });
  await page.keyboard.press('Control+f');
  await page.fill('#findInput', 'word');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  const e = await editorState(page);
  assert.deepEqual([e.value.slice(e.start, e.end), (await shellView(page)).focused], ['word', 'findInput']);
  assert.equal(e.value.slice(0, e.start).split('\n').length, 2, 'the second Enter found the second line');
  const top = await mark();
  assert.notEqual(top, null);
  // a taller editor (the panel folds away) keeps the mark on its line; a wider one drops it
  await page.click('#toggleControlsButton');
  await frame();
  assert.equal(await mark(), top);
  await page.keyboard.press('Control+Shift+E');
  await frame();
  assert.equal(await mark(), null);
  await page.keyboard.press('Control+e');
  // the panel's button took the focus; back in the find field, F3 marks again
  await page.focus('#findInput');
  await page.keyboard.press('F3');
  assert.notEqual(await mark(), null, 'F3 in the find field marks again');
  await page.focus('#editor');
  assert.equal(await mark(), null, 'the focused editor shows its own selection');
  await page.close();
});
