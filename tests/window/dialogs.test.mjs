// The three dialogs through the real program: the page's buttons and Ctrl+O,
// the bridge, the host's script run as a child process, and the stand-in's
// GTK dialog answered with xdotool.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, writeFile, readFile, rm, chmod, realpath } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import * as h from './lib/harness.mjs';
import { pause, xdo as xdoOn, typeLocation as typeLocationOn } from './lib/xdo.mjs';

const SHOTS = path.join(h.BUILD, 'test-artifacts', 'dialogs');

let x;
let profile;
let dir;
let session;


const xdo = (...args) => xdoOn(x.display, ...args);

async function screenshot(name) {
  await mkdir(SHOTS, { recursive: true });
  await h.xtool(x.display, 'import', ['-window', 'root', path.join(SHOTS, name)]);
}

// The dialog of the host's child process, focused and ready for keys.
async function dialogWindow(name) {
  const win = await h.findWindow(x.display, { name: `^${name}$`, timeoutMs: 15000 });
  assert.ok(win, `the dialog "${name}" is shown`);
  await pause(500);
  await xdo('windowfocus', '--sync', String(win));
  return win;
}

const typeLocation = (text) => typeLocationOn(x.display, text);

// A click that runs after this script has answered: the command it starts
// holds the window until its dialog closes.
const clickLater = (id) => session.execute(`setTimeout(() => document.getElementById(${JSON.stringify(id)}).click(), 50); return true;`);
const text = (id) => session.execute(`return document.getElementById(${JSON.stringify(id)}).textContent`);

before(async () => {
  x = await h.startXvfb({ size: '1400x1000x24' });
  profile = await h.makeProfile();
  dir = await mkdtemp(path.join(tmpdir(), 'velnor-dialogs-'));
  await writeFile(path.join(dir, 'lesson.md'), '# 授業メモ\n\n本文です。\n');
  await mkdir(path.join(dir, 'chosen'));
  session = await h.openSession({ display: x.display, profile });
  // the current folder, as if the user had typed it
  await session.execute((folder) => {
    const input = document.getElementById('folderInput');
    input.value = folder;
    input.dispatchEvent(new Event('change'));
  }, dir);
});

after(async () => {
  await session?.stop();
  await x?.stop();
  await profile?.cleanup();
  if (dir) await rm(dir, { recursive: true, force: true });
});

test('"開く" shows the open dialog in the current folder and opens the chosen file', async () => {
  await clickLater('openButton');
  await dialogWindow('ファイルを開く');
  await screenshot('window-open.png');
  await typeLocation('lesson.md');  // relative: found only if the dialog started in the current folder
  await session.waitFor('return document.getElementById("fileName").textContent === "lesson.md"');
  assert.match(await text('viewer'), /授業メモ/);
  assert.match(await text('notice'), /^lesson\.md を開きました。/);
});

test('Ctrl+O and cancel: nothing changes', async () => {
  const before = await session.execute(() => [document.getElementById('fileName').textContent,
    document.getElementById('notice').textContent, document.getElementById('viewer').innerHTML]);
  const main = await h.findWindow(x.display, { timeoutMs: 5000 });
  await xdo('windowfocus', '--sync', String(main));
  await xdo('key', '--clearmodifiers', 'ctrl+o');
  await dialogWindow('ファイルを開く');
  await xdo('key', 'Escape');
  await pause(300);
  const now = await session.execute(() => [document.getElementById('fileName').textContent,
    document.getElementById('notice').textContent, document.getElementById('viewer').innerHTML]);
  assert.deepEqual(now, before);
});

test('saving a new document asks for a path through the save dialog and writes the file', async () => {
  const fresh = await h.openSession({ display: x.display, profile, args: ['--new'] });
  try {
    await fresh.waitFor('return document.getElementById("fileName").textContent === "untitled.md"');
    await fresh.execute((folder, body) => {
      const input = document.getElementById('folderInput');
      input.value = folder;
      input.dispatchEvent(new Event('change'));
      const editor = document.getElementById('editor');
      editor.value = body;
      editor.dispatchEvent(new Event('input', { bubbles: true }));
    }, dir, '# 新しい文書\n');
    await fresh.execute('setTimeout(() => document.getElementById("saveButton").click(), 50); return true;');
    await dialogWindow('名前を付けて保存');
    await screenshot('window-save.png');
    // the proposed name is the document's; replace it with a name of our own
    await xdo('key', '--clearmodifiers', 'ctrl+a');
    await xdo('type', '--delay', '25', 'handout.md');
    await pause(300);
    await xdo('key', 'Return');
    const target = path.join(dir, 'handout.md');
    await fresh.waitFor('return document.getElementById("dirtyState").textContent === "保存済み"');
    const encoding = await fresh.execute('return document.getElementById("encodingSelect").value');
    const bytes = await readFile(target);
    const label = { 'Shift-JIS': 'shift_jis', 'UTF-8': 'utf-8', 'UTF-16LE': 'utf-16le' }[encoding];
    assert.match(new TextDecoder(label).decode(bytes), /^# 新しい文書\r?\n?$/);
    assert.match(await fresh.execute('return document.getElementById("notice").textContent'), /を保存しました。$/);
  } finally {
    await fresh.stop();
  }
});

test('"参照" chooses the current folder through the folder dialog', async () => {
  await clickLater('folderButton');
  await dialogWindow('現在のフォルダーを選択');
  await screenshot('window-folder.png');
  await typeLocation(path.join(dir, 'chosen'));
  await session.waitFor(`return document.getElementById("folderInput").value === ${JSON.stringify(path.join(dir, 'chosen'))}`);
  assert.match(await text('notice'), /^現在のフォルダーを .*chosen にしました。/);
});

test('the commands read what the dialog program printed and how it ended', async () => {
  // A copy of the program in a folder of its own, with a dialog program that
  // answers what the test put beside it.
  const alone = await mkdtemp(path.join(tmpdir(), 'velnor-fake-dialogs-'));
  const fake = path.join(alone, 'velnor-dialogs');
  const binary = await h.copyProgram(alone);
  await writeFile(fake, '#!/bin/sh\nhere=$(dirname "$0")\nprintf \'%s\\0\' "$@" > "$here/args"\n' +
    'cat "$here/out"; cat "$here/err" >&2; exit $(cat "$here/code")\n');
  await chmod(fake, 0o755);
  const answer = async (out, err, code) => {
    await writeFile(path.join(alone, 'out'), out);
    await writeFile(path.join(alone, 'err'), err);
    await writeFile(path.join(alone, 'code'), String(code));
    await rm(path.join(alone, 'args'), { force: true });
  };
  const s = await h.openSession({ display: x.display, profile, binary, env: { PATH: '/usr/bin:/bin' } });
  try {
    await answer(`${dir}/./lesson.md\r\n`, 'warnings are ignored', 0);
    const opened = await s.invoke('open_file_dialog', { initialDirectory: dir });
    assert.equal(opened.ok, true, String(opened.error));
    assert.equal(opened.value.path, await realpath(path.join(dir, 'lesson.md')));
    assert.equal(opened.value.name, 'lesson.md');
    // a typed array, which WebDriver hands over as an object of its indices
    assert.deepEqual(Object.values(opened.value.bytes), [...await readFile(path.join(dir, 'lesson.md'))]);
    const args = (await readFile(path.join(alone, 'args'), 'utf8')).split('\0').slice(0, -1);
    assert.deepEqual(args.slice(0, 5), ['-NoProfile', '-STA', '-ExecutionPolicy', 'Bypass', '-Command']);
    assert.equal(args.length, 6);
    assert.ok(args[5].includes(`$dialog.InitialDirectory = '${dir}';`), args[5]);

    await answer('/nonexistent/x.md\n', '', 0);
    assert.deepEqual(await s.invoke('open_file_dialog', {}),
      { ok: false, error: 'No such file or directory (os error 2)', type: 'string', isError: false });

    await answer('/ignored\n', ' \tboom\r\n', 1);
    assert.equal((await s.invoke('save_file_dialog', { fileName: 'x.md' })).error, 'boom');
    await answer('', '', 3);
    assert.deepEqual(await s.invoke('select_folder_dialog', {}),
      { ok: false, error: '', type: 'string', isError: false });
    await answer('  \n', '', 0);
    assert.deepEqual(await s.invoke('select_folder_dialog', { initialDirectory: null }), { ok: true, value: null });
    await answer(`${dir}/ new.md \n`, '', 0);
    assert.deepEqual(await s.invoke('save_file_dialog', { initialDirectory: dir, fileName: null }),
      { ok: true, value: `${dir}/ new.md` });

    await answer('/x\n', '', 0);
    assert.equal((await s.invoke('save_file_dialog', { fileName: 'a\u0000b.md' })).error, 'nul byte found in provided data');
    await assert.rejects(readFile(path.join(alone, 'args')), 'nothing was started');

    await rm(fake);
    assert.equal((await s.invoke('open_file_dialog', { initialDirectory: dir })).error, 'program not found');
  } finally {
    await s.stop();
    await rm(alone, { recursive: true, force: true });
  }
});
