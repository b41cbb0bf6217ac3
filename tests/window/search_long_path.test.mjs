// Folder search in the real window over a tree deeper than PATH_MAX: a file
// under a path of more than 5,000 bytes is found through the bridge and
// listed by the folder-search dialog, with its whole path; and the bridge's
// refusals of values that no JSON reader holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync, realpathSync } from 'node:fs';
import path from 'node:path';

import * as h from './lib/harness.mjs';
import { xdo, pause } from './lib/xdo.mjs';

let xvfb;
let profile;
let root;
let session;
let deepRelative;

// 26 folders of about 200 bytes each; no single call takes such a path, so
// the tree is made one folder at a time from inside the one before.
function makeDeepTree(base) {
  const names = [];
  for (let i = 0; i < 26; i++) names.push(`${String(i).padStart(2, '0')}-${'あ'.repeat(65)}`);
  const home = process.cwd();
  try {
    process.chdir(base);
    for (const name of names) {
      mkdirSync(name);
      process.chdir(name);
    }
    writeFileSync('深い.md', '一行目\r\n深い所の Qdeepword です\r\n');
  } finally {
    process.chdir(home);
  }
  return `${names.join('/')}/深い.md`;
}

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  root = path.join(profile.root, 'tree');
  mkdirSync(root);
  root = realpathSync(root);
  writeFileSync(path.join(root, '浅い.md'), 'Qdeepword は浅い所にも\n');
  deepRelative = makeDeepTree(root);
  session = await h.openSession({ display: xvfb.display, profile, args: [path.join(root, '浅い.md')] });
});

after(async () => {
  await session?.stop();
  await xvfb?.stop();
  // rm walks relative to open folders; std rm of Node names each path whole.
  if (profile) execFileSync('rm', ['-rf', '--', profile.root]);
  await profile?.cleanup();
});

test('search_folder finds the hit under a 5,000-byte path', async () => {
  const deepPath = `${root}/${deepRelative}`;
  assert.ok(Buffer.byteLength(deepPath) > 5000, `${Buffer.byteLength(deepPath)} bytes`);
  const r = await session.invoke('search_folder', {
    folder: root, query: 'qdeepWORD', scope: 'documents', customExtensions: [], recursive: true,
  });
  assert.equal(r.ok, true, JSON.stringify(r).slice(0, 300));
  const hits = [...r.value].sort((a, b) => a.relativePath.length - b.relativePath.length);
  assert.deepEqual(hits, [
    { path: `${root}/浅い.md`, relativePath: '浅い.md', line: 1, column: 1, snippet: 'Qdeepword は浅い所にも' },
    { path: deepPath, relativePath: deepRelative, line: 2, column: 6, snippet: '深い所の Qdeepword です' },
  ]);
  // From a folder that itself lies beyond PATH_MAX: the hit alone.
  const deepFolder = path.dirname(path.dirname(deepPath));
  assert.ok(Buffer.byteLength(deepFolder) > 4096);
  const below = await session.invoke('search_folder', {
    folder: deepFolder, query: 'Qdeepword', scope: 'all-text', customExtensions: [], recursive: true,
  });
  assert.equal(below.ok, true, JSON.stringify(below).slice(0, 300));
  assert.deepEqual(below.value.map((hit) => hit.path), [deepPath]);
});

test('the folder-search dialog lists the deep hit', async () => {
  await session.execute((folder) => { document.getElementById('folderInput').value = folder; }, root);
  const win = await h.findWindow(xvfb.display, { pid: await session.programPid() });
  await xdo(xvfb.display, 'windowfocus', '--sync', String(win));
  await xdo(xvfb.display, 'key', '--clearmodifiers', 'ctrl+shift+f');
  await session.waitFor('return document.getElementById("grepDialog").open && ' +
    'document.activeElement === document.getElementById("grepQueryInput")');
  await xdo(xvfb.display, 'type', '--delay', '20', 'Qdeepword');
  await pause(200);
  await xdo(xvfb.display, 'key', 'Return');
  await session.waitFor('return /件見つかりました/.test(document.getElementById("grepStatus").textContent)');
  const rows = await session.execute(() =>
    [...document.querySelectorAll('#grepResults .grep-result-location')].map((e) => e.textContent));
  assert.deepEqual([...rows].sort((a, b) => a.length - b.length), ['浅い.md : 1行', `${deepRelative} : 2行`]);
  assert.equal(await session.execute('return document.getElementById("grepStatus").textContent'), '2件見つかりました。');
});

// What the page's JSON.stringify makes of a lone surrogate and of a large
// whole number reaches the host as a \ud800 escape and as 21 digits.
test('the bridge names the key of a lone surrogate or an integer beyond 64 bits', async () => {
  const answers = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const call = (name, args) => window.__VELNOR__.invoke(name, args).then((v) => 'ok', (e) => String(e));
    Promise.all([
      call('search_folder', { folder: arguments[0], query: 'x\\ud800', scope: 'documents', customExtensions: [],
        recursive: true }),
      call('write_file_to_path', { path: arguments[0] + '/never.md', bytes: [65, 1e20] }),
    ]).then(done);`, root);
  assert.deepEqual(answers, [
    'invalid args `query` for command `search_folder`: invalid value: string "x\\u{d800}", expected a string ' +
      'without lone surrogates',
    'invalid args `bytes` for command `write_file_to_path`: invalid value: integer `100000000000000000000`, ' +
      'expected u8',
  ]);
  assert.equal(existsSync(path.join(root, 'never.md')), false);
});
