// Ctrl+S in the real window until the saved notice has been painted, on the
// 2,000-line handout, a 5 MB Shift_JIS .txt and a 10,000-row formula table,
// side by side with the page's text-to-bytes step plus the host's write alone (the floor)
// and with a redraw of the unchanged document alone (what the save ends with).
import { build } from 'esbuild';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as w from '../../tests/window/lib/harness.mjs';
import { handout } from '../renderer/handout.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const Encoding = createRequire(import.meta.url)('encoding-japanese');
const sjis = (text) => Buffer.from(Encoding.convert(text, { from: 'UNICODE', to: 'SJIS', type: 'arraybuffer' }));
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const TABLE_ROUNDS = Number(process.env.BENCH_TABLE_ROUNDS ?? 1);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function bigText() {
  const line = '第1問　次の文章を読んで、問いに答えなさい。Answer: x = 42 ①～③（全角）\r\n';
  const bytes = sjis(line).length;
  return line.repeat(Math.ceil(5_000_000 / bytes));
}

function formulaTable() {
  const rows = ['| 番号 | 式 | 答え |', '|---|---|---|'];
  for (let i = 1; i <= 10000; i++) rows.push(`| ${i} | \\(x^{${i % 9 + 1}}+${i}\\) | [brank] |`);
  return rows.join('\r\n') + '\r\n';
}

// From the key press to the end of the first frame after the notice says
// "saved". The notice is written just before the closing redraw, in the same
// task: a setter on the notice element takes that moment, which splits the
// save into its own work (encode, write) and the redraw with its frame.
const SAVE = `
  const done = arguments[arguments.length - 1];
  const notice = document.getElementById('notice');
  const expected = document.getElementById('fileName').textContent + ' を保存しました。';
  const content = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
  let noticed = 0;
  Object.defineProperty(notice, 'textContent', {
    configurable: true,
    get() { return content.get.call(this); },
    set(v) {
      content.set.call(this, v);
      if (v !== expected) return;
      noticed = performance.now();
      delete notice.textContent;
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => done({ total: performance.now() - t0, own: noticed - t0 });
        ch.port2.postMessage(0);
      });
    },
  });
  // The notice is left as it is: emptied, it would be a shorter line, and
  // the pane below would change height and be laid out anew (with 10,000
  // formulas, ~0.4 s) twice per save, which no save in use does.
  const t0 = performance.now();
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));`;

// The redraw a save ends with, alone: the line-end select "changed" to the
// value it has, which redraws the unchanged document.
const REDRAW = `
  const done = arguments[arguments.length - 1];
  const select = document.getElementById('newlineSelect');
  const t0 = performance.now();
  select.dispatchEvent(new Event('change'));
  requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => done(performance.now() - t0);
    ch.port2.postMessage(0);
  });`;

// One keystroke at the end of the document, as a user edits before saving.
// Its redraw asks the host for the document's pictures; the bridge answers in
// order, so once a command sent after them has its answer, none is left to
// queue ahead of the save's write.
const EDIT = `
  const done = arguments[arguments.length - 1];
  const e = document.getElementById('editor');
  e.setRangeText('a', e.value.length, e.value.length, 'end');
  e.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: 'a' }));
  requestAnimationFrame(() => setTimeout(() => {
    window.__VELNOR__.invoke('get_startup_mode', {}).finally(() => setTimeout(done, 50));
  }, 0));`;

async function measure(x, profile, floorScript, name, text, rounds) {
  const file = join(profile.root, name);
  writeFileSync(file, sjis(text));
  const s = await w.openSession({ display: x.display, profile, args: [file], timeoutMs: 120000 });
  try {
    await s.waitFor(`return document.getElementById("fileName").textContent === ${JSON.stringify(name)}`, 120000);
    await s.execute('const el = document.createElement("script"); el.textContent = arguments[0]; document.head.append(el);', floorScript);
    const saves = [];
    const owns = [];
    const floors = [];
    const redraws = [];
    const encodes = [];
    for (let i = 0; i < rounds; i++) {
      await s.executeAsync(EDIT);
      const save = await s.executeAsync(SAVE);
      saves.push(save.total);
      owns.push(save.own);
      const f = await s.executeAsync('window.__saveFloor(arguments[0]).then(arguments[arguments.length - 1])', file);
      floors.push(f.total);
      encodes.push(f.encode);
      redraws.push(await s.executeAsync(REDRAW));
    }
    const state = await s.execute('return [document.getElementById("dirtyState").textContent, document.getElementById("encodingSelect").value]');
    if (state[0] !== '保存済み' || state[1] !== 'Shift-JIS') throw new Error(`${name}: not saved as Shift-JIS: ${state}`);
    return { save: median(saves), own: median(owns), floor: median(floors), encode: median(encodes), redraw: median(redraws), bytes: readFileSync(file).length };
  } finally {
    await s.stop();
  }
}

const bundle = await build({
  entryPoints: [join(here, 'floor-entry.js')], bundle: true, format: 'iife', write: false, logLevel: 'warning',
});
const floorScript = bundle.outputFiles[0].text;
const x = await w.startXvfb();
const profile = await w.makeProfile();
try {
  const docs = [
    ['handout.md', handout().text.replace(/\n/g, '\r\n'), ROUNDS, true],
    ['big.txt', bigText(), ROUNDS, true],
    ['table.md', formulaTable(), TABLE_ROUNDS, false],
  ];
  console.log(`Ctrl+S in the real window, medians of ${ROUNDS} rounds (table: ${TABLE_ROUNDS}), each after one keystroke`);
  for (const [name, text, rounds, target] of docs) {
    if (rounds <= 0) continue;
    const r = await measure(x, profile, floorScript, name, text, rounds);
    console.log(`${name} (${(r.bytes / 1e6).toFixed(2)} MB Shift_JIS)`);
    console.log(`  Ctrl+S → saved notice painted        ${r.save.toFixed(1).padStart(9)} ms`);
    console.log(`    of it before the closing redraw     ${r.own.toFixed(1).padStart(9)} ms`);
    console.log(`  floor: line ends, encode, host write  ${r.floor.toFixed(1).padStart(9)} ms  (encode ${r.encode.toFixed(1)} ms)`);
    console.log(`  redraw of the unchanged document     ${r.redraw.toFixed(1).padStart(9)} ms  (alone, for comparison)`);
    console.log(`  ratio save / floor ${(r.save / r.floor).toFixed(2)}${target ? '  (target <= 1.5)' : ''};` +
      ` before the closing redraw ${(r.own / r.floor).toFixed(2)}`);
  }
} finally {
  await x.stop();
  await profile.cleanup();
}
