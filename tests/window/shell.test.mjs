// The page shell in the real window: a Japanese document opened from the
// command line, the viewer filling the window, Ctrl+E through real key
// events, and a screenshot of each view in $VELNOR_BUILD/screenshots.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import * as h from './lib/harness.mjs';

const DOC = [
  '# 二次方程式のプリント',
  '',
  'この **プリント** では、解の公式を使って二次方程式を解きます。',
  '',
  '- 問1 \\( x^2 - 5x + 6 = 0 \\) を解きなさい',
  '- 問2 判別式の意味を説明しなさい',
  '',
  '| 項目 | 内容 |',
  '|---|---|',
  '| 文字コード | Shift-JIS / UTF-8 |',
  '| 改行コード | CRLF / LF |',
  '',
  '\\[',
  'x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}',
  '\\]',
  '',
].join('\r\n');

const shots = path.join(h.BUILD, 'screenshots');
let x;
let profile;
let s;
after(async () => {
  await s?.stop();
  await x?.stop();
  await profile?.cleanup();
});

async function screenshot(name) {
  // a snapshot shows the last painted frame: let two more frames pass
  await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));');
  const png = await s.command('GET', '/screenshot');
  mkdirSync(shots, { recursive: true });
  writeFileSync(path.join(shots, name), Buffer.from(png, 'base64'));
}

// a key chord as WebDriver actions: the keys go down in order and up in reverse
function chord(...keys) {
  const down = keys.map((value) => ({ type: 'keyDown', value }));
  const up = keys.slice().reverse().map((value) => ({ type: 'keyUp', value }));
  return s.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
}
const CONTROL = '\uE009';

const view = () => s.execute(() => {
  const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
  return {
    name: document.getElementById('fileName').textContent,
    notice: document.getElementById('notice').textContent,
    viewer: shown('viewerMode'),
    edit: shown('editMode'),
    preview: shown('previewPane'),
    active: [...document.querySelectorAll('.mode-tabs .active')].map((b) => b.id),
    heading: document.querySelector('#viewer h1')?.textContent ?? null,
    formulas: document.querySelectorAll('#viewer .katex').length,
    cells: [...document.querySelectorAll('#viewer td')].map((c) => c.textContent),
    viewerBottom: Math.round(document.getElementById('viewerMode').getBoundingClientRect().bottom),
    size: [innerWidth, innerHeight],
    editor: document.getElementById('editor').value,
  };
});

test('a Japanese CRLF document from the command line, in the viewer and beside the editor', async () => {
  x = await h.startXvfb();
  profile = await h.makeProfile();
  const file = path.join(profile.root, 'プリント.md');
  writeFileSync(file, DOC);
  s = await h.openSession({ display: x.display, profile, args: [file] });
  await s.waitFor('return document.getElementById("fileName").textContent === "プリント.md"', 30000);

  let v = await view();
  assert.equal(v.notice, 'プリント.md を開きました。文字コードと改行コードを自動判別しています。');
  assert.deepEqual([v.viewer, v.edit, v.active], [true, false, ['viewerModeButton']]);
  assert.equal(v.heading, '二次方程式のプリント');
  assert.equal(v.formulas, 2);
  assert.deepEqual(v.cells, ['文字コード', 'Shift-JIS / UTF-8', '改行コード', 'CRLF / LF']);
  assert.equal(v.viewerBottom, v.size[1], 'the viewer fills the window to its bottom edge');
  // the editor holds the text with LF line ends
  assert.equal(v.editor, DOC.replaceAll('\r\n', '\n'));
  await screenshot('window-viewer.png');

  await chord(CONTROL, 'e');
  v = await view();
  assert.deepEqual([v.viewer, v.edit, v.preview, v.active], [false, true, true, ['editPreviewModeButton']]);
  await s.execute(() => document.getElementById('toggleControlsButton').click());
  await screenshot('window-preview.png');

  await chord(CONTROL, 'e');
  v = await view();
  assert.deepEqual([v.viewer, v.edit], [true, false]);
});
