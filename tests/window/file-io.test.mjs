// Files that are not documents, and paths longer than one system call takes,
// through the real window's bridge: a FIFO and a device are refused at once
// while the window goes on answering, and a 5,000-byte path is written and
// read back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, statSync } from 'node:fs';
import path from 'node:path';

import * as h from './lib/harness.mjs';

let xvfb;
let profile;
let session;

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  session = await h.openSession({ display: xvfb.display, profile, args: [] });
});

after(async () => {
  await session?.stop();
  await xvfb?.stop();
  await profile?.cleanup();
});

test('a FIFO and /dev/zero are refused at once, and calls made meanwhile are answered', async () => {
  const fifo = path.join(profile.root, 'pipe.md');
  execFileSync('mkfifo', [fifo]);
  // All calls leave together; commands run one after another on the window's
  // thread, so a read that waited on the FIFO would hold back every later answer.
  const r = await session.executeAsync(`
    const [fifo, done] = arguments;
    const invoke = window.__VELNOR__.invoke;
    const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    const started = performance.now();
    Promise.all([
      settle(invoke('read_file_from_path', { path: fifo })),
      settle(invoke('get_startup_mode', {})),
      settle(invoke('read_file_from_path', { path: '/dev/zero' })),
      settle(invoke('write_file_to_path', { path: fifo, bytes: Array(100000).fill(65) })),
      settle(invoke('get_startup_mode', {})),
    ]).then((answers) => done({ answers, ms: performance.now() - started }));`, fifo);
  const refusedRead = { ok: false, error: '通常のファイルではないため開けません。' };
  assert.deepEqual(r.answers, [
    refusedRead,
    { ok: true, value: 'normal' },
    refusedRead,
    { ok: false, error: '通常のファイルではないため保存できません。' },
    { ok: true, value: 'normal' },
  ]);
  assert.ok(r.ms < 5000, `answered in ${r.ms} ms`);
  assert.ok(statSync(fifo).isFIFO(), 'the FIFO is still a FIFO');
});

test('a document under a 5,000-byte path is written and read through the bridge', async () => {
  // Built one folder at a time from inside it: no single call takes the path.
  const top = realpathSync(profile.root);
  const names = Array.from({ length: 25 }, (_, i) => `${i}`.padEnd(200, 'd'));
  const back = process.cwd();
  try {
    process.chdir(top);
    for (const name of names) {
      mkdirSync(name);
      process.chdir(name);
    }
  } finally {
    process.chdir(back);
  }
  const folder = [top, ...names].join('/');
  const file = `${folder}/長い道の先.md`;
  assert.ok(Buffer.byteLength(file) > 5000, `${Buffer.byteLength(file)} bytes`);
  const readDeep = () => {
    try {
      process.chdir(folder.slice(0, folder.indexOf('/', top.length + 2000)));
      process.chdir(folder.slice(folder.indexOf('/', top.length + 2000) + 1));
      return [...readFileSync('長い道の先.md')];
    } finally {
      process.chdir(back);
    }
  };
  try {
    const bytes = [...Buffer.from('# 深い所\r\n本文\r\n')];
    assert.deepEqual(await session.invoke('write_file_to_path', { path: file, bytes }), { ok: true, value: null });
    assert.deepEqual(readDeep(), bytes);
    const longer = [...bytes, ...Buffer.from('もう一行\r\n')];
    assert.deepEqual(await session.invoke('write_file_to_path', { path: file, bytes: longer }), { ok: true, value: null });
    assert.deepEqual(readDeep(), longer);

    const read = await session.invoke('read_file_from_path', { path: file });
    assert.equal(read.ok, true, JSON.stringify(read).slice(0, 300));
    assert.equal(read.value.path, file);
    assert.equal(read.value.name, '長い道の先.md');
    assert.equal(read.value.folder, folder);
    assert.deepEqual(read.value.bytes, longer);

    const missing = await session.invoke('read_file_from_path', { path: `${folder}/無い.md` });
    assert.deepEqual(missing, { ok: false, error: 'No such file or directory (os error 2)', type: 'string', isError: false });
  } finally {
    execFileSync('rm', ['-rf', path.join(top, names[0])]);
  }
});
