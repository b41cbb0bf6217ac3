// Resolving rendered images: local files through read_image_file with the
// document's path and the current folder, remote and data sources directly,
// the failure mark, and browser mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './lib/harness.mjs';
import { typeIntoEditor, typeFolder, answer, clearCalls, callsOf } from './lib/page-actions.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

// a 2 × 3 pixel PNG
const PNG = [...Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAAC0lEQVR4nGNgwAIAABUAAapll8QAAAAASUVORK5CYII=', 'base64')];
const BASE = { get_startup_mode: 'normal', get_startup_file_path: null };

const images = (page, pane) => page.evaluate((p) => [...document.querySelectorAll(`#${p} img`)].map((i) => ({
  source: i.getAttribute('data-md-image-src'),
  alt: i.getAttribute('alt'),
  src: i.getAttribute('src'),
  width: i.naturalWidth,
})), pane);

const imagesSettled = (page, count) => page.waitForFunction((n) => {
  const all = [...document.querySelectorAll('#preview img, #viewer img')];
  return all.length === n && all.every((i) => (i.src && i.complete) || / \(画像を読み込めませんでした\)$/.test(i.alt));
}, count, { timeout: 5000 });

test('a document with a path asks for each local image with its path and folder; each pane asks once', async () => {
  const path = '/docs/授業/lesson.md';
  const markdown = '![写真](photo.png)\n![図](images/chart.png:200)\n';
  const page = await h.openPage({
    host: {
      get_startup_mode: 'normal',
      get_startup_file_path: path,
      read_file_from_path: { path, name: 'lesson.md', folder: '/docs/授業', bytes: [...Buffer.from(markdown)] },
      read_image_file: { mime: 'image/png', bytes: PNG },
    },
    ready: () => document.getElementById('fileName')?.textContent === 'lesson.md',
  });
  await imagesSettled(page, 4);
  const asked = (await callsOf(page, 'read_image_file')).map((c) => c.args);
  const photo = { documentPath: path, currentFolder: '/docs/授業', imagePath: 'photo.png' };
  const chart = { documentPath: path, currentFolder: '/docs/授業', imagePath: 'images/chart.png' };
  // the sample's render came first and has no images; preview, then viewer
  assert.deepEqual(asked, [photo, chart, photo, chart]);
  for (const pane of ['preview', 'viewer']) {
    const shownImages = await images(page, pane);
    assert.equal(shownImages.length, 2);
    for (const image of shownImages) {
      assert.ok(image.src.startsWith('data:image/png;base64,'), image.src);
      assert.equal(image.width, 2);
    }
    assert.equal(shownImages[0].alt, '写真');
  }
  assert.equal(await page.evaluate(() => document.querySelector('#viewer img').naturalHeight), 3);
  await page.evaluate(() => localStorage.clear());
  await page.close();
});

test('a document without a path sends an empty path and the current folder, or null without one', async () => {
  const page = await h.openPage({ host: { ...BASE, read_image_file: { mime: 'image/png', bytes: PNG } } });
  await page.evaluate(() => localStorage.clear());
  await typeFolder(page, ' /pictures ');
  await clearCalls(page);
  await typeIntoEditor(page, "![a&b](it's&ok.png)\n");
  await imagesSettled(page, 2);
  assert.deepEqual((await callsOf(page, 'read_image_file')).map((c) => c.args), [
    { documentPath: '', currentFolder: '/pictures', imagePath: "it's&ok.png" },
    { documentPath: '', currentFolder: '/pictures', imagePath: "it's&ok.png" },
  ]);
  assert.equal((await images(page, 'viewer'))[0].alt, 'a&b');

  await typeFolder(page, '');
  await clearCalls(page);
  await typeIntoEditor(page, '![x](x.png)\n');
  await imagesSettled(page, 2);
  assert.deepEqual((await callsOf(page, 'read_image_file'))[0].args, { documentPath: '', currentFolder: null, imagePath: 'x.png' });
  await page.close();
});

test('a local image the host cannot give shows its alt text, or its source, with the failure mark', async () => {
  const page = await h.openPage({ host: { ...BASE, read_image_file: { error: '画像ファイルが見つかりません。' } } });
  await typeIntoEditor(page, '![写真](missing.png) ![](none/empty.png)\n');
  await imagesSettled(page, 4);
  for (const pane of ['preview', 'viewer']) {
    assert.deepEqual((await images(page, pane)).map((i) => [i.alt, i.src]), [
      ['写真 (画像を読み込めませんでした)', null],
      ['none/empty.png (画像を読み込めませんでした)', null],
    ]);
  }
  // the host's own text is never shown
  assert.equal(await page.evaluate(() => document.body.textContent.includes('画像ファイルが見つかりません')), false);
  await page.close();
});

test('remote and data sources are shown directly, never asked of the host', async () => {
  const page = await h.openPage({ host: { ...BASE, read_image_file: { mime: 'image/png', bytes: PNG } } });
  const data = `data:image/png;base64,${Buffer.from(PNG).toString('base64')}`;
  const remote = `${h.origin}/velnor-logo.png`;
  const broken = `HTTP://127.0.0.1:9/nothing.png`;
  await clearCalls(page);
  await typeIntoEditor(page, `![r](${remote}) ![d](${data}:20) ![b](${broken})\n`);
  await page.waitForFunction(() => [...document.querySelectorAll('#viewer img')].every((i) => i.complete));
  const viewer = await images(page, 'viewer');
  assert.deepEqual(viewer.map((i) => i.src), [remote, data, broken]);
  assert.ok(viewer[0].width > 0);
  assert.equal(viewer[1].width, 2);
  // a remote picture that does not load is left to the web view
  assert.equal(viewer[2].alt, 'b');
  assert.deepEqual(await callsOf(page, 'read_image_file'), []);
  await page.close();
});

test('browser mode: a local source is resolved against the page address, with no failure mark', async () => {
  const page = await h.openPage();
  await typeIntoEditor(page, '![logo](velnor-logo.png) ![gone](missing/gone.png)\n');
  await page.waitForFunction(() => [...document.querySelectorAll('#viewer img')].every((i) => i.complete));
  const viewer = await images(page, 'viewer');
  assert.deepEqual(viewer.map((i) => [i.alt, i.src]), [['logo', 'velnor-logo.png'], ['gone', 'missing/gone.png']]);
  assert.ok(viewer[0].width > 0);
  assert.equal(viewer[1].width, 0);
  await page.close();
});

test('every render asks again: a picture changed on the host shows at the next render', async () => {
  const page = await h.openPage({ host: { ...BASE, read_image_file: { mime: 'image/png', bytes: PNG } } });
  await typeIntoEditor(page, '![p](p.png)\n');
  await imagesSettled(page, 2);
  await answer(page, 'read_image_file', { error: 'gone' });
  await typeIntoEditor(page, '![p](p.png)\n\n');
  await imagesSettled(page, 2);
  assert.equal((await images(page, 'viewer'))[0].alt, 'p (画像を読み込めませんでした)');
  assert.equal((await callsOf(page, 'read_image_file')).length, 4);
  assert.deepEqual(h.errors, []);
  await page.close();
});
