// Opening, saving and the current folder in the program's window, with a fake
// page API that records every command and answers it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { startHarness, hostCalls } from './lib/harness.mjs';
import {
  shown, viewMode, typeIntoEditor, chooseSetting, typeFolder, waitForNotice, answerConfirmations,
  pressShortcut, settle, answer, clearCalls, callsOf, answerQuestions,
} from './lib/page-actions.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const OPENED = ' を開きました。文字コードと改行コードを自動判別しています。';
const BASE = { get_startup_mode: 'normal', get_startup_file_path: null };
// every test starts without a remembered folder (storage is shared by the
// pages of one origin, as in the program)
async function hostPage(answers = {}) {
  const page = await h.openPage({ host: { ...BASE, ...answers } });
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForFunction(() => document.getElementById('editor').value !== '');
  await clearCalls(page);
  return page;
}
const doc = (name, folder, content) => ({
  path: `${folder}/${name}`, name, folder, bytes: [...Buffer.from(content)],
});

async function openThroughDialog(page, record) {
  await answer(page, 'open_file_dialog', record);
  await pressShortcut(page, 'Control+o');
  await waitForNotice(page, record.name + OPENED);
}

test('a cancelled open, save or folder dialog changes nothing and says nothing', async () => {
  const page = await hostPage({ open_file_dialog: null, save_file_dialog: null, select_folder_dialog: null });
  answerConfirmations(page);
  await typeFolder(page, '  /home/t/教材  ');
  await typeIntoEditor(page, 'changed\n');
  const before = [await shown.notice(page), await shown.dirty(page), await shown.fileName(page), await shown.folder(page)];
  assert.equal(before[3], '/home/t/教材');

  await pressShortcut(page, 'Control+o');
  await pressShortcut(page, 'Control+s');
  await page.click('#toggleControlsButton');
  await page.click('#folderButton');
  await settle(page);

  assert.deepEqual([await shown.notice(page), await shown.dirty(page), await shown.fileName(page), await shown.folder(page)], before);
  assert.deepEqual((await hostCalls(page)).filter((c) => c.name.endsWith('_dialog')), [
    { name: 'open_file_dialog', args: { initialDirectory: '/home/t/教材' } },
    { name: 'save_file_dialog', args: { initialDirectory: '/home/t/教材', fileName: 'sample.md' } },
    { name: 'select_folder_dialog', args: { initialDirectory: '/home/t/教材' } },
  ]);
  assert.deepEqual(await callsOf(page, 'write_file_to_path'), []);
  await page.close();
});

test('an open through the dialog loads the record, takes its folder and shows the viewer', async () => {
  const page = await hostPage();
  await pressShortcut(page, 'Control+e');
  assert.equal(await viewMode(page), 'preview');
  await typeIntoEditor(page, 'unsaved work\n');
  const asked = answerQuestions(page, ['保存しない']);
  await openThroughDialog(page, doc('memo.txt', '/srv/授業', 'line\r\n'));
  assert.deepEqual(asked, ['別のファイルを開く前に、sample.md の変更を保存しますか？\n保存しないと、変更は失われます。']);
  assert.deepEqual((await callsOf(page, 'open_file_dialog'))[0].args, { initialDirectory: null });
  assert.equal(await viewMode(page), 'viewer');
  assert.equal(await shown.dirty(page), '保存済み');
  assert.equal(await shown.newline(page), 'CRLF');
  assert.equal(await shown.folder(page), '/srv/授業');
  assert.equal(await page.evaluate(() => localStorage.getItem('velnor:last-folder')), '/srv/授業');
  // the document has its path: the next save writes there without a dialog
  await answer(page, 'write_file_to_path', null);
  await typeIntoEditor(page, 'edited\n');
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, 'memo.txt を保存しました。');
  const writes = await callsOf(page, 'write_file_to_path');
  // with the digest of what was opened: the host writes only if the file still holds that
  const opened = createHash('sha256').update('line\r\n').digest('hex');
  assert.deepEqual(writes, [{ name: 'write_file_to_path', args: { path: '/srv/授業/memo.txt', bytes: [...Buffer.from('edited\r\n')], expectedDigest: opened } }]);
  assert.deepEqual(await callsOf(page, 'save_file_dialog'), []);
  await page.close();
});

test('an open over unsaved work asks first: キャンセル keeps it, 保存 saves and then opens, a failed save opens nothing', async () => {
  const page = await hostPage();
  await typeIntoEditor(page, 'unsaved work\n');
  const next = doc('next.md', '/srv', 'next\n');
  const asked = answerQuestions(page, ['キャンセル', '保存', '保存']);
  await answer(page, 'open_file_dialog', next);
  await pressShortcut(page, 'Control+o');
  for (const deadline = Date.now() + 5000; asked.length < 1 && Date.now() < deadline;) await settle(page);
  await settle(page);
  assert.equal(asked.length, 1);
  assert.deepEqual([await shown.fileName(page), await shown.dirty(page)], ['sample.md', '未保存'], 'キャンセル keeps the document');
  assert.equal(await page.evaluate(() => document.getElementById('editor').value), 'unsaved work\n');
  // 保存 on a document without a path: the save dialog, here refused, so nothing is opened
  await answer(page, 'save_file_dialog', { error: 'no dialog' });
  await pressShortcut(page, 'Control+o');
  await waitForNotice(page, '保存先を選べませんでした: no dialog');
  assert.deepEqual([await shown.fileName(page), await shown.dirty(page)], ['sample.md', '未保存']);
  // 保存 that writes: the document is saved, then replaced
  await answer(page, 'save_file_dialog', '/srv/saved.md');
  await answer(page, 'write_file_to_path', null);
  await pressShortcut(page, 'Control+o');
  await waitForNotice(page, 'next.md' + OPENED);
  assert.deepEqual((await callsOf(page, 'write_file_to_path')).map((c) => c.args.path), ['/srv/saved.md']);
  assert.equal(asked.length, 3);
  await page.close();
});

test('a CRLF save leaves the editor alone: the caret stays, and an edit undone by hand is clean again', async () => {
  const page = await hostPage({ open_file_dialog: doc('crlf.md', '/d', 'a\r\nb\r\n'), write_file_to_path: null });
  await pressShortcut(page, 'Control+o');
  await waitForNotice(page, 'crlf.md' + OPENED);
  await typeIntoEditor(page, 'a\nb\nc\n');
  await page.evaluate(() => document.getElementById('editor').setSelectionRange(2, 3));
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, 'crlf.md を保存しました。');
  assert.deepEqual((await callsOf(page, 'write_file_to_path'))[0].args.bytes, [...Buffer.from('a\r\nb\r\nc\r\n')]);
  assert.deepEqual(await page.evaluate(() => {
    const e = document.getElementById('editor');
    return [e.value, e.selectionStart, e.selectionEnd];
  }), ['a\nb\nc\n', 2, 3]);
  await typeIntoEditor(page, 'a\nb\nc\nx\n');
  assert.equal(await shown.dirty(page), '未保存');
  await typeIntoEditor(page, 'a\nb\nc\n');
  assert.equal(await shown.dirty(page), '保存済み');
  await page.close();
});

test('a failed open names the reason ("理由不明" when empty) and falls back to the file chooser', async () => {
  for (const [reason, shownReason] of [['アクセスが拒否されました。 (os error 13)', 'アクセスが拒否されました。 (os error 13)'], ['', '理由不明']]) {
    const page = await hostPage({ open_file_dialog: { error: reason } });
    await typeFolder(page, '/kept');
    const chooser = page.waitForEvent('filechooser', { timeout: 5000 });
    await pressShortcut(page, 'Control+o');
    await waitForNotice(page, `ファイルを開けませんでした: ${shownReason}`);
    const picked = await chooser;
    assert.equal(await shown.fileName(page), 'sample.md');
    // the fallback opens without a path: its save asks for a target, with its name
    await picked.setFiles({ name: 'fallback.md', mimeType: 'text/markdown', buffer: Buffer.from('# x\n') });
    await waitForNotice(page, 'fallback.md' + OPENED);
    assert.equal(await shown.folder(page), '/kept');
    await answer(page, 'save_file_dialog', null);
    await pressShortcut(page, 'Control+s');
    await settle(page);
    assert.deepEqual((await callsOf(page, 'save_file_dialog')).map((c) => c.args), [{ initialDirectory: '/kept', fileName: 'fallback.md' }]);
    await page.close();
  }
});

test('a save without a path asks for a target, takes its name, and later saves overwrite it', async () => {
  const page = await h.openPage({
    host: { ...BASE, get_startup_mode: 'new', save_file_dialog: 'C:\\Users\\t\\Documents\\授業メモ.md', write_file_to_path: null },
    ready: () => document.getElementById('fileName')?.textContent === 'untitled.md',
  });
  await typeIntoEditor(page, '# 授業\n本文\n');
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, '授業メモ.md を保存しました。');
  assert.equal(await shown.fileName(page), '授業メモ.md');
  assert.equal(await shown.dirty(page), '保存済み');
  // the drive-letter path's parent, backslashes counted as separators
  assert.equal(await shown.folder(page), 'C:\\Users\\t\\Documents');
  const writes = await callsOf(page, 'write_file_to_path');
  assert.equal(writes.length, 1);
  assert.equal(writes[0].args.path, 'C:\\Users\\t\\Documents\\授業メモ.md');
  // Shift_JIS with CRLF, the blank document's settings
  assert.deepEqual(writes[0].args.bytes, [0x23, 0x20, 0x8e, 0xf6, 0x8b, 0xc6, 0x0d, 0x0a, 0x96, 0x7b, 0x95, 0xb6, 0x0d, 0x0a]);

  await typeIntoEditor(page, '# 授業\n');
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, '授業メモ.md を保存しました。');
  assert.equal((await callsOf(page, 'save_file_dialog')).length, 1);
  assert.equal((await callsOf(page, 'write_file_to_path'))[1].args.path, 'C:\\Users\\t\\Documents\\授業メモ.md');
  await page.close();
});

test('the parent of a save target becomes the current folder: drive root, both separators, none', async () => {
  const cases = [
    ['C:\\a.md', 'C:'],
    ['D:/授業/sub\\b.md', 'D:/授業/sub'],
    ['\\\\?\\C:\\x\\y.md', '\\\\?\\C:\\x'],
    ['/home/t/c.md', '/home/t'],
    ['/c.md', '/before'],
    ['c.md', '/before'],
  ];
  const page = await hostPage({ write_file_to_path: null });
  for (const [target, folder] of cases) {
    await typeFolder(page, '/before');
    await answer(page, 'open_file_dialog', { path: '', name: 'n.md', folder: '', bytes: [0x61] });
    await pressShortcut(page, 'Control+o');
    await waitForNotice(page, 'n.md' + OPENED);
    await answer(page, 'save_file_dialog', target);
    await pressShortcut(page, 'Control+s');
    // the document takes the name it was saved under
    await waitForNotice(page, `${target.split(/[\\/]/).pop()} を保存しました。`);
    assert.equal(await shown.folder(page), folder, target);
  }
  await page.close();
});

test('a failed save dialog or write keeps the path, the dirty state and the current folder', async () => {
  const page = await hostPage({ open_file_dialog: doc('keep.md', '/data', 'old\n'), write_file_to_path: { error: 'No space left on device (os error 28)' } });
  await pressShortcut(page, 'Control+o');
  await waitForNotice(page, 'keep.md' + OPENED);
  await typeFolder(page, '/elsewhere');
  await typeIntoEditor(page, 'new\n');
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, '保存できませんでした: No space left on device (os error 28)');
  assert.equal(await shown.dirty(page), '未保存');
  assert.equal(await shown.folder(page), '/elsewhere');
  await answer(page, 'write_file_to_path', null);
  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, 'keep.md を保存しました。');
  assert.deepEqual((await callsOf(page, 'write_file_to_path')).map((c) => c.args.path), ['/data/keep.md', '/data/keep.md']);
  assert.equal(await shown.folder(page), '/data');

  // a document without a path: a failing save dialog
  const other = await hostPage({ save_file_dialog: { error: 'dialog crashed' } });
  await typeIntoEditor(other, 'x\n');
  await pressShortcut(other, 'Control+s');
  await waitForNotice(other, '保存先を選べませんでした: dialog crashed');
  assert.equal(await shown.dirty(other), '未保存');
  assert.deepEqual(await callsOf(other, 'write_file_to_path'), []);
  await page.close();
  await other.close();
});

test('Shift_JIS loss question in the window: Cancel writes nothing, OK writes "?"', async () => {
  const page = await hostPage({ open_file_dialog: doc('ai.md', '/d', '前\n'), write_file_to_path: null });
  const confirmations = answerConfirmations(page, [false]);
  await pressShortcut(page, 'Control+o');
  await waitForNotice(page, 'ai.md' + OPENED);
  await chooseSetting(page, 'encodingSelect', 'Shift-JIS');
  confirmations.replies.unshift(true); // settings question OK, loss question Cancel
  await typeIntoEditor(page, '✅ 完了 🎉\n');
  await pressShortcut(page, 'Control+s');
  await settle(page);
  assert.equal(confirmations.messages.length, 2);
  assert.match(confirmations.messages[1], /2 文字/);
  assert.deepEqual(await callsOf(page, 'write_file_to_path'), []);

  await pressShortcut(page, 'Control+s');
  await waitForNotice(page, 'ai.md を保存しました。');
  assert.deepEqual((await callsOf(page, 'write_file_to_path'))[0].args.bytes, [0x3f, 0x20, 0x8a, 0xae, 0x97, 0xb9, 0x20, 0x3f, 0x0a]);
  assert.equal(await shown.dirty(page), '保存済み');
  await page.close();
});

test('the folder dialog: a choice is current and remembered, a failure says only the fixed sentence', async () => {
  const page = await hostPage({ select_folder_dialog: '/home/t/教材 ' });
  await page.click('#toggleControlsButton');
  await page.click('#folderButton');
  await waitForNotice(page, '現在のフォルダーを /home/t/教材 にしました。開く時の出発点として使います。');
  assert.equal(await shown.folder(page), '/home/t/教材');
  await answer(page, 'select_folder_dialog', { error: 'powershell failed' });
  await page.click('#folderButton');
  await waitForNotice(page, 'フォルダーを選べませんでした。');
  assert.equal(await shown.folder(page), '/home/t/教材');
  await page.close();
});

test('the remembered folder survives a reload; clearing the field does not forget it', async () => {
  const page = await hostPage();
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForFunction(() => document.getElementById('editor').value !== '');
  assert.equal(await shown.folder(page), '');
  await typeFolder(page, '\u3000/typed/folder\t');
  assert.equal(await shown.folder(page), '/typed/folder');
  await typeFolder(page, '   ');
  assert.equal(await shown.folder(page), '');
  await clearCalls(page);
  await answer(page, 'open_file_dialog', null);
  await pressShortcut(page, 'Control+o');
  await settle(page);
  assert.deepEqual((await callsOf(page, 'open_file_dialog'))[0].args, { initialDirectory: null });

  await page.reload();
  await page.waitForFunction(() => document.getElementById('editor').value !== '');
  assert.equal(await shown.folder(page), '/typed/folder');
  // a storage that cannot be reached leaves the field working
  await page.evaluate(() => {
    Object.defineProperty(window, 'localStorage', { get() { throw new Error('denied'); } });
    const input = document.getElementById('folderInput');
    input.value = '/no/storage';
    input.dispatchEvent(new Event('change'));
  });
  assert.equal(await shown.folder(page), '/no/storage');
  assert.deepEqual(h.errors, []);
  await page.close();
});
