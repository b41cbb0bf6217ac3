// Resolving rendered images: local files through read_image_file with the
// document's path and the current folder, remote and data sources directly,
// the failure mark, and browser mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './lib/harness.mjs';
import { typeIntoEditor, typeFolder, answer, clearCalls, callsOf, answerQuestions } from './lib/page-actions.mjs';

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

test('a document with a path asks for each local image once, with its path and folder; one answer serves both panes', async () => {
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
  // the sample's render came first and has no images
  assert.deepEqual(asked, [photo, chart]);
  for (const pane of ['preview', 'viewer']) {
    const shownImages = await images(page, pane);
    assert.equal(shownImages.length, 2);
    for (const image of shownImages) {
      // one object URL of the bytes, whichever pane shows it
      assert.ok(image.src.startsWith('blob:'), image.src);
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

const readsOf = async (page) => (await callsOf(page, 'read_image_file')).map((c) => c.args.imagePath);
const sources = (page, pane) => page.evaluate((p) => [...document.querySelectorAll(`#${p} img`)]
  .map((i) => [i.getAttribute('data-md-image-src'), i.getAttribute('src') !== null, i.alt]), pane);

test('typing keeps every shown picture; a picture is read once per document however often it is used', async () => {
  const page = await h.openPage({ host: { ...BASE, read_image_file: { mime: 'image/png', bytes: PNG } } });
  await clearCalls(page);
  const doc = `# 写真\n${'![a](a.png) '.repeat(10)}\n\n本文\n\n![b](b.png)\n`;
  await typeIntoEditor(page, doc);
  await imagesSettled(page, 22);
  assert.deepEqual(await readsOf(page), ['a.png', 'b.png']);
  await page.evaluate(() => { window.__shownImages = [...document.querySelectorAll('#preview img, #viewer img')]; });

  // keystrokes in the text around them: the same img elements, no request
  for (const more of ['あ', 'あい', 'あいう\n- 項目']) await typeIntoEditor(page, doc.replace('本文', `本文${more}`));
  assert.equal(await page.evaluate(() => {
    const old = window.__shownImages;
    const now = [...document.querySelectorAll('#preview img, #viewer img')];
    return now.length === old.length && now.every((img, i) => img === old[i] && img.src.startsWith('blob:'));
  }), true);
  assert.deepEqual(await readsOf(page), ['a.png', 'b.png']);

  // editing one picture's source reads that one, once, for both panes
  await answer(page, 'read_image_file', { mime: 'image/gif', bytes: PNG });
  await typeIntoEditor(page, doc.replace('b.png', 'c.png'));
  await imagesSettled(page, 22);
  assert.deepEqual(await readsOf(page), ['a.png', 'b.png', 'c.png']);
  const gif = await page.evaluate(async () => {
    const [a, b] = [...document.querySelectorAll('img[data-md-image-src="c.png"]')];
    return [a.closest('#preview') !== null, b.closest('#viewer') !== null, a.src === b.src, (await (await fetch(a.src)).blob()).type];
  });
  assert.deepEqual(gif, [true, true, true, 'image/gif']);
  // a picture no longer in the document is not held: brought back, it is read again
  await typeIntoEditor(page, doc);
  await imagesSettled(page, 22);
  assert.deepEqual(await readsOf(page), ['a.png', 'b.png', 'c.png', 'b.png']);
  assert.deepEqual(h.errors, []);
  await page.close();
});

test('a failed picture is not asked again while typing; a new load and a new folder ask afresh', async () => {
  const path = '/docs/p.md';
  const markdown = '![p](p.png)\n\n本文\n';
  const page = await h.openPage({
    host: { ...BASE, read_image_file: { error: 'gone' }, open_file_dialog: { path, name: 'p.md', folder: '/docs', bytes: [...Buffer.from(markdown)] } },
  });
  await clearCalls(page);
  await typeIntoEditor(page, markdown);
  await imagesSettled(page, 2);
  await answer(page, 'read_image_file', { mime: 'image/png', bytes: PNG });
  await typeIntoEditor(page, `${markdown}追記\n`);
  assert.deepEqual(await readsOf(page), ['p.png']);
  assert.deepEqual(await sources(page, 'viewer'), [['p.png', false, 'p (画像を読み込めませんでした)']]);

  // opening a document reads its pictures anew
  // the typing is not kept
  answerQuestions(page, ['保存しない']);
  await page.evaluate(() => document.getElementById('openButton').click());
  await page.waitForFunction(() => document.getElementById('fileName').textContent === 'p.md');
  await imagesSettled(page, 2);
  assert.deepEqual(await readsOf(page), ['p.png', 'p.png']);
  for (const pane of ['preview', 'viewer']) assert.deepEqual(await sources(page, pane), [['p.png', true, 'p']]);

  // a changed current folder too, at the next redraw
  await typeFolder(page, '/elsewhere');
  await typeIntoEditor(page, `${markdown}追記\n`);
  await imagesSettled(page, 2);
  assert.deepEqual((await callsOf(page, 'read_image_file')).at(-1).args, { documentPath: path, currentFolder: '/elsewhere', imagePath: 'p.png' });
  assert.equal((await readsOf(page)).length, 3);
  assert.deepEqual(h.errors, []);
  await page.close();
});
