// velnor-dialogs on its own under Xvfb: the real GTK dialogs answered with
// xdotool, and what the host then reads from the program's output.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, mkdir, writeFile, rm, access } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import * as h from './lib/harness.mjs';
import { pause, xdo as xdoOn, typeLocation as typeLocationOn } from './lib/xdo.mjs';

const STANDIN = path.join(h.BUILD, 'velnor-dialogs');
const SHOTS = path.join(h.BUILD, 'test-artifacts', 'dialogs');

// The script pieces exactly as the host writes them.
const PREAMBLE = '$OutputEncoding = [System.Text.UTF8Encoding]::new($false); [Console]::OutputEncoding = $OutputEncoding; ';
const LOAD = "[System.Reflection.Assembly]::LoadWithPartialName('System.Windows.Forms') | Out-Null; ";
const FILTER = "$dialog.Filter = 'Markdown/Text/CSV (*.md;*.txt;*.csv)|*.md;*.txt;*.csv|All files (*.*)|*.*'; ";
const SHOW = (what) => ` if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.${what} }`;
const quote = (s) => s.replace(/['\u2018-\u201B]/g, (c) => c + c);
const clause = (dir) => `$dialog.InitialDirectory = '${quote(dir)}';`;
const openScript = (dir) =>
  LOAD + '$dialog = New-Object System.Windows.Forms.OpenFileDialog; ' + FILTER + "$dialog.Title = 'ファイルを開く'; " +
  clause(dir) + SHOW('FileName');
const saveScript = (name, dir) =>
  LOAD + '$dialog = New-Object System.Windows.Forms.SaveFileDialog; ' + FILTER + `$dialog.FileName = '${quote(name)}'; ` +
  '$dialog.OverwritePrompt = $true; ' + clause(dir) + SHOW('FileName');
const folderScript = (dir) =>
  LOAD + '$dialog = New-Object System.Windows.Forms.FolderBrowserDialog; ' +
  "$dialog.Description = '現在のフォルダーを選択'; $dialog.ShowNewFolderButton = $true; " + clause(dir) +
  SHOW('SelectedPath');

let x;
let profile;
let dir;

const xdo = (...args) => xdoOn(x.display, ...args);

async function screenshot(name) {
  await mkdir(SHOTS, { recursive: true });
  await new Promise((resolve) => {
    execFile('import', ['-display', x.display, '-window', 'root', path.join(SHOTS, name)], () => resolve());
  });
}

// Starts the stand-in on a script, waits for its window, runs `act` on it and
// returns how the program ended.
async function dialog(script, windowName, act) {
  const prog = await h.startProgram({
    display: x.display, profile, binary: STANDIN,
    args: ['-NoProfile', '-STA', '-ExecutionPolicy', 'Bypass', '-Command', PREAMBLE + script],
  });
  const win = await h.findWindow(x.display, { pid: prog.pid, name: `^${windowName}$`, timeoutMs: 15000 });
  if (!win) {
    await prog.kill();
    assert.fail(`no window named ${windowName}: ${(await prog.exited).stderr}`);
  }
  await pause(400);  // the folder listing fills in after the window maps
  await xdo('windowfocus', '--sync', String(win));
  await act(win, prog);
  const result = await prog.exited;
  return result;
}

const typeLocation = (text) => typeLocationOn(x.display, text);

before(async () => {
  x = await h.startXvfb({ size: '1280x900x24' });
  profile = await h.makeProfile();
  dir = await mkdtemp(path.join(tmpdir(), 'velnor-standin-'));
  await writeFile(path.join(dir, 'only.md'), '# only\n');
  await writeFile(path.join(dir, 'notes.txt'), 'x');
  await mkdir(path.join(dir, 'sub'));
});

after(async () => {
  await x?.stop();
  await profile?.cleanup();
  if (dir) await rm(dir, { recursive: true, force: true });
});

test('open dialog: starts in the given folder, prints the chosen file, cancel prints nothing', async () => {
  const chosen = await dialog(openScript(dir), 'ファイルを開く', async () => {
    await screenshot('open.png');
    await typeLocation('only.md');  // relative: resolved in the folder the dialog starts in
  });
  assert.equal(chosen.status, 0, chosen.stderr);
  assert.equal(chosen.stdout, path.join(dir, 'only.md') + '\n');

  const cancelled = await dialog(openScript(dir), 'ファイルを開く', () => xdo('key', 'Escape'));
  assert.equal(cancelled.status, 0, cancelled.stderr);
  assert.equal(cancelled.stdout, '');
});

test('save dialog: proposes the name unchanged and asks before replacing a file', async () => {
  const name = "it's ‘授業’ メモ.md";
  const fresh = await dialog(saveScript(name, dir), '名前を付けて保存', async () => {
    await screenshot('save.png');
    await xdo('key', 'Return');
  });
  assert.equal(fresh.status, 0, fresh.stderr);
  assert.equal(fresh.stdout, path.join(dir, name) + '\n');
  await assert.rejects(access(path.join(dir, name)), 'the stand-in only names the file');

  const replaced = await dialog(saveScript('only.md', dir), '名前を付けて保存', async (win, prog) => {
    await xdo('key', 'Return');
    const question = await h.findWindow(x.display, { pid: prog.pid, name: '^名前を付けて保存の確認$', timeoutMs: 10000 });
    assert.ok(question, 'the overwrite question is shown');
    await pause(300);
    await screenshot('save-overwrite.png');
    await xdo('windowfocus', '--sync', String(question));
    await xdo('key', 'Return');  // "はい"
  });
  assert.equal(replaced.status, 0, replaced.stderr);
  assert.equal(replaced.stdout, path.join(dir, 'only.md') + '\n');

  const declined = await dialog(saveScript('only.md', dir), '名前を付けて保存', async (win, prog) => {
    await xdo('key', 'Return');
    const question = await h.findWindow(x.display, { pid: prog.pid, name: '^名前を付けて保存の確認$', timeoutMs: 10000 });
    assert.ok(question);
    await pause(300);
    await xdo('windowfocus', '--sync', String(question));
    await xdo('key', 'Escape');  // back to the dialog
    await pause(300);
    await xdo('windowfocus', '--sync', String(win));
    await xdo('key', 'Escape');
  });
  assert.equal(declined.status, 0, declined.stderr);
  assert.equal(declined.stdout, '');
});

test('folder dialog: titled with the description, answers the start folder or the chosen one', async () => {
  const start = await dialog(folderScript(dir), '現在のフォルダーを選択', async () => {
    await screenshot('folder.png');
    await xdo('key', 'Return');
  });
  assert.equal(start.status, 0, start.stderr);
  assert.equal(start.stdout, dir + '\n');

  const sub = await dialog(folderScript(dir), '現在のフォルダーを選択', () => typeLocation(path.join(dir, 'sub')));
  assert.equal(sub.status, 0, sub.stderr);
  assert.equal(sub.stdout, path.join(dir, 'sub') + '\n');
});
