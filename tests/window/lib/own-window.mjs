// The program run as a user runs it (without --automation, so its own GTK
// question boxes show), driven by keys alone. Without a WebDriver session the
// page cannot be asked what state it is in, so the tests wait for what they
// can see from outside: the start-up document read from disk, a box titled
// "Velnor" shown, a box gone, the program ended.
import { statSync, utimesSync } from 'node:fs';
import { xtool } from './harness.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function xdo(display, ...args) {
  const r = await xtool(display, 'xdotool', args.map(String));
  if (r.code !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

// Makes the next read of `file` visible: its access time is put before its
// change time, which a read then moves forward (also under relatime).
export function markUnread(file) {
  const { mtime } = statSync(file);
  utimesSync(file, new Date(mtime.getTime() - 60_000), mtime);
}

// Resolves once the file marked with markUnread has been read: the program
// reads its start-up document when the page asks for it, which it does after
// all its listeners are in place, so from then on the page hears the keys.
export async function waitUntilRead(file, timeoutMs = 30000) {
  const { atimeMs, mtimeMs } = statSync(file);
  if (atimeMs >= mtimeMs) throw new Error(`${file} was not marked unread`);
  const deadline = Date.now() + timeoutMs;
  while (statSync(file).atimeMs < mtimeMs) {
    if (Date.now() > deadline) throw new Error(`the program did not read ${file} in ${timeoutMs} ms`);
    await sleep(50);
  }
}

// A visible window of the process titled exactly "Velnor" besides its main
// window: the program's question box. null when none shows in time.
export async function findBox(display, pid, main, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const r = await xtool(display, 'xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Velnor$']);
    const box = r.stdout.split('\n').map(Number).find((id) => id && id !== main);
    if (box) return box;
    if (Date.now() > deadline) return null;
    await sleep(100);
  }
}

// Gives a window the keyboard and waits until it has it: a box just mapped
// may not take the focus yet, and keys sent then would reach the window
// behind it.
export async function focus(display, window, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await xtool(display, 'xdotool', ['windowfocus', String(window)]);
    const r = await xtool(display, 'xdotool', ['getwindowfocus']);
    if (Number(r.stdout.trim()) === window) return;
    if (Date.now() > deadline) throw new Error(`window ${window} did not take the focus`);
    await sleep(100);
  }
}

// Focuses the box (there is no window manager to do it), presses the keys
// and waits until the box has gone.
export async function answerBox(display, box, ...keys) {
  await focus(display, box);
  for (const key of keys) await xdo(display, 'key', '--clearmodifiers', key);
  const deadline = Date.now() + 15000;
  for (;;) {
    const r = await xtool(display, 'xdotool', ['search', '--onlyvisible', '--name', '^Velnor$']);
    if (!r.stdout.split('\n').map(Number).includes(box)) return;
    if (Date.now() > deadline) throw new Error('the box did not close on its answer');
    await sleep(100);
  }
}

// Resolves with the program's end, or null when it is still running after timeoutMs.
export function endWithin(prog, timeoutMs) {
  return Promise.race([prog.exited, sleep(timeoutMs).then(() => null)]);
}
