// The screen layout at the window's size and at the two breakpoints. Each
// case also leaves a screenshot in $VELNOR_BUILD/screenshots for a look by eye.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startHarness, openDocument } from './lib/harness.mjs';

let h;
const shots = join(process.env.VELNOR_BUILD ?? '.', 'screenshots');
before(async () => { h = await startHarness(); mkdirSync(shots, { recursive: true }); });
after(async () => { await h?.close(); });

const LONG = [
  '# 学習プリント',
  '',
  ...Array.from({ length: 60 }, (_, i) => `第${i + 1}問　次の式を計算しなさい。 \\( ${i + 1}x + ${i + 2} = 0 \\)\n`),
].join('\n');

const boxes = (page, ids) => page.evaluate((list) => Object.fromEntries(list.map((id) => {
  const el = document.getElementById(id) ?? document.querySelector(id);
  const r = el.getBoundingClientRect();
  return [id, { x: r.x, y: r.y, w: r.width, h: r.height, bottom: r.bottom, right: r.right }];
})), ids);

async function openWide(width, height) {
  const page = await openDocument(h, 'layout.md', LONG, { viewport: { width, height } });
  await page.click('#toggleControlsButton');
  await page.keyboard.press('Control+e');
  await page.keyboard.press('Control+f');
  return page;
}

test('1180 × 760: bars in rows, editor beside the preview, the page itself never scrolls', async () => {
  const page = await openWide(1180, 760);
  await page.screenshot({ path: join(shots, 'shell-1180x760-preview.png') });
  const b = await boxes(page, ['editor', 'previewPane', 'saveButton', 'newFileButton', 'viewerModeButton', 'editHelpModeButton', 'findInput', 'replaceInput']);
  assert.ok(b.previewPane.x >= b.editor.right - 1, 'preview to the right of the editor');
  assert.equal(Math.round(b.saveButton.y), Math.round(b.newFileButton.y), 'action buttons in one row');
  assert.ok(b.saveButton.right > 1100, 'actions at the right end');
  assert.equal(Math.round(b.viewerModeButton.y), Math.round(b.editHelpModeButton.y));
  assert.equal(Math.round(b.findInput.y), Math.round(b.replaceInput.y));
  const page1 = await page.evaluate(() => ({
    scroll: document.scrollingElement.scrollHeight <= innerHeight && document.scrollingElement.scrollWidth <= innerWidth,
    paneBottom: document.getElementById('previewPane').getBoundingClientRect().bottom,
    previewScrolls: document.getElementById('previewPane').scrollHeight > document.getElementById('previewPane').clientHeight,
    editorScrolls: document.getElementById('editor').scrollHeight > document.getElementById('editor').clientHeight,
  }));
  assert.deepEqual(page1, { scroll: true, paneBottom: 760, previewScrolls: true, editorScrolls: true });

  // viewer: the pane fills the rest of the window and scrolls inside
  await page.keyboard.press('Escape');
  await page.click('#toggleControlsButton');
  await page.keyboard.press('Control+e');
  await page.screenshot({ path: join(shots, 'shell-1180x760-viewer.png') });
  const v = await page.evaluate(() => {
    const pane = document.getElementById('viewerMode');
    const body = document.getElementById('viewer').getBoundingClientRect();
    return { bottom: pane.getBoundingClientRect().bottom, scrolls: pane.scrollHeight > pane.clientHeight, bodyWidth: body.width, bodyX: body.x };
  });
  assert.equal(v.bottom, 760);
  assert.equal(v.scrolls, true);
  assert.ok(v.bodyWidth <= 920 && Math.abs(v.bodyX - (1180 - v.bodyWidth) / 2) < 10, 'viewer content centred, at most 920px');

  // editor only: one column
  await page.keyboard.press('Control+Shift+E');
  const e = await boxes(page, ['editor']);
  assert.ok(e.editor.w > 1100);
  await page.keyboard.press('Control+p');
  await page.screenshot({ path: join(shots, 'shell-1180x760-print-dialog.png') });
  const p = await boxes(page, ['printA4Button', 'printMobileButton']);
  assert.equal(Math.round(p.printA4Button.y), Math.round(p.printMobileButton.y), 'three layout buttons side by side');
  await page.close();
});

// the window is never narrower than 900 px: stacking is for narrower browsers
test('880 wide: bars stack their items, the editor sits above the preview', async () => {
  const page = await openWide(880, 760);
  await page.screenshot({ path: join(shots, 'shell-880x760-controls.png') });
  const b = await boxes(page, ['findInput', 'replaceInput', 'folderInput', 'folderButton', 'compactFileName', 'toggleControlsButton', 'encodingSelect', 'newlineSelect']);
  assert.ok(b.replaceInput.y > b.findInput.y, 'search fields stacked');
  assert.ok(b.newlineSelect.y > b.encodingSelect.y, 'status bar stacked');
  assert.ok(b.folderButton.y > b.folderInput.y, 'folder row stacked');
  assert.ok(b.findInput.w > 780 && b.folderInput.w > 700, 'fields take the full width');
  assert.ok(b.toggleControlsButton.y > b.compactFileName.y, 'compact status stacked');
  const border = await page.evaluate(() => {
    const s = getComputedStyle(document.querySelector('.editor-pane'));
    return [s.borderRightWidth, s.borderBottomWidth];
  });
  assert.deepEqual(border, ['0px', '1px']);
  // with the panel folded and the search row closed the panes fit below
  await page.keyboard.press('Escape');
  await page.click('#toggleControlsButton');
  await page.screenshot({ path: join(shots, 'shell-880x760-preview.png') });
  const p = await boxes(page, ['editor', 'previewPane']);
  assert.ok(p.previewPane.y >= p.editor.bottom, 'preview below the editor');
  assert.ok(p.previewPane.bottom <= 761 && p.previewPane.h > 150, JSON.stringify(p));
  await page.close();
});

test('560 wide: print layouts in one column, folder-search dialog nearly full-screen with one column', async () => {
  const page = await openWide(560, 760);
  await page.screenshot({ path: join(shots, 'shell-560x760-preview.png') });
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+p');
  await page.screenshot({ path: join(shots, 'shell-560x760-print-dialog.png') });
  const p = await boxes(page, ['printA4Button', 'printTwoColumnButton', 'printMobileButton']);
  assert.ok(p.printA4Button.bottom <= p.printTwoColumnButton.y && p.printTwoColumnButton.bottom <= p.printMobileButton.y);
  await page.click('#cancelPrintButton');
  await page.keyboard.press('Control+Shift+F');
  await page.screenshot({ path: join(shots, 'shell-560x760-grep-dialog.png') });
  const g = await boxes(page, ['grepDialog', 'grepQueryInput', 'grepScopeSelect', 'runGrepButton']);
  assert.ok(Math.abs(g.grepDialog.w - (560 - 16)) <= 1 && Math.abs(g.grepDialog.h - (760 - 16)) <= 1, JSON.stringify(g.grepDialog));
  assert.ok(g.grepScopeSelect.y > g.grepQueryInput.y && g.runGrepButton.y > g.grepScopeSelect.y, 'controls in one column');
  await page.close();
});

test('a short or empty document still gets panes down to the bottom edge, whatever bars show', async () => {
  const page = await h.openPage({ hash: '#new', ready: () => document.getElementById('fileName').textContent === 'untitled.md' });
  const bottoms = async () => page.evaluate(() => ['editor', 'previewPane', 'viewerMode'].map((id) => {
    const el = document.getElementById(id);
    return el.getClientRects().length ? Math.round(el.getBoundingClientRect().bottom) : null;
  }));
  assert.deepEqual(await bottoms(), [760, 760, null]);
  await page.keyboard.press('Control+f');
  await page.click('#toggleControlsButton');
  assert.deepEqual(await bottoms(), [760, 760, null]);
  await page.keyboard.press('Control+e'); // preview → viewer
  assert.deepEqual(await bottoms(), [null, null, 760]);
  await page.click('#toggleControlsButton');
  await page.keyboard.press('Escape');
  assert.deepEqual(await bottoms(), [null, null, 760]);
  await page.close();
});
