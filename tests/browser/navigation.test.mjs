// Double-click navigation between viewer and editor, and the wheel over the
// right-hand panes scrolling the editor along.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, openDocument } from './lib/harness.mjs';
import { shellView, editorState, settle } from './lib/shell-view.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const DOC = [
  '# Title', //                 0
  '', //                        1
  'First paragraph.', //        2
  '', //                        3
  '| h1 | h2 |', //             4
  '|---|---|', //               5
  '| c1 | c2 |', //             6
  '| d1 | d2 |', //             7
  '', //                        8
  'Formula \\( x^2 \\) inside.', // 9
];
const NEAR = 'ビューアで選んだ付近を編集画面で開きました。';
// caret offsets in the editor's LF text
const lineStart = (line) => DOC.slice(0, line).join('\n').length + (line > 0 ? 1 : 0);

const TARGETS = [
  ['heading', '#viewer h1', 0],
  ['paragraph', '#viewer p', 2],
  ['header cell', '#viewer thead th', 4],
  ['body cell of the second row', '#viewer tbody tr:nth-child(2) td', 7],
  ['formula inside a paragraph', '#viewer .katex', 9],
];

for (const [newline, label] of [['\n', 'LF'], ['\r\n', 'CRLF'], ['\r', 'lone CR'], [null, 'mixed']]) {
  test(`double-click in the viewer opens the editor at the block's line (${label})`, async () => {
    const text = newline === null
      ? DOC.map((l, i) => l + ['\r\n', '\n', '\r'][i % 3]).join('')
      : DOC.join(newline) + newline;
    for (const [what, selector, line] of TARGETS) {
      const page = await openDocument(h, 'nav.md', text);
      await page.dblclick(selector);
      await settle(page);
      const v = await shellView(page);
      const e = await editorState(page);
      assert.deepEqual([v.mode, v.focused, v.notice], ['preview', 'editor', NEAR], what);
      assert.deepEqual([e.start, e.end], [lineStart(line), lineStart(line)], what);
      await page.close();
    }
  });
}

test('double-clicks that do nothing: pane heading, space below the content, a plain-text document', async () => {
  const page = await openDocument(h, 'nav.md', DOC.join('\n'));
  const before = await shellView(page);
  await page.dblclick('#viewerMode > .pane-heading');
  // the viewer's own box below the last block
  const box = await page.locator('#viewer').boundingBox();
  await page.mouse.dblclick(box.x + 10, box.y + box.height - 5);
  await settle(page);
  assert.deepEqual(await shellView(page), before);
  await page.close();

  const txt = await openDocument(h, 'notes.txt', 'plain\n\ntext lines\n');
  const was = await shellView(txt);
  await txt.dblclick('#viewer pre');
  await settle(txt);
  assert.deepEqual(await shellView(txt), was);
  await txt.close();
});

test('double-click in the preview goes back to the viewer, though it also selected a word', async () => {
  const page = await openDocument(h, 'nav.md', DOC.join('\n'));
  await page.keyboard.press('Control+e');
  await page.dblclick('#preview p');
  const v = await shellView(page);
  assert.deepEqual([v.mode, v.notice], ['viewer', 'ビューア画面に戻りました。']);
  await page.close();
});

test('the editor scrolls so the paragraph before the line is at its top; a line past the end clamps', async () => {
  // blocks of three lines between blank lines: 0-2, 4-6, …
  const lines = [];
  for (let b = 0; b < 100; b += 1) lines.push(`b${b} one`, `b${b} two`, `b${b} three`, '');
  const page = await openDocument(h, 'long.md', lines.join('\n'));
  // line 204 starts block 51; the run of lines before it (block 50) starts at 200
  await page.dblclick('#viewer [data-source-line="204"]');
  await settle(page);
  const m = await page.evaluate(() => {
    const e = document.getElementById('editor');
    return { lh: parseFloat(getComputedStyle(e).lineHeight), ch: e.clientHeight, top: e.scrollTop, start: e.selectionStart, value: e.value };
  });
  assert.equal(m.start, m.value.indexOf('b51 one'));
  const visible = Math.max(1, Math.floor(m.ch / m.lh));
  assert.ok(visible < 400 - 200, 'not clamped in this case');
  // the line's place is measured in the editor's own layout: within half a line of 200 × the line height
  assert.ok(Math.abs(m.top - 200 * m.lh) <= m.lh / 2, JSON.stringify({ ...m, value: undefined }));
  await page.close();

  // a block line beyond the document (an attribute written by hand) clamps to the last line
  const end = await openDocument(h, 'end.md', 'a\n\nb\n\nlast');
  await end.evaluate(() => document.querySelector('#viewer p').setAttribute('data-source-line', '999'));
  await end.dblclick('#viewer p');
  await settle(end);
  const e = await editorState(end);
  assert.deepEqual([e.start, e.scrollTop], ['a\n\nb\n\n'.length, 0]); // fits: never scrolled
  await end.close();
});

test('the wheel over the preview moves the editor in proportion', async () => {
  const lines = Array.from({ length: 200 }, (_, i) => `paragraph ${i}\n`);
  const page = await openDocument(h, 'wheel.md', lines.join('\n'));
  await page.keyboard.press('Control+e');
  const pane = await page.locator('#previewPane').boundingBox();
  await page.mouse.move(pane.x + pane.width / 2, pane.y + pane.height / 2);
  await page.mouse.wheel(0, 1500);
  await page.waitForFunction(() => document.getElementById('previewPane').scrollTop > 0);
  await settle(page);
  const r = await page.evaluate(() => {
    const p = document.getElementById('previewPane');
    const e = document.getElementById('editor');
    return { p: p.scrollTop / (p.scrollHeight - p.clientHeight), e: e.scrollTop / (e.scrollHeight - e.clientHeight), top: e.scrollTop };
  });
  assert.ok(r.top > 0);
  assert.ok(Math.abs(r.p - r.e) < 0.01, JSON.stringify(r));
  await page.close();
});

test('a preview that cannot scroll moves the editor by the raw delta; the hint pane scrolls it too', async () => {
  // blank lines fill the editor but render to nothing
  const page = await openDocument(h, 'blank.md', `top\n${'\n'.repeat(300)}bottom\n`);
  await page.keyboard.press('Control+e');
  const pane = await page.locator('#previewPane').boundingBox();
  await page.mouse.move(pane.x + pane.width / 2, pane.y + pane.height / 2);
  assert.equal(await page.evaluate(() => { const p = document.getElementById('previewPane'); return p.scrollHeight - p.clientHeight; }), 0);
  await page.mouse.wheel(0, 120);
  await page.waitForFunction(() => document.getElementById('editor').scrollTop > 0);
  assert.equal((await editorState(page)).scrollTop, 120);
  await page.close();

  const help = await openDocument(h, 'help.md', Array.from({ length: 300 }, (_, i) => `row ${i}`).join('\n'));
  await help.keyboard.press('Control+Shift+H');
  const hints = await help.locator('#helpPane').boundingBox();
  await help.mouse.move(hints.x + hints.width / 2, hints.y + hints.height / 2);
  await help.mouse.wheel(0, 300);
  await help.waitForFunction(() => document.getElementById('editor').scrollTop > 0);
  await help.close();
});
