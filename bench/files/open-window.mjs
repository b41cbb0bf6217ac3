// Opening big documents in the real window, this build beside an earlier
// one (VELNOR_BENCH_BEFORE, a build folder), in one run: "開く" pressed →
// the opened notice painted → the first screen painted, then three keys typed
// (xdotool) and the time from the last one until the editor shows them, and
// the peak memory of every process
// of the program. The documents are written at run time. A fake velnor-dialogs
// beside a copy of each program answers the open dialog with the document's
// path, so the road is the user's: button, open_file_dialog, read, decode, draw.
import { mkdtemp, writeFile, rm, readdir, readFile, mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import * as w from '../../tests/window/lib/harness.mjs';
import { xdo } from '../../tests/window/lib/xdo.mjs';

const Encoding = createRequire(import.meta.url)('encoding-japanese');
const GIVE_UP_MS = Number(process.env.BENCH_GIVE_UP_MS ?? 60000);
const BEFORE = process.env.VELNOR_BENCH_BEFORE || '';
const ONLY = process.env.BENCH_ONLY ? process.env.BENCH_ONLY.split(',') : null;

const PROSE = '第1問　次の文章を読んで、問いに答えなさい。Answer: x = 42 ①～③（全角）';
function fill(bytes, make) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const part = make(i);
    parts.push(part);
    size += Buffer.byteLength(part);
  }
  return parts.join('');
}
const plain = (bytes) => fill(bytes, (i) => (i % 40 === 0 ? `## 第${i / 40 + 1}章\n\n` : `${PROSE} ${i}\n\n`));

const DOCUMENTS = [
  ['plain-10mb.md', () => Buffer.from(plain(10e6))],
  ['formulas-50k.md', () => Buffer.from(Array.from({ length: 50000 },
    (_, i) => `問${i + 1}. \\(x^{${i % 9 + 1}}+${i}\\) を計算しなさい。\n\n`).join(''))],
  ['blanks-50k.md', () => Buffer.from(Array.from({ length: 50000 }, (_, i) => `${i + 1}. 答え [brank]\n\n`).join(''))],
  ['one-line-10mb.md', () => Buffer.from(fill(10e6, (i) => `${PROSE} ${i} `))],
  ['sjis-8mb.txt', () => Buffer.from(Encoding.convert(fill(10.8e6, (i) => `${PROSE} ${i}\r\n`),
    { from: 'UNICODE', to: 'SJIS', type: 'arraybuffer' }))],
  ['plain-100mb.md', () => Buffer.from(plain(100e6))],
];

// Peak resident memory (VmHWM) of the program and every process below it.
async function peakMemory(root) {
  const parent = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const within = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  const rows = [];
  for (const pid of parent.keys()) {
    if (!within(pid)) continue;
    try {
      const status = await readFile(`/proc/${pid}/status`, 'utf8');
      const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? '?';
      const kb = Number(/^VmHWM:\s*(\d+)/m.exec(status)?.[1] ?? 0);
      rows.push({ name, mb: kb / 1024 });
    } catch { /* gone */ }
  }
  return rows;
}

// "開く" pressed; the moment the notice says the document is open, and the
// frames after it: the first one painted with the notice, and the first one
// with the viewer holding the document's first text.
const OPEN = `
  const done = arguments[arguments.length - 1];
  const [name, first] = arguments;
  const notice = document.getElementById('notice');
  const viewer = document.getElementById('viewer');
  const expected = name + ' を開きました。';
  const content = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
  const frame = (then) => requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => then(performance.now());
    ch.port2.postMessage(0);
  });
  let noticed = 0;
  let painted = 0;
  const screen = () => frame((t) => {
    if (!painted) painted = t - t0;
    if ((viewer.textContent || '').includes(first)) done({ noticed, painted, screen: t - t0 });
    else screen();
  });
  Object.defineProperty(notice, 'textContent', {
    configurable: true,
    get() { return content.get.call(this); },
    set(v) {
      content.set.call(this, v);
      if (!String(v).startsWith(expected)) return;
      noticed = performance.now() - t0;
      delete notice.textContent;
      screen();
    },
  });
  const t0 = performance.now();
  document.getElementById('openButton').click();`;

const SHOWN = `
  const done = arguments[arguments.length - 1];
  const e = document.getElementById('editor');
  const check = () => requestAnimationFrame(() => {
    if (e.value.startsWith(arguments[0])) {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => done(true);
      ch.port2.postMessage(0);
    } else setTimeout(check, 5);
  });
  check();`;

// null when the page has not answered in ms (or the driver gave up first)
function withTimeout(promise, ms) {
  let timer;
  return Promise.race([promise.catch(() => null), new Promise((resolve) => { timer = setTimeout(() => resolve(null), ms); })])
    .finally(() => clearTimeout(timer));
}

async function measure(x, binary, file, name, first) {
  const profile = await w.makeProfile();
  const s = await w.openSession({ display: x.display, profile, binary, args: ['--new'], timeoutMs: 60000 });
  const result = { open: null, keys: null, memory: [] };
  try {
    await s.waitFor('return document.getElementById("fileName").textContent === "untitled.md"', 30000);
    await writeFile(path.join(path.dirname(binary), 'pick'), file);
    const pid = await s.programPid();
    result.open = await withTimeout(s.executeAsync(OPEN, name, first), GIVE_UP_MS);
    if (result.open) {
      // three keys at the document's start, in the editor beside the preview
      const t1 = performance.now();
      await withTimeout(s.execute(`document.getElementById('editPreviewModeButton').click();
        const e = document.getElementById('editor'); e.focus(); e.setSelectionRange(0, 0); e.scrollTop = 0;`), GIVE_UP_MS);
      await withTimeout(s.executeAsync('requestAnimationFrame(() => setTimeout(arguments[arguments.length - 1], 200))'), GIVE_UP_MS);
      result.edit = performance.now() - t1;
      await xdo(x.display, 'type', '--delay', '100', 'abc');
      // from the last key sent (xdotool's gaps between the keys are its own)
      const sent = performance.now();
      const shown = await withTimeout(s.executeAsync(SHOWN, 'abc'), GIVE_UP_MS);
      if (shown) result.keys = performance.now() - sent;
    }
    result.memory = await peakMemory(pid);
  } finally {
    await s.stop().catch(() => {});
    await profile.cleanup();
  }
  return result;
}

async function programIn(dir, binary) {
  await mkdir(dir, { recursive: true });
  const copy = await w.copyProgram(dir, binary);
  const dialogs = path.join(dir, 'velnor-dialogs');
  // the open dialog "chooses" the path written to ./pick
  await writeFile(dialogs, `#!/bin/sh\ncat "$(dirname "$0")/pick"\n`, { mode: 0o755 });
  return copy;
}

const work = await mkdtemp(path.join(tmpdir(), 'velnor-open-bench-'));
const x = await w.startXvfb();
try {
  const builds = [['now', await programIn(path.join(work, 'now'), w.PROGRAM)]];
  if (BEFORE) builds.push(['before', await programIn(path.join(work, 'before'), path.join(BEFORE, 'velnor'))]);
  else console.log('(VELNOR_BENCH_BEFORE not set: no earlier build to compare with)');
  console.log(`Opening big documents in the real window (gives up after ${GIVE_UP_MS / 1000} s)`);
  const ms = (v) => (v == null ? `> ${GIVE_UP_MS / 1000} s`.padStart(9) : `${v.toFixed(0).padStart(6)} ms`);
  for (const [name, make] of DOCUMENTS) {
    if (ONLY && !ONLY.some((o) => name.includes(o))) continue;
    const bytes = make();
    const file = path.join(work, name);
    await writeFile(file, bytes);
    const first = name.endsWith('.txt') ? '第1問' : name.startsWith('one-line') ? '第1問' : name.startsWith('formulas') ? '問1.' : name.startsWith('blanks') ? '答え' : '第1章';
    console.log(`${name} (${(bytes.length / 1e6).toFixed(1)} MB)`);
    for (const [label, binary] of builds) {
      const r = await measure(x, binary, file, name, first);
      const mem = r.memory.map((m) => `${m.name} ${m.mb.toFixed(0)}`).join(', ');
      console.log(`  ${label.padEnd(6)} notice set ${ms(r.open?.noticed)}  painted ${ms(r.open?.painted)}` +
        `  first screen ${ms(r.open?.screen)}  to editing ${ms(r.edit)}  last of 3 keys shown ${ms(r.keys)}  peak MB: ${mem}`);
    }
    await rm(file);
  }
} finally {
  await x.stop();
  await rm(work, { recursive: true, force: true });
}
