// The folder-search dialog: the host request in the program's window, and
// the page's own search over a picked folder in a plain browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHarness } from './lib/harness.mjs';
import { shown, viewMode, typeFolder, waitForNotice, pressShortcut, answer, callsOf } from './lib/page-actions.mjs';

let h;
let scratch;
before(async () => {
  h = await startHarness();
  scratch = mkdtempSync(join(tmpdir(), 'velnor-grep-'));
  makeFixture();
});
after(async () => {
  await h?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const LIMIT = 10 * 1024 * 1024;

function makeFolder(name, files) {
  const root = join(scratch, name);
  for (const [relative, content] of Object.entries(files)) {
    const file = join(root, relative);
    mkdirSync(join(file, '..'), { recursive: true });
    writeFileSync(file, content);
  }
  return root;
}

const utf16be = (text) => {
  const le = Buffer.from(text, 'utf16le');
  const be = Buffer.alloc(le.length);
  for (let i = 0; i < le.length; i += 2) { be[i] = le[i + 1]; be[i + 1] = le[i]; }
  return Buffer.concat([Buffer.from([0xfe, 0xff]), be]);
};
const padded = (head, size) => Buffer.concat([Buffer.from(head), Buffer.alloc(size - Buffer.byteLength(head), 0x61)]);

let folder;
const makeFixture = () => {
  folder = makeFolder('資料', {
    'a.md': 'alpha\nThe NEEDLE is here\n',
    'sjis.txt': Buffer.from([0x90, 0x6a, 0x20, 0x6e, 0x65, 0x65, 0x64, 0x6c, 0x65, 0x0d, 0x0a]), // 針 needle
    'be.txt': utf16be('x needle\n'),
    'le.txt': Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('le needle', 'utf16le')]),
    'nul.txt': 'needle\0',
    'control.txt': `needle${'a'.repeat(93)}\u0001`, // 100 code units, 1 control: 1 % is not below 1 %
    'control101.txt': `needle${'a'.repeat(94)}\u0001`,
    'spaces.txt': 'one two\n   \n',
    'markup.txt': '<b>needle</b> & more',
    'data.json': '{"needle": 1}',
    'exact.txt': padded('needle exact\n', LIMIT),
    'over.txt': padded('needle over\n', LIMIT + 1),
    'sub/deep.md': 'deep needle\n',
    'node_modules/dep.md': 'needle\n',
    'Target/t.md': 'needle\n',
    'target': 'needle\n',
  });
};

async function pickFolder(page, path) {
  await page.setInputFiles('#folderPicker', path);
  await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('現在のフォルダーを '));
}

async function search(page, query, { scope, custom, recursive } = {}) {
  if (!(await page.evaluate(() => document.getElementById('grepDialog').open))) await pressShortcut(page, 'Control+Shift+F');
  await page.evaluate(([q, s, c, r]) => {
    const byId = (id) => document.getElementById(id);
    byId('grepQueryInput').value = q;
    if (s !== undefined) {
      byId('grepScopeSelect').value = s;
      byId('grepScopeSelect').dispatchEvent(new Event('change'));
    }
    if (c !== undefined) byId('grepCustomInput').value = c;
    if (r !== undefined) byId('grepRecursiveInput').checked = r;
    byId('grepStatus').textContent = '';
  }, [query, scope, custom, recursive]);
  await page.click('#runGrepButton');
  await page.waitForFunction(() => {
    const status = document.getElementById('grepStatus').textContent;
    return status !== '' && status !== '検索しています...';
  }, null, { timeout: 20000 });
  return page.evaluate(() => ({
    status: document.getElementById('grepStatus').textContent,
    hits: [...document.querySelectorAll('#grepResults .grep-result')].map((b) => [
      b.querySelector('.grep-result-location').textContent, b.querySelector('.grep-result-snippet').textContent]),
    empty: document.querySelector('#grepResults .grep-empty')?.textContent ?? null,
  }));
}

test('browser mode: the in-page search decodes, filters and skips by its own rules', async () => {
  const page = await h.openPage();
  await pressShortcut(page, 'Control+Shift+F');
  assert.equal(await page.evaluate(() => document.getElementById('grepFolderLabel').textContent),
    'Web版では、先に「参照」で検索するフォルダーを選択してください。');
  assert.equal((await search(page, 'needle')).status, '先に「参照」で検索するフォルダーを選択してください。');
  await page.click('#closeGrepButton');

  await pickFolder(page, folder);
  const all = await search(page, 'needle', { scope: 'all-text' });
  const locations = all.hits.map(([location]) => location).sort();
  assert.deepEqual(locations, [
    '資料/a.md : 2行', '資料/be.txt : 1行', '資料/control101.txt : 1行', '資料/data.json : 1行',
    '資料/exact.txt : 1行', '資料/le.txt : 1行', '資料/markup.txt : 1行', '資料/sjis.txt : 1行', '資料/sub/deep.md : 1行',
  ]);
  assert.equal(all.status, '9件見つかりました。');
  const snippets = Object.fromEntries(all.hits);
  assert.equal(snippets['資料/sjis.txt : 1行'], '針 needle');
  assert.equal(snippets['資料/be.txt : 1行'], 'x needle');
  assert.equal(snippets['資料/markup.txt : 1行'], '<b>needle</b> & more');
  assert.equal(await page.evaluate(() => document.querySelector('#grepResults b')), null);

  const documents = await search(page, 'needle', { scope: 'documents', recursive: false });
  assert.deepEqual(documents.hits.map(([l]) => l).sort(), [
    '資料/a.md : 2行', '資料/be.txt : 1行', '資料/control101.txt : 1行', '資料/exact.txt : 1行',
    '資料/le.txt : 1行', '資料/markup.txt : 1行', '資料/sjis.txt : 1行',
  ]);

  const custom = await search(page, 'NEEDLE', { scope: 'custom', custom: 'JSON；, ;md', recursive: true });
  assert.deepEqual(custom.hits.map(([l]) => l).sort(), ['資料/a.md : 2行', '資料/sub/deep.md : 1行']);
  const noExtension = await search(page, 'x', { scope: 'custom', custom: ' ,;; ' });
  assert.equal(noExtension.status, 'カスタム拡張子を入力してください。例: .rst .conf');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'grepCustomInput');

  const space = await search(page, ' ', { scope: 'documents' });
  assert.ok(space.hits.some(([l, s]) => l === '資料/spaces.txt : 2行' && s === '（空行）'));
  const none = await search(page, '存在しない語');
  assert.deepEqual([none.status, none.empty, none.hits], ['該当なし', '「存在しない語」は見つかりませんでした。', []]);
  const empty = await search(page, '');
  assert.equal(empty.status, '検索する文字を入力してください。');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'grepQueryInput');
  await page.close();
});

test('browser mode: a picked folder named target finds nothing; opening a hit selects the match', async () => {
  const target = makeFolder('target', { 'a.md': 'needle\n' });
  const page = await h.openPage();
  await pickFolder(page, target);
  const result = await search(page, 'needle');
  assert.equal(result.status, '該当なし');
  await page.click('#closeGrepButton');

  await pickFolder(page, folder);
  await pressShortcut(page, 'Control+Shift+F');
  assert.equal(await page.evaluate(() => document.getElementById('grepFolderLabel').textContent), '検索フォルダー: 資料');
  const found = await search(page, 'needle', { scope: 'documents', recursive: true });
  const index = found.hits.findIndex(([l]) => l === '資料/a.md : 2行');
  await page.locator('#grepResults .grep-result').nth(index).click();
  await waitForNotice(page, '資料/a.md の 2行を開きました。');
  assert.equal(await page.evaluate(() => document.getElementById('grepDialog').open), false);
  assert.equal(await viewMode(page), 'preview');
  assert.equal(await shown.fileName(page), 'a.md');
  assert.deepEqual(await page.evaluate(() => {
    const e = document.getElementById('editor');
    return [document.activeElement === e, e.value.slice(e.selectionStart, e.selectionEnd)];
  }), [true, 'NEEDLE']);
  // the current folder is not changed by opening a hit
  assert.equal(await shown.folder(page), '資料');
  await page.close();
});

const BASE = { get_startup_mode: 'normal', get_startup_file_path: null };
const hit = (relativePath, line, column, snippet) => ({ path: `/srv/docs/${relativePath}`, relativePath, line, column, snippet });

test('host mode: the request carries its keys in order; missing input sends nothing', async () => {
  const page = await h.openPage({ host: { ...BASE, search_folder: [] } });
  await page.evaluate(() => localStorage.clear());
  await typeFolder(page, '');
  await pressShortcut(page, 'Control+Shift+F');
  assert.equal(await page.evaluate(() => document.getElementById('grepFolderLabel').textContent),
    '現在のフォルダーが未設定です。先に「参照」で選択してください。');
  assert.equal((await search(page, 'x')).status, '先に現在のフォルダーを「参照」で選択してください。');
  assert.equal((await search(page, '')).status, '検索する文字を入力してください。');
  assert.equal((await search(page, 'x', { scope: 'custom', custom: ';' })).status, 'カスタム拡張子を入力してください。例: .rst .conf');
  assert.deepEqual(await callsOf(page, 'search_folder'), []);
  await page.click('#closeGrepButton');

  await typeFolder(page, ' /srv/docs ');
  await pressShortcut(page, 'Control+Shift+F');
  assert.equal(await page.evaluate(() => document.getElementById('grepFolderLabel').textContent), '検索フォルダー: /srv/docs');
  const none = await search(page, ' 語 ', { scope: 'custom', custom: 'RST conf .rst ..bad', recursive: false });
  assert.equal(none.status, '該当なし');
  const calls = await callsOf(page, 'search_folder');
  assert.equal(calls.length, 1);
  assert.deepEqual(Object.keys(calls[0].args), ['folder', 'query', 'scope', 'customExtensions', 'recursive']);
  assert.deepEqual(calls[0].args, { folder: '/srv/docs', query: ' 語 ', scope: 'custom', customExtensions: ['.rst', '.conf'], recursive: false });
  // the custom list is sent for every scope
  await search(page, 'x', { scope: 'web' });
  assert.deepEqual((await callsOf(page, 'search_folder'))[1].args.customExtensions, ['.rst', '.conf']);

  await answer(page, 'search_folder', { error: '検索語が空です。' });
  assert.equal((await search(page, ' ')).status, '検索できませんでした: 検索語が空です。');
  await page.close();
});

test('host mode: hits are listed as text, the cap is named, and a hit opens with the match selected', async () => {
  const many = Array.from({ length: 1000 }, (_, i) => hit(`f${i}.md`, 1, 1, `line ${i}`));
  const page = await h.openPage({ host: { ...BASE, search_folder: many } });
  await typeFolder(page, '/srv/docs');
  const capped = await search(page, 'line');
  assert.equal(capped.status, '1000件見つかりました。（上限1000件）');
  assert.equal(capped.hits.length, 1000);

  await answer(page, 'search_folder', [hit('授業/第2回.md', 3, 4, '<img src=x onerror=alert(1)>'), hit('b.txt', 2, 4, 'ab needle')]);
  const two = await search(page, 'needle');
  assert.equal(two.status, '2件見つかりました。');
  assert.deepEqual(two.hits[0], ['授業/第2回.md : 3行', '<img src=x onerror=alert(1)>']);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#grepResults img').length), 0);

  // a file that cannot be read any more: the dialog stays, the document stays
  await answer(page, 'read_file_from_path', { error: 'ファイルが見つかりません。' });
  await page.locator('#grepResults .grep-result').nth(1).click();
  await page.waitForFunction(() => document.getElementById('grepStatus').textContent === 'ファイルを開けませんでした: ファイルが見つかりません。');
  assert.equal(await page.evaluate(() => document.getElementById('grepDialog').open), true);
  assert.equal(await shown.fileName(page), 'sample.md');

  await answer(page, 'read_file_from_path', { path: '/srv/docs/b.txt', name: 'b.txt', folder: '/srv/docs', bytes: [...Buffer.from('first\r\nab needle\r\n')] });
  await page.locator('#grepResults .grep-result').nth(1).click();
  await waitForNotice(page, 'b.txt の 2行を開きました。');
  assert.deepEqual((await callsOf(page, 'read_file_from_path')).map((c) => c.args), [{ path: '/srv/docs/b.txt' }, { path: '/srv/docs/b.txt' }]);
  assert.equal(await viewMode(page), 'preview');
  assert.deepEqual(await page.evaluate(() => {
    const e = document.getElementById('editor');
    return [e.selectionStart, e.value.slice(e.selectionStart, e.selectionEnd)];
  }), [9, 'needle']);
  assert.equal(await shown.folder(page), '/srv/docs');
  assert.equal(await shown.newline(page), 'CRLF');
  // the opened document has its path: saving writes there
  await answer(page, 'write_file_to_path', null);
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, 'b.txt を保存しました。');
  assert.equal((await callsOf(page, 'write_file_to_path'))[0].args.path, '/srv/docs/b.txt');
  assert.deepEqual(h.errors, []);
  await page.close();
});

test('the dialog keeps its fields between openings and shows the custom field only for "custom"', async () => {
  const page = await h.openPage();
  await pressShortcut(page, 'Control+Shift+F');
  const customHidden = () => page.evaluate(() => document.getElementById('grepCustomLabel').classList.contains('hidden'));
  assert.equal(await customHidden(), true);
  await page.selectOption('#grepScopeSelect', 'custom');
  assert.equal(await customHidden(), false);
  await page.fill('#grepQueryInput', '残る語');
  await page.click('#closeGrepButton');
  assert.equal(await page.evaluate(() => document.getElementById('grepDialog').open), false);
  await pressShortcut(page, 'Control+Shift+F');
  assert.deepEqual(await page.evaluate(() => {
    const q = document.getElementById('grepQueryInput');
    return [q.value, document.activeElement === q, q.selectionStart, q.selectionEnd, document.getElementById('grepScopeSelect').value];
  }), ['残る語', true, 0, 3, 'custom']);
  // Enter in the query field runs the search
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('grepStatus').textContent === 'カスタム拡張子を入力してください。例: .rst .conf');
  await page.close();
});
