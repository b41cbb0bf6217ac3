// Page start-up in both modes, the start-up modes, the start-up file, and the
// two operations that open another window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startHarness, stagedWebDir, hostCalls } from './lib/harness.mjs';
import { shown, viewMode, typeIntoEditor, waitForNotice, pressShortcut, settle, callsOf } from './lib/page-actions.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const SAMPLE = [
  '# はじめてのMarkdown', '', 'これは **Markdown** のサンプルです。', '', '## よく使う書き方', '',
  '- 箇条書き', '- **太字**', '- `コード`', '', '| 項目 | 内容 |', '|---|---|',
  '| 文字コード | Shift-JIS / UTF-8 |', '| 改行コード | CRLF / LF |', '', '## 数式の例', '',
  '文中の数式は \\( a^2+b^2=c^2 \\) のように書けます。', '', '\\[', 'x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}', '\\]',
].join('\n') + '\n';

const manualText = () => readFileSync(join(stagedWebDir(), 'manual.md'), 'utf8').replace(/^\uFEFF/, '');
function majorityNewline(text) {
  const crlf = (text.match(/\r\n/g) ?? []).length;
  const lf = (text.match(/\n/g) ?? []).length - crlf;
  const cr = (text.match(/\r/g) ?? []).length - crlf;
  if (crlf > 0 && crlf >= lf && crlf >= cr) return 'CRLF';
  if (lf > 0 && lf >= cr) return 'LF';
  return cr > 0 ? 'CR' : 'LF';
}

const isName = (name) => [(n) => document.getElementById('fileName')?.textContent === n, name];
const openAt = (hash, name, host) => h.openPage({ hash, host, ready: null }).then(async (page) => {
  await page.waitForFunction(...isName(name));
  return page;
});
const documentShown = async (page) => ({
  name: await shown.fileName(page),
  encoding: await shown.encoding(page),
  newline: await shown.newline(page),
  dirty: await shown.dirty(page),
  mode: await viewMode(page),
});

test('without a fragment the page shows the clean sample in viewer mode', async () => {
  const page = await h.openPage();
  assert.deepEqual(await documentShown(page), { name: 'sample.md', encoding: 'Shift-JIS', newline: 'CRLF', dirty: '保存済み', mode: 'viewer' });
  assert.equal(await shown.notice(page), 'サンプル文書を表示しています。');
  assert.equal(await shown.editor(page), SAMPLE);
  assert.equal(await page.evaluate(() => document.querySelector('#viewer h1')?.textContent), 'はじめてのMarkdown');
  await page.close();
});

test('"#new" gives the blank document in edit-and-preview mode with the editor focused', async () => {
  const page = await openAt('#new', 'untitled.md');
  await page.waitForFunction(() => document.activeElement?.id === 'editor');
  assert.deepEqual(await documentShown(page), { name: 'untitled.md', encoding: 'Shift-JIS', newline: 'CRLF', dirty: '保存済み', mode: 'preview' });
  assert.equal(await shown.editor(page), '');
  assert.equal(await shown.notice(page), '新しいMarkdown文書を作りました。');
  await page.close();
});

test('fragments that differ in case or carry more give the sample', async () => {
  for (const hash of ['#NEW', '#new2', '#Manual', '#manual/']) {
    const page = await h.openPage({ hash });
    await settle(page);
    assert.equal(await shown.fileName(page), 'sample.md', hash);
    assert.equal(await shown.notice(page), 'サンプル文書を表示しています。', hash);
    await page.close();
  }
});

test('"#manual" shows the manual as UTF-8 with its majority line end, in viewer mode', async () => {
  const page = await openAt('#manual', 'manual.md');
  const text = manualText();
  assert.deepEqual(await documentShown(page), { name: 'manual.md', encoding: 'UTF-8', newline: majorityNewline(text), dirty: '保存済み', mode: 'viewer' });
  assert.equal(await shown.notice(page), 'マニュアルを開きました。');
  assert.equal(await shown.editor(page), text.replace(/\r\n?/g, '\n'));
  await page.close();
});

test('a manual that cannot be fetched leaves the sample with the failure notice', async () => {
  await h.context.route('**/manual.md', (route) => route.fulfill({ status: 404, body: 'gone' }));
  try {
    const page = await h.openPage({ hash: '#manual' });
    await waitForNotice(page, 'マニュアルを開けませんでした。インストール先の manual.md を確認してください。');
    assert.deepEqual(await documentShown(page), { name: 'sample.md', encoding: 'Shift-JIS', newline: 'CRLF', dirty: '保存済み', mode: 'viewer' });
    await page.close();
  } finally {
    await h.context.unroute('**/manual.md');
  }
});

test('browser mode: Ctrl+N and "?" open new windows at "#new" and "#manual"; the document stays', async () => {
  const page = await h.openPage();
  await typeIntoEditor(page, 'dirty work\n');
  const popup = h.context.waitForEvent('page', { timeout: 5000 });
  await pressShortcut(page, 'Control+n');
  const opened = await popup;
  assert.equal(new URL(opened.url()).pathname + new URL(opened.url()).hash, '/index.html#new');
  await opened.waitForFunction(...isName('untitled.md'));
  await opened.close();

  const manual = h.context.waitForEvent('page', { timeout: 5000 });
  await page.click('#toggleControlsButton');
  await page.click('#manualButton');
  const manualPage = await manual;
  assert.equal(new URL(manualPage.url()).hash, '#manual');
  await manualPage.close();
  assert.equal(await shown.editor(page), 'dirty work\n');
  assert.equal(await shown.dirty(page), '未保存');

  // a browser that blocks pop-ups
  await page.evaluate(() => { window.open = () => null; });
  await pressShortcut(page, 'Control+n');
  await waitForNotice(page, '新しい画面を開けませんでした。ポップアップの許可を確認してください。');
  await page.click('#manualButton');
  await waitForNotice(page, 'マニュアル画面を開けませんでした。ポップアップの許可を確認してください。');
  assert.equal(await shown.editor(page), 'dirty work\n');
  await page.close();
});

const SJIS_CRLF = [0x8e, 0xf6, 0x8b, 0xc6, 0x0d, 0x0a, 0x61, 0x0d, 0x0a, 0x62, 0x0a]; // 授業 CRLF a CRLF b LF

test('host mode "normal" opens the start-up file decoded, with its folder current and remembered', async () => {
  const path = '/home/t/授業/第1回.md';
  const page = await openAt('', '第1回.md', {
    get_startup_mode: 'normal',
    get_startup_file_path: path,
    read_file_from_path: { path, name: '第1回.md', folder: '/home/t/授業', bytes: SJIS_CRLF },
  });
  assert.deepEqual(await documentShown(page), { name: '第1回.md', encoding: 'Shift-JIS', newline: 'CRLF', dirty: '保存済み', mode: 'viewer' });
  assert.equal(await shown.notice(page), '第1回.md を開きました。文字コードと改行コードを自動判別しています。');
  assert.equal(await shown.editor(page), '授業\na\nb\n');
  assert.equal(await shown.folder(page), '/home/t/授業');
  assert.equal(await page.evaluate(() => localStorage.getItem('velnor:last-folder')), '/home/t/授業');
  assert.deepEqual((await hostCalls(page)).map((c) => [c.name, c.args]), [
    ['get_startup_mode', {}],
    ['get_startup_file_path', {}],
    ['read_file_from_path', { path }],
  ]);
  await page.evaluate(() => localStorage.clear());
  await page.close();
});

test('host mode: no start-up path keeps the sample; an unreadable one says why', async () => {
  const none = await h.openPage({ host: { get_startup_mode: 'normal', get_startup_file_path: '' } });
  await settle(none);
  assert.equal(await shown.fileName(none), 'sample.md');
  assert.equal(await shown.notice(none), 'サンプル文書を表示しています。');
  assert.deepEqual(await callsOf(none, 'read_file_from_path'), []);
  await none.close();

  const failing = await h.openPage({ host: { get_startup_mode: 'normal', get_startup_file_path: '/gone.md', read_file_from_path: { error: 'ファイルが見つかりません。' } } });
  await waitForNotice(failing, '関連付けで指定されたファイルを開けませんでした: ファイルが見つかりません。');
  assert.deepEqual(await documentShown(failing), { name: 'sample.md', encoding: 'Shift-JIS', newline: 'CRLF', dirty: '保存済み', mode: 'viewer' });
  await failing.close();
});

test('host mode: the host\'s mode wins over the fragment; "new" never asks for a start-up file; a refusal keeps the fragment', async () => {
  const blank = await openAt('#manual', 'untitled.md', { get_startup_mode: 'new', get_startup_file_path: '/x.md' });
  await settle(blank);
  assert.equal(await viewMode(blank), 'preview');
  assert.deepEqual((await hostCalls(blank)).map((c) => c.name), ['get_startup_mode']);
  await blank.close();

  const manual = await openAt('', 'manual.md', { get_startup_mode: 'manual', get_startup_file_path: '/x.md' });
  // the manual's pictures are asked for too; no start-up file is
  assert.deepEqual((await hostCalls(manual)).map((c) => c.name).filter((n) => n !== 'read_image_file'), ['get_startup_mode']);
  await manual.close();

  const refused = await openAt('#manual', 'manual.md', { get_startup_mode: { error: 'broken' } });
  await refused.close();

  const odd = await h.openPage({ host: { get_startup_mode: 'other', get_startup_file_path: null } });
  await settle(odd);
  assert.equal(await shown.fileName(odd), 'sample.md');
  assert.deepEqual((await hostCalls(odd)).map((c) => c.name), ['get_startup_mode', 'get_startup_file_path']);
  await odd.close();
});

test('host mode: new and manual windows are asked of the host; the document is untouched', async () => {
  const page = await h.openPage({ host: { get_startup_mode: 'normal', get_startup_file_path: null, open_new_window: null, open_manual_window: { error: '' } } });
  await typeIntoEditor(page, 'dirty\n');
  await pressShortcut(page, 'Control+n');
  await waitForNotice(page, '新しいMarkdown文書を別の画面で開きました。');
  await page.click('#toggleControlsButton');
  await page.click('#manualButton');
  await waitForNotice(page, 'マニュアル画面を開けませんでした: 理由不明');
  await page.evaluate(() => {
    window.__velnorFake.answers.open_new_window = { error: 'spawn failed (os error 2)' };
    window.__velnorFake.answers.open_manual_window = null;
  });
  await page.click('#newFileButton');
  await waitForNotice(page, '新しい画面を開けませんでした: spawn failed (os error 2)');
  await page.click('#manualButton');
  await waitForNotice(page, 'マニュアルを別の画面で開きました。');
  assert.deepEqual((await hostCalls(page)).filter((c) => c.name.startsWith('open_')).map((c) => [c.name, c.args]), [
    ['open_new_window', {}], ['open_manual_window', {}], ['open_new_window', {}], ['open_manual_window', {}],
  ]);
  assert.equal(await shown.editor(page), 'dirty\n');
  assert.equal(await shown.dirty(page), '未保存');
  assert.equal(h.context.pages().length, 1);
  await page.close();
});
