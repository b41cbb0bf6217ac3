// Folder search in the real window: the page's search_folder through the
// bridge, and the page's folder-search dialog, over a fixture tree with hits
// in UTF-8, Shift_JIS and UTF-16 files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, realpath } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';

import * as h from './lib/harness.mjs';

const require = createRequire(import.meta.url);
const Encoding = require('encoding-japanese');

let xvfb;
let profile;
let root;
let session;

const sjis = (text) => Buffer.from(Encoding.convert(Encoding.stringToCode(text), { to: 'SJIS', from: 'UNICODE' }));
const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  root = path.join(profile.root, 'fixtures');
  await mkdir(path.join(root, 'sub', 'deeper'), { recursive: true });
  await mkdir(path.join(root, 'node_modules'), { recursive: true });
  await writeFile(path.join(root, 'start.md'), '# 窓\n\n本文\n');
  await writeFile(path.join(root, 'utf8.md'), '一行目\n  UTF-8 の検索語です  \n');
  const sjisBytes = sjis('一行目\r\n二行目\r\n漢字とShift_JISの検索語\r\n');
  assert.equal(new TextDecoder('shift_jis', { fatal: true }).decode(sjisBytes).includes('検索語'), true);
  await writeFile(path.join(root, 'sub', 'sjis.txt'), sjisBytes);
  await writeFile(path.join(root, 'sub', 'deeper', 'utf16.txt'), utf16le('UTF-16 で𠮷の検索語\r\n'));
  await writeFile(path.join(root, 'node_modules', 'skipped.txt'), '検索語');
  await writeFile(path.join(root, 'binary.txt'), Buffer.from([0x00, 0x01, 0x02, 0xe6, 0xa4, 0x9c]));
  root = await realpath(root);
  session = await h.openSession({ display: xvfb.display, profile, args: [path.join(root, 'start.md')] });
});

after(async () => {
  await session?.stop();
  await xvfb?.stop();
  await profile?.cleanup();
});

const expected = () => [
  { path: `${root}/sub/deeper/utf16.txt`, relativePath: 'sub/deeper/utf16.txt', line: 1, column: 11, snippet: 'UTF-16 で𠮷の検索語' },
  { path: `${root}/sub/sjis.txt`, relativePath: 'sub/sjis.txt', line: 3, column: 14, snippet: '漢字とShift_JISの検索語' },
  { path: `${root}/utf8.md`, relativePath: 'utf8.md', line: 2, column: 10, snippet: 'UTF-8 の検索語です' },
];
const byRelative = (a, b) => a.relativePath.localeCompare(b.relativePath);

test('search_folder through the bridge answers hits from every encoding', async () => {
  const r = await session.invoke('search_folder', {
    folder: root, query: ' 検索語\u3000', scope: 'all-known', customExtensions: [], recursive: true,
  });
  assert.equal(r.ok, true, JSON.stringify(r));
  assert.deepEqual([...r.value].sort(byRelative), expected());
  // The keys in the record's order, as the page receives them (WebDriver
  // does not keep the order of what it returns, so the page writes it).
  const text = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__VELNOR__.invoke('search_folder', { folder: arguments[0], query: 'UTF-8', scope: 'all-text',
      customExtensions: [], recursive: false }).then((v) => done(JSON.stringify(v)), (e) => done(String(e)));`, root);
  assert.equal(text, JSON.stringify([{ ...expected()[2], column: 3 }]));

  const flat = await session.invoke('search_folder', {
    folder: root, query: '検索語', scope: 'documents', customExtensions: [], recursive: false,
  });
  assert.deepEqual(flat.value, [expected()[2]]);
  const blank = await session.invoke('search_folder', {
    folder: path.join(root, 'missing'), query: '\u3000', scope: 'documents', customExtensions: [], recursive: true,
  });
  assert.deepEqual({ ok: blank.ok, error: blank.error }, { ok: false, error: '検索する文字を入力してください。' });
  const file = await session.invoke('search_folder', {
    folder: path.join(root, 'utf8.md'), query: 'x', scope: 'documents', customExtensions: [], recursive: true,
  });
  assert.equal(file.error, '検索フォルダーが見つかりません。');
});

test('the folder-search dialog lists the host hits', async () => {
  await h.searchFolder(session, root, '検索語');
  await session.waitFor('return /件見つかりました/.test(document.getElementById("grepStatus").textContent)');
  const rows = await session.execute(() =>
    [...document.querySelectorAll('#grepResults .grep-result-location')].map((e) => e.textContent));
  assert.deepEqual([...rows].sort(), ['sub/deeper/utf16.txt : 1行', 'sub/sjis.txt : 3行', 'utf8.md : 2行']);
  assert.equal(await session.execute('return document.getElementById("grepStatus").textContent'), '3件見つかりました。');
});
