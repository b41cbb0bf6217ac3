// Opening and saving in a plain browser: the file input, a drop, downloads
// with the exact bytes, the settings confirmation, the Shift_JIS loss
// question and the folder picker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHarness } from './lib/harness.mjs';
import {
  shown, viewMode, typeIntoEditor, chooseSetting, waitForNotice, answerConfirmations, pressShortcut, settle,
} from './lib/page-actions.mjs';

let h;
let scratch;
before(async () => {
  h = await startHarness();
  scratch = mkdtempSync(join(tmpdir(), 'velnor-files-'));
});
after(async () => {
  await h?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const OPENED = ' を開きました。文字コードと改行コードを自動判別しています。';
// "テスト" in Shift_JIS, CRLF line ends
const SJIS_CRLF = Buffer.from([0x83, 0x65, 0x83, 0x58, 0x83, 0x67, 0x0d, 0x0a, 0x61, 0x0d, 0x0a]);

async function pickFile(page, name, bytes) {
  await page.setInputFiles('#fileInput', { name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
  await waitForNotice(page, name + OPENED);
}

function countDownloads(page) {
  const seen = [];
  page.on('download', (d) => seen.push(d));
  return seen;
}

async function saveAndDownload(page) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), pressShortcut(page, 'Control+s')]);
  return { name: download.suggestedFilename(), bytes: [...readFileSync(await download.path())] };
}

async function dropFiles(page, files) {
  return page.evaluate((list) => {
    const data = new DataTransfer();
    for (const f of list) data.items.add(new File([new Uint8Array(f.bytes)], f.name));
    const over = new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true });
    document.body.dispatchEvent(over);
    const drop = new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true });
    document.body.dispatchEvent(drop);
    return { overPrevented: over.defaultPrevented, dropPrevented: drop.defaultPrevented };
  }, files.map((f) => ({ name: f.name, bytes: [...f.bytes] })));
}

test('the file input opens a Shift_JIS CRLF file without changing the view, and the same file again', async () => {
  const page = await h.openPage();
  await pressShortcut(page, 'Control+e'); // to edit-and-preview
  await pickFile(page, 'テスト.txt', SJIS_CRLF);
  assert.equal(await shown.fileName(page), 'テスト.txt');
  assert.equal(await shown.encoding(page), 'Shift-JIS');
  assert.equal(await shown.newline(page), 'CRLF');
  assert.equal(await shown.editor(page), 'テスト\na\n');
  assert.equal(await shown.dirty(page), '保存済み');
  assert.equal(await viewMode(page), 'preview');
  assert.equal(await page.evaluate(() => document.getElementById('fileInput').value), '');
  // a .txt document shows as one preformatted block
  assert.equal(await page.evaluate(() => document.querySelector('#viewer > pre')?.textContent), 'テスト\na\n');

  await page.evaluate(() => { document.getElementById('notice').textContent = ''; });
  await pickFile(page, 'テスト.txt', SJIS_CRLF);
  assert.equal(await shown.notice(page), 'テスト.txt' + OPENED);
  await page.close();
});

test('a drop opens the first dropped file in viewer mode; a drop without files changes nothing', async () => {
  const page = await h.openPage();
  await pressShortcut(page, 'Control+e');
  const outcome = await dropFiles(page, [
    { name: 'first.md', bytes: Buffer.from('# 見出し\n') },
    { name: 'second.md', bytes: Buffer.from('second\n') },
  ]);
  assert.deepEqual(outcome, { overPrevented: true, dropPrevented: true });
  await waitForNotice(page, 'first.md' + OPENED);
  assert.equal(await viewMode(page), 'viewer');
  assert.equal(await page.evaluate(() => document.querySelector('#viewer h1')?.textContent), '見出し');

  await page.evaluate(() => { document.getElementById('notice').textContent = 'before'; });
  const empty = await dropFiles(page, []);
  assert.equal(empty.dropPrevented, true);
  await settle(page);
  assert.equal(await shown.notice(page), 'before');
  assert.equal(await shown.fileName(page), 'first.md');
  await page.close();
});

test('a save downloads the exact bytes for each encoding and line end, asking only when a setting differs', async () => {
  const page = await h.openPage();
  const confirmations = answerConfirmations(page);
  // mixed line ends: CRLF wins the tie, the text keeps both until saved
  const file = Buffer.from('x\r\ny\nあ', 'utf8');
  const cases = [
    ['UTF-8', 'CRLF', [0x78, 0x0d, 0x0a, 0x79, 0x0d, 0x0a, 0xe3, 0x81, 0x82]],
    ['Shift-JIS', 'CRLF', [0x78, 0x0d, 0x0a, 0x79, 0x0d, 0x0a, 0x82, 0xa0]],
    ['Shift-JIS', 'LF', [0x78, 0x0a, 0x79, 0x0a, 0x82, 0xa0]],
    ['UTF-8', 'CR', [0x78, 0x0d, 0x79, 0x0d, 0xe3, 0x81, 0x82]],
    ['UTF-16LE', 'CRLF', [0xff, 0xfe, 0x78, 0, 0x0d, 0, 0x0a, 0, 0x79, 0, 0x0d, 0, 0x0a, 0, 0x42, 0x30]],
    ['UTF-16LE', 'LF', [0xff, 0xfe, 0x78, 0, 0x0a, 0, 0x79, 0, 0x0a, 0, 0x42, 0x30]],
  ];
  for (const [encoding, newline, expected] of cases) {
    await pickFile(page, 'mixed.md', file);
    assert.equal(await shown.encoding(page), 'UTF-8');
    assert.equal(await shown.newline(page), 'CRLF');
    await chooseSetting(page, 'encodingSelect', encoding);
    await chooseSetting(page, 'newlineSelect', newline);
    const asked = confirmations.messages.length;
    const saved = await saveAndDownload(page);
    await waitForNotice(page, 'mixed.md を保存しました。');
    assert.equal(saved.name, 'mixed.md');
    assert.deepEqual(saved.bytes, expected, `${encoding} ${newline}`);
    const changed = encoding !== 'UTF-8' || newline !== 'CRLF';
    assert.equal(confirmations.messages.length - asked, changed ? 1 : 0, `${encoding} ${newline}`);
    assert.equal(await shown.dirty(page), '保存済み');
  }
  await page.close();
});

test('the settings confirmation has its seven lines; Cancel saves nothing; a setting changed back asks nothing', async () => {
  const page = await h.openPage();
  const confirmations = answerConfirmations(page, [false]);
  const downloads = countDownloads(page);
  await pickFile(page, 'plain.md', Buffer.from('abc\n'));
  await chooseSetting(page, 'encodingSelect', 'Shift-JIS');
  await pressShortcut(page, 'Control+s');
  await settle(page);
  assert.deepEqual(confirmations.messages, [[
    '前回保存時と設定が違います。',
    '',
    '前回: UTF-8 / LF',
    '今回: Shift-JIS / LF',
    '',
    'おすすめ: よく分からない場合は、前回と同じ設定を使うと安全です。',
    'この設定で保存しますか？',
  ].join('\n')]);
  assert.equal(downloads.length, 0);
  assert.equal(await shown.notice(page), 'plain.md' + OPENED);
  assert.equal(await shown.dirty(page), '未保存');

  await chooseSetting(page, 'encodingSelect', 'UTF-8');
  const saved = await saveAndDownload(page);
  assert.deepEqual(saved.bytes, [...Buffer.from('abc\n')]);
  assert.equal(confirmations.messages.length, 1);
  await page.close();
});

test('Shift_JIS save: characters it cannot hold are named first; Cancel writes nothing, OK writes "?"', async () => {
  const page = await h.openPage();
  const confirmations = answerConfirmations(page, [false, true]);
  const downloads = countDownloads(page);
  await pickFile(page, 'ai.md', Buffer.from('x\n', 'utf8'));
  await chooseSetting(page, 'encodingSelect', 'Shift-JIS');
  await chooseSetting(page, 'newlineSelect', 'CRLF');
  // the settings question is answered OK first, then the loss question
  confirmations.replies.unshift(true);
  // 〜 (U+301C) is the JIS wave dash in another form: written, not lost
  await typeIntoEditor(page, '答え😀です✅\n〜');
  await pressShortcut(page, 'Control+s');
  await settle(page);
  assert.equal(confirmations.messages.length, 2);
  const question = confirmations.messages[1];
  assert.match(question, /2 文字/);
  assert.match(question, /例: 😀 \(U\+1F600\)、✅ \(U\+2705\)\n/);
  assert.match(question, /UTF-8/);
  assert.equal(downloads.length, 0);
  assert.equal(await shown.dirty(page), '未保存');

  confirmations.replies.splice(0, confirmations.replies.length, true, true);
  const saved = await saveAndDownload(page);
  // 答え ? です ? CR LF 〜
  assert.deepEqual(saved.bytes, [0x93, 0x9a, 0x82, 0xa6, 0x3f, 0x82, 0xc5, 0x82, 0xb7, 0x3f, 0x0d, 0x0a, 0x81, 0x60]);
  assert.equal(await shown.dirty(page), '保存済み');
  await page.close();
});

test('a Shift_JIS encoder that throws is reported before anything is asked or written', async () => {
  const page = await h.openPage();
  const confirmations = answerConfirmations(page);
  const downloads = countDownloads(page);
  await page.evaluate(() => { window.Encoding.convert = () => { throw new Error('変換器の故障'); }; });
  await typeIntoEditor(page, '答え😀\n');
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, '保存用の文字コード変換に失敗しました: 変換器の故障');
  assert.deepEqual(confirmations.messages, []);
  assert.equal(downloads.length, 0);
  assert.equal(await shown.dirty(page), '未保存');
  await page.close();
});

test('text that Shift_JIS can hold never asks, "?" and the NEC signs included', async () => {
  const page = await h.openPage();
  const confirmations = answerConfirmations(page);
  await typeIntoEditor(page, '質問? ①～ｱ\n');
  const saved = await saveAndDownload(page);
  assert.equal(saved.name, 'sample.md');
  assert.deepEqual(confirmations.messages, []);
  assert.deepEqual(saved.bytes, [0x8e, 0xbf, 0x96, 0xe2, 0x3f, 0x20, 0x87, 0x40, 0x81, 0x60, 0xb1, 0x0d, 0x0a]);
  await page.close();
});

test('the folder picker makes the folder name current and keeps its files for the search', async () => {
  const folder = join(scratch, '教材');
  mkdirSync(join(folder, 'sub'), { recursive: true });
  writeFileSync(join(folder, 'a.md'), 'a');
  writeFileSync(join(folder, 'sub', 'b.txt'), 'b');
  const page = await h.openPage();
  await page.setInputFiles('#folderPicker', folder);
  await waitForNotice(page, '現在のフォルダーを 教材 にしました。2ファイルをフォルダー検索に使えます。');
  assert.equal(await shown.folder(page), '教材');
  assert.equal(await page.evaluate(() => document.getElementById('folderPicker').value), '');
  assert.equal(await page.evaluate(() => localStorage.getItem('velnor:last-folder')), '教材');
  // a folder without files changes nothing
  const empty = join(scratch, '空');
  mkdirSync(empty);
  await page.evaluate(() => { document.getElementById('notice').textContent = 'before'; });
  await page.setInputFiles('#folderPicker', empty);
  await settle(page);
  assert.equal(await shown.notice(page), 'before');
  assert.equal(await shown.folder(page), '教材');
  // the folder button in browser mode opens the picker
  const chooser = page.waitForEvent('filechooser', { timeout: 5000 });
  await page.click('#toggleControlsButton');
  await page.click('#folderButton');
  assert.equal(await (await chooser).element().evaluate((e) => e.id), 'folderPicker');
  await page.close();
});

test('the open button in browser mode opens the file chooser', async () => {
  const page = await h.openPage();
  const chooser = page.waitForEvent('filechooser', { timeout: 5000 });
  await pressShortcut(page, 'Control+o');
  const picked = await chooser;
  await picked.setFiles({ name: 'chosen.csv', mimeType: 'text/csv', buffer: Buffer.from('a,b\r\n') });
  await waitForNotice(page, 'chosen.csv' + OPENED);
  assert.equal(await shown.newline(page), 'CRLF');
  assert.deepEqual(h.errors, []);
  await page.close();
});
