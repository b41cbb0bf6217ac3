// Driving GTK dialogs with xdotool: key presses and typing on one display.
import { xtool } from './harness.mjs';

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// xdotool on `display`; resolves with its output, rejects on a non-zero exit.
export async function xdo(display, ...args) {
  const r = await xtool(display, 'xdotool', args.map(String));
  if (r.code !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

// Types a path into a file chooser's location field and confirms it.
export async function typeLocation(display, text) {
  await xdo(display, 'key', '--clearmodifiers', 'ctrl+l');
  await pause(300);
  await xdo(display, 'type', '--delay', '25', text);
  await pause(400);
  await xdo(display, 'key', 'Return');
}
