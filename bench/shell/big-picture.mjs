// Ten references to one picture of 20 MiB (the largest the host reads), in
// the real window: time from the document's load until every image of both
// panes shows, and the peak resident memory of the page's web process by
// then and once the pictures are decoded and painted (an image counts as
// loaded before its pixels are decoded for painting).
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const w = await import('../../tests/window/lib/harness.mjs');
const { noisePng } = await import('../../tests/window/lib/png.mjs');
const LIMIT = 20 * 1024 * 1024;
const REFS = Number(process.env.BENCH_PICTURE_REFS ?? 10);

// noise does not compress: a PNG just under the limit
function bigPng() {
  const side = Number(process.env.BENCH_PICTURE_SIDE ?? 2640);
  return noisePng(side, side);
}

const status = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return '';
  }
};
const kib = (text, key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(text)?.[1] ?? 0);
function webProcessOf(pid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const s = status(entry);
    if (/^Name:\s+WebKitWebProces/m.test(s) && kib(s, 'PPid') === pid) return Number(entry);
  }
  return null;
}

const x = await w.startXvfb();
const profile = await w.makeProfile();
let s;
try {
  const picture = bigPng();
  if (picture.length > LIMIT) throw new Error(`picture of ${picture.length} bytes is over the limit`);
  writeFileSync(join(profile.root, 'big.png'), picture);
  const file = join(profile.root, 'big.md');
  writeFileSync(file, Array.from({ length: REFS }, (_, n) => `## 図${n + 1}\n![大きな写真](big.png:200)\n`).join('\n'));
  const timeoutMs = Number(process.env.BENCH_PICTURE_TIMEOUT_MS ?? 180000);
  s = await w.openSession({ display: x.display, profile, args: [file] });
  const started = Date.now();
  const web = webProcessOf(await s.programPid());
  let peak = 0;
  const sampler = setInterval(() => { peak = Math.max(peak, kib(status(web), 'VmHWM')); }, 50);
  let shown = false;
  let failure = '';
  try {
    await s.waitFor('return document.getElementById("fileName").textContent === "big.md"', 30000);
    await s.waitFor(`return [...document.querySelectorAll('#preview img, #viewer img')]
      .filter((i) => i.complete && i.naturalWidth === ${Number(process.env.BENCH_PICTURE_SIDE ?? 2640)}).length === ${2 * REFS}`, timeoutMs);
    shown = true;
  } catch (error) {
    // a page process that ran out of memory ends the session
    failure = ` (${String(error.message ?? error).slice(0, 80)})`;
  }
  const seconds = (Date.now() - started) / 1000;
  const shownPeak = Math.max(peak, kib(status(web), 'VmHWM'));
  let settled = '';
  if (shown) {
    await s.executeAsync(`const done = arguments[arguments.length - 1];
      Promise.allSettled([...document.querySelectorAll('#preview img, #viewer img')].map((i) => i.decode())).then(() => done(true));`);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const after = Math.max(peak, kib(status(web), 'VmHWM'));
    settled = `; decoded, painted and 2 s on: peak ${(after / 1048576).toFixed(2)} GiB, resident ${(kib(status(web), 'VmRSS') / 1048576).toFixed(2)} GiB`;
  }
  clearInterval(sampler);
  peak = shownPeak;
  console.log(`one ${(picture.length / 1048576).toFixed(1)} MiB picture referenced ${REFS} times (${2 * REFS} images in two panes)`);
  console.log(`  ${shown ? 'all shown after' : `not all shown${failure}, gave up after`} ${seconds.toFixed(1)} s from the start of the window;`
    + ` page process peak resident ${(peak / 1048576).toFixed(2)} GiB (${(peak * 1024 / picture.length).toFixed(1)} × the file)${settled}`);
} finally {
  await s?.stop();
  await x.stop();
  await profile.cleanup();
}
