// The main road in the real window: a Shift_JIS CRLF document named on the
// command line opens decoded, its picture beside it shows, an edit and Ctrl+S
// write it back byte for byte, the next start shows the edit; the folder
// search finds a word in Shift_JIS and UTF-16 files and opens a hit with the
// match selected; "新規" and "?" start further windows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { chmod, mkdir, mkdtemp, readFile, readdir, readlink, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import * as h from './lib/harness.mjs';
import { blackPng } from './lib/png.mjs';

const Encoding = createRequire(import.meta.url)('encoding-japanese');
const sjis = (text) => Buffer.from(Encoding.convert(text, { from: 'UNICODE', to: 'SJIS', type: 'arraybuffer' }));

let xvfb;
let profile;
let docs;
const sessions = [];

const DOCUMENT = '# 授業メモ\r\n\r\n![図](pic.png)\r\n\r\n本文です。\r\n';

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  docs = path.join(profile.root, '教材');
  await mkdir(path.join(docs, 'sub'), { recursive: true });
  await writeFile(path.join(docs, 'lesson.md'), sjis(DOCUMENT));
  await writeFile(path.join(docs, 'pic.png'), blackPng(2, 3));
  await writeFile(path.join(docs, 'sjis.txt'), sjis('一行目\r\n二行目に探す単語があります\r\n'));
  await writeFile(path.join(docs, 'sub', 'u16.txt'), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('前置き\n単語はここ\n', 'utf16le')]));
});

after(async () => {
  for (const s of sessions) await s.stop();
  await xvfb?.stop();
  await profile?.cleanup();
});

async function session(args) {
  const s = await h.openSession({ display: xvfb.display, profile, args });
  sessions.push(s);
  return s;
}

const read = (s, id) => s.execute((i) => {
  const e = document.getElementById(i);
  return 'value' in e && e.tagName !== 'BUTTON' ? e.value : e.textContent;
}, id);

// a real Ctrl+<key> through WebDriver's key actions
async function pressCtrl(s, key) {
  await s.command('POST', '/actions', {
    actions: [{
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: key },
        { type: 'keyUp', value: key }, { type: 'keyUp', value: '\uE009' },
      ],
    }],
  });
}

test('a Shift_JIS CRLF file from the command line opens decoded, with its picture, and saves back byte for byte', async () => {
  const file = path.join(docs, 'lesson.md');
  const s = await session([file]);
  await s.waitFor('return document.getElementById("fileName").textContent === "lesson.md"');
  assert.equal(await read(s, 'notice'), 'lesson.md を開きました。文字コードと改行コードを自動判別しています。');
  assert.equal(await read(s, 'encodingSelect'), 'Shift-JIS');
  assert.equal(await read(s, 'newlineSelect'), 'CRLF');
  assert.equal(await read(s, 'editor'), DOCUMENT.replace(/\r\n/g, '\n'));
  assert.equal(await read(s, 'folderInput'), docs);
  assert.equal(await s.execute(() => document.querySelector('#viewer h1')?.textContent), '授業メモ');

  // the picture beside the document, through read_image_file
  const picture = await s.waitFor(`
    const img = document.querySelector('#viewer img');
    return img && img.complete && img.naturalWidth > 0 && [img.getAttribute('src').slice(0, 5), img.naturalWidth, img.naturalHeight];`);
  assert.deepEqual(picture, ['blob:', 2, 3]);

  const edited = DOCUMENT.replace(/\r\n/g, '\n') + '追記しました（全角）①\n';
  await s.execute((t) => {
    const editor = document.getElementById('editor');
    editor.value = t;
    editor.dispatchEvent(new Event('input', { bubbles: true }));
  }, edited);
  assert.equal(await read(s, 'dirtyState'), '未保存');
  await pressCtrl(s, 's');
  await s.waitFor('return document.getElementById("notice").textContent === "lesson.md を保存しました。"');
  assert.equal(await read(s, 'dirtyState'), '保存済み');
  assert.deepEqual(await readFile(file), sjis(edited.replace(/\n/g, '\r\n')));
  await s.stop();

  const again = await session([file]);
  await again.waitFor('return document.getElementById("fileName").textContent === "lesson.md"');
  assert.equal(await read(again, 'editor'), edited);
  assert.equal(await read(again, 'encodingSelect'), 'Shift-JIS');
  assert.equal(await read(again, 'newlineSelect'), 'CRLF');
  await again.stop();
});

test('in the window, a Shift_JIS save that would lose characters asks first; Cancel writes nothing', async () => {
  const file = path.join(docs, 'loss.md');
  await writeFile(file, sjis('元の文\r\n'));
  const s = await session([file]);
  await s.waitFor('return document.getElementById("fileName").textContent === "loss.md"');
  await s.execute(() => {
    const editor = document.getElementById('editor');
    editor.value = '完了✅\n';
    editor.dispatchEvent(new Event('input', { bubbles: true }));
  });
  const question = async () => {
    for (let i = 0; i < 100; i++) {
      try {
        return await s.command('GET', '/alert/text');
      } catch {
        await h.sleep(100);
      }
    }
    throw new Error('no confirmation box appeared');
  };
  // the key press is posted from a timer: a WebDriver command that raises a
  // confirmation box would wait for the box itself
  const startSave = () => s.execute(() => {
    setTimeout(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true })), 0);
  });
  await startSave();
  const text = await question();
  assert.match(text, /^Shift-JIS で保存できない文字が 1 文字あります。\n例: ✅ \(U\+2705\)/);
  await s.command('POST', '/alert/dismiss', {});
  await h.sleep(300);
  assert.deepEqual(await readFile(file), sjis('元の文\r\n'));
  assert.equal(await read(s, 'dirtyState'), '未保存');

  await startSave();
  await question();
  await s.command('POST', '/alert/accept', {});
  await s.waitFor('return document.getElementById("notice").textContent === "loss.md を保存しました。"');
  assert.deepEqual(await readFile(file), sjis('完了?\r\n'));
  await s.stop();
});

test('the folder search finds a word in Shift_JIS and UTF-16 files and opens a hit with the match selected', async () => {
  const s = await session([]);
  await s.waitFor('return document.getElementById("editor").value !== ""');
  await s.execute((folder) => {
    const input = document.getElementById('folderInput');
    input.value = folder;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    document.getElementById('grepButton').click();
    document.getElementById('grepQueryInput').value = '単語';
    document.getElementById('grepScopeSelect').value = 'documents';
    document.getElementById('runGrepButton').click();
  }, docs);
  await s.waitFor('return /件見つかりました。$/.test(document.getElementById("grepStatus").textContent)');
  const hits = await s.execute(() => [...document.querySelectorAll('#grepResults .grep-result')].map((b) => b.textContent));
  assert.deepEqual(hits.sort(), ['sjis.txt : 2行二行目に探す単語があります', 'sub/u16.txt : 2行単語はここ']);
  assert.equal(await read(s, 'grepStatus'), '2件見つかりました。');

  await s.execute(() => {
    const button = [...document.querySelectorAll('#grepResults .grep-result')].find((b) => b.textContent.startsWith('sjis.txt'));
    button.click();
  });
  await s.waitFor('return document.getElementById("notice").textContent === "sjis.txt の 2行を開きました。"');
  const selection = await s.execute(() => {
    const e = document.getElementById('editor');
    return [document.getElementById('grepDialog').open, document.activeElement === e, e.value.slice(e.selectionStart, e.selectionEnd)];
  });
  assert.deepEqual(selection, [false, true, '単語']);
  assert.equal(await read(s, 'encodingSelect'), 'Shift-JIS');
  assert.equal(await read(s, 'folderInput'), docs);
  await s.stop();
});

async function programs() {
  const found = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (await readlink(`/proc/${entry}/exe`) !== path.join(h.BUILD, 'velnor')) continue;
      found.push({ pid: Number(entry), cmdline: (await readFile(`/proc/${entry}/cmdline`, 'utf8')).split('\0').filter(Boolean) });
    } catch { /* gone */ }
  }
  return found;
}

test('"新規" and "?" start further windows in modes new and manual; the document stays', async () => {
  const s = await session([]);
  await s.waitFor('return document.getElementById("editor").value !== ""');
  await s.execute(() => {
    const editor = document.getElementById('editor');
    editor.value = 'まだ保存していない\n';
    editor.dispatchEvent(new Event('input', { bubbles: true }));
  });
  for (const [button, flag, notice] of [
    ['newFileButton', '--new', '新しいMarkdown文書を別の画面で開きました。'],
    ['manualButton', '--manual', 'マニュアルを別の画面で開きました。'],
  ]) {
    const before = new Set((await programs()).map((p) => p.pid));
    await s.execute((id) => document.getElementById(id).click(), button);
    await s.waitFor(`return document.getElementById("notice").textContent === ${JSON.stringify(notice)}`);
    let started;
    for (let i = 0; i < 100 && !started; i++) {
      started = (await programs()).find((p) => !before.has(p.pid));
      if (!started) await h.sleep(100);
    }
    assert.ok(started, `a further program for ${flag}`);
    assert.deepEqual(started.cmdline.slice(1), [flag]);
    assert.ok(await h.findWindow(xvfb.display, { pid: started.pid, timeoutMs: 20000 }), `${flag} maps a window`);
    process.kill(started.pid, 'SIGTERM');
  }
  assert.equal(await read(s, 'editor'), 'まだ保存していない\n');
  assert.equal(await read(s, 'dirtyState'), '未保存');
  await s.stop();
});

test('an open whose dialog fails names the reason and keeps the document', async () => {
  // a copy of the program beside a dialog program that always fails
  const alone = await mkdtemp(path.join(tmpdir(), 'velnor-road-dialogs-'));
  try {
    const binary = await h.copyProgram(alone);
    await writeFile(path.join(alone, 'velnor-dialogs'), '#!/bin/sh\necho "dialog broke" >&2\nexit 1\n');
    await chmod(path.join(alone, 'velnor-dialogs'), 0o755);
    const s = await h.openSession({ display: xvfb.display, profile, binary, env: { PATH: '/usr/bin:/bin' } });
    sessions.push(s);
    await s.waitFor('return document.getElementById("editor").value !== ""');
    await s.execute(() => {
      const editor = document.getElementById('editor');
      editor.value = '消えない\n';
      editor.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await pressCtrl(s, 'o');
    await s.waitFor('return document.getElementById("notice").textContent === "ファイルを開けませんでした: dialog broke"');
    assert.equal(await read(s, 'editor'), '消えない\n');
    assert.equal(await read(s, 'fileName'), 'sample.md');
    await s.stop();
  } finally {
    await rm(alone, { recursive: true, force: true });
  }
});

test('start-up modes in the window: --manual shows the manual, --new a blank document even with a file', async () => {
  const manual = await session(['--new', '--manual']);
  await manual.waitFor('return document.getElementById("fileName").textContent === "manual.md"');
  assert.equal(await read(manual, 'notice'), 'マニュアルを開きました。');
  assert.equal(await read(manual, 'encodingSelect'), 'UTF-8');
  assert.ok((await read(manual, 'editor')).length > 1000);
  await manual.stop();

  const blank = await session(['--new', path.join(docs, 'lesson.md')]);
  await blank.waitFor('return document.getElementById("fileName").textContent === "untitled.md"');
  await h.sleep(300);
  assert.equal(await read(blank, 'fileName'), 'untitled.md');
  assert.equal(await read(blank, 'notice'), '新しいMarkdown文書を作りました。');
  assert.equal(await read(blank, 'editor'), '');
  assert.equal(await blank.execute(() => document.activeElement?.id), 'editor');
  await blank.stop();
});
