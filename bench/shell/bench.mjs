// One keystroke in the editor of the 2,000-line, 100-formula handout: time
// from the input event to the next frame, ours against the naive peer
// (markdown-it + katex.renderToString into one pane), in headless Chromium
// and, when the program is built, in the real window under Xvfb; there also
// a bare text field holding the handout, a 200-line worksheet beside the
// same, and the 62-line worksheet with ten 1.9 MB photos beside the same
// worksheet without them; and a burst of real keys into a 2,000-line problem
// collection beside the bare text field and the peer holding the same text.
import { build } from 'esbuild';
import { cpSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHarness, openDocument, serveStatic } from '../../tests/browser/lib/harness.mjs';
import { handout } from '../renderer/handout.mjs';
import { noisePng } from '../../tests/window/lib/png.mjs';
import { heavyCollection } from './heavy.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const buildDir = process.env.VELNOR_BUILD;
const KEYS = Number(process.env.BENCH_KEYS ?? 40);
const WARM = 5;
const { text } = handout();

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const stats = (xs) => ({ median: quantile(xs, 0.5), p95: quantile(xs, 0.95) });
const fmt = (name, s) => `${name.padEnd(34)} median ${s.median.toFixed(1).padStart(7)} ms   p95 ${s.p95.toFixed(1).padStart(7)} ms`;

// Installed in the page: for every input event, the time from the event to
// the end of the next frame (a task posted from the frame's callback runs
// after its style, layout and paint).
const PROBE = `(() => {
  window.__lat = [];
  window.addEventListener('input', (e) => {
    const t0 = e.timeStamp;
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => window.__lat.push(performance.now() - t0);
      ch.port2.postMessage(0);
    });
  }, true);
})();`;

// the caret goes to the middle of the document, as when editing a handout
// (the program's editor takes offsets in the whole text through documentSelection)
const PLACE = (id) => `(() => {
  const e = document.getElementById(${JSON.stringify(id)});
  e.focus();
  const text = e.documentText ?? e.value;
  const mid = text.indexOf('\\n', text.length >> 1);
  if (e.documentText === undefined) e.setSelectionRange(mid, mid);
  else e.documentSelection = [mid, mid];
})();`;

async function peerDir() {
  const dir = mkdtempSync(join(tmpdir(), 'velnor-peer-'));
  await build({ entryPoints: [join(here, 'peer-entry.js')], bundle: true, format: 'iife', outfile: join(dir, 'peer.js'), logLevel: 'warning' });
  cpSync(join(here, 'peer.html'), join(dir, 'index.html'));
  const katex = join(root, 'node_modules', 'katex', 'dist');
  mkdirSync(join(dir, 'vendor', 'katex'), { recursive: true });
  for (const f of ['katex.min.js', 'katex.min.css']) cpSync(join(katex, f), join(dir, 'vendor', 'katex', f));
  cpSync(join(katex, 'fonts'), join(dir, 'vendor', 'katex', 'fonts'), { recursive: true });
  return dir;
}

async function chromiumKeystrokes(page, editorId) {
  await page.evaluate(PROBE);
  await page.evaluate(PLACE(editorId));
  for (let i = 0; i < WARM + KEYS; i++) {
    await page.keyboard.type('a');
    await page.waitForFunction((n) => window.__lat.length >= n, i + 1);
  }
  return (await page.evaluate(() => window.__lat)).slice(WARM);
}

async function inChromium(peer) {
  const h = await startHarness();
  const { server, origin } = await serveStatic(peer);
  try {
    const ours = await openDocument(h, 'handout.md', text);
    await ours.keyboard.press('Control+e');
    const a = await chromiumKeystrokes(ours, 'editor');
    const typeset = await ours.evaluate(() => document.querySelectorAll('#preview .katex').length);
    await ours.close();
    const page = await h.context.newPage();
    await page.goto(`${origin}/index.html`);
    const peerTypeset = await page.evaluate((t) => window.startPeer(t), text);
    const b = await chromiumKeystrokes(page, 'peerEditor');
    await page.close();
    return { ours: stats(a), peer: stats(b), typeset, peerTypeset };
  } finally {
    await h.close();
    await new Promise((r) => server.close(r));
  }
}

// WebDriver has no key events here that reach a textarea reliably, so each
// keystroke is the text change and input event a key press makes.
const SYNTH_KEY = `
  const done = arguments[arguments.length - 1];
  const e = document.getElementById(arguments[0]);
  const n = window.__lat.length;
  const p = e.selectionEnd;
  e.setRangeText('a', p, p, 'end');
  e.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: 'a' }));
  const wait = () => (window.__lat.length > n ? done(window.__lat[n]) : setTimeout(wait, 1));
  wait();`;

async function windowKeystrokes(s, id) {
  await s.execute(PROBE);
  await s.execute(PLACE(id));
  const xs = [];
  for (let i = 0; i < WARM + KEYS; i++) xs.push(await s.executeAsync(SYNTH_KEY, id));
  return xs.slice(WARM);
}

// a photo-like PNG of about 1.9 MB
const photo = (seed) => noisePng(800, 800, (rows) => { rows[1] = seed; });

// The 62-line photo worksheet: ten photos, each with its questions; without
// photos, the same lines with the picture line as plain text.
function photoWorksheet(withPhotos) {
  const lines = ['# 校外学習 観察ワークシート', ''];
  for (let n = 1; n <= 10; n++) {
    lines.push(`## 写真${n}`, withPhotos ? `![写真${n}](photo-${n}.png:240)` : `写真${n}`,
      `気づいたこと $x_${n}$ [brank:l]`, '- 色や形 [brank]', '');
  }
  while (lines.length < 62) lines.push('まとめ [brank:line]');
  return lines.join('\n');
}

const imagesLoaded = `return [...document.querySelectorAll('#preview img, #viewer img')]
  .every((i) => (i.complete && i.naturalWidth > 0) || / \\(画像を読み込めませんでした\\)$/.test(i.alt));`;

const BARE_EDITOR = `
  const editor = document.getElementById('editor');
  const bare = document.createElement('textarea');
  bare.id = 'bareEditor';
  bare.style.cssText = 'position:fixed;inset:0 50vw 0 0;z-index:10;padding:16px;border:0;line-height:1.7;font-family:monospace;';
  bare.value = editor.documentText ?? editor.value;
  document.body.append(bare);`;

// A burst of real keys (X events through XTEST) at ten a second into the
// field with id at the caret: for each key, the wall-clock time from sending
// it to the end of the frame that showed it in the field; for the pane (an
// element observed for changes), the time from the last key to the frame
// after its last change, and whether it then shows the typed word.
const BURST_KEYS = 48;
const BURST_WORD = Array.from({ length: BURST_KEYS }, (_, i) => 'typingburst'[i % 11]).join('');
const BURST_PROBE = `(() => {
  const [fieldId, paneSelector] = arguments;
  const shown = (push) => requestAnimationFrame(() => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => push(Date.now());
    ch.port2.postMessage(0);
  });
  const b = window.__burst = { field: [], pane: 0 };
  document.getElementById(fieldId).addEventListener('input', () => shown((t) => b.field.push(t)));
  const pane = paneSelector ? document.querySelector(paneSelector) : null;
  if (pane) new MutationObserver(() => shown((t) => { b.pane = t; }))
    .observe(pane, { childList: true, subtree: true, characterData: true });
})();`;

async function burst(w, x, s, fieldId, paneSelector, limitMs = 300000) {
  await s.execute(BURST_PROBE, fieldId, paneSelector);
  await s.execute(PLACE(fieldId));
  const win = await w.findWindow(x.display, { pid: await s.programPid() });
  await w.xtool(x.display, 'xdotool', ['windowfocus', '--sync', String(win)]);
  await w.sleep(1000);
  const sent = [];
  const start = Date.now();
  for (let i = 0; i < BURST_KEYS; i++) {
    const due = start + i * 100;
    if (Date.now() < due) await w.sleep(due - Date.now());
    await w.xtool(x.display, 'xdotool', ['key', BURST_WORD[i]]);
    sent.push(Date.now());
  }
  const last = sent[sent.length - 1];
  // the naive peer may not catch up at all: it is given two minutes
  const complete = await s.waitFor(`return window.__burst.field.length >= ${BURST_KEYS}`, limitMs, 200).then(() => true, () => false);
  let paneShows = null;
  if (paneSelector && complete) {
    // the pane has settled: it shows the word, and no redraw is waiting
    paneShows = await s.waitFor(`const p = document.querySelector(${JSON.stringify(paneSelector)});
      return p.textContent.includes(${JSON.stringify(BURST_WORD)}) && !p.hasAttribute('aria-busy')
        && window.__burst.pane > 0 && Date.now() - window.__burst.pane > 500;`, limitMs, 200).then(() => true, () => false);
  }
  const b = await s.execute('return window.__burst');
  const perKey = b.field.slice(0, BURST_KEYS).map((t, i) => t - sent[i]);
  return {
    perKey: stats(perKey), shown: perKey.length, limitMs,
    lastField: complete ? b.field[BURST_KEYS - 1] - last : null,
    pane: paneSelector && paneShows ? b.pane - last : null,
    paneShows,
  };
}

async function heavyBursts(w, x, profile, peer) {
  const { text, formulas } = heavyCollection();
  const file = join(profile.root, 'collection.md');
  writeFileSync(file, text);
  const s = await w.openSession({ display: x.display, profile, args: [file] });
  try {
    await s.waitFor('return document.getElementById("fileName").textContent === "collection.md"', 60000);
    await s.execute('document.getElementById("editPreviewModeButton").click()');
    await s.waitFor(`return document.querySelectorAll("#preview .katex").length >= ${formulas}`, 120000);
    const elements = await s.execute('return document.querySelectorAll("#preview *").length');
    const ours = await burst(w, x, s, 'editor', '#preview');
    await screenshotAfterBurst(w, x, s);
    await s.execute(BARE_EDITOR);
    const bare = await burst(w, x, s, 'bareEditor', null);
    await s.execute('document.getElementById("bareEditor").remove()');
    await s.execute(`const el = document.createElement('script'); el.textContent = arguments[0]; document.head.append(el);`,
      readFileSync(join(peer, 'peer.js'), 'utf8'));
    await s.execute('return window.startPeer(arguments[0])', text);
    const naive = await burst(w, x, s, 'peerEditor', '#peerEditor + div', 120000);
    return { lines: text.split('\n').length, formulas, elements, ours, bare, naive };
  } finally {
    await s.stop();
  }
}

// what the screen shows right after the burst, for a look by eye: the X
// screen itself (ImageMagick's import), else the web view's own picture
async function screenshotAfterBurst(w, x, s) {
  const file = join(buildDir, 'heavy-burst.png');
  const shot = await w.xtool(x.display, 'import', ['-window', 'root', file]);
  if (shot.code === 0) return;
  const png = await s.command('GET', '/screenshot');
  writeFileSync(file, Buffer.from(png, 'base64'));
}

async function inWindow(peer) {
  const w = await import('../../tests/window/lib/harness.mjs');
  const x = await w.startXvfb();
  const profile = await w.makeProfile();
  const open = async (name, content) => {
    const file = join(profile.root, name);
    writeFileSync(file, content);
    const s = await w.openSession({ display: x.display, profile, args: [file] });
    await s.waitFor(`return document.getElementById("fileName").textContent === ${JSON.stringify(name)}`, 30000);
    await s.execute('document.getElementById("editPreviewModeButton").click()');
    await s.waitFor(imagesLoaded, 60000);
    return s;
  };
  let s;
  try {
    s = await open('handout.md', text);
    const a = await windowKeystrokes(s, 'editor');
    const typeset = await s.execute('return document.querySelectorAll("#preview .katex").length');
    // the floor: the web view's own text field with the same text, drawing nothing
    await s.execute(BARE_EDITOR);
    const handoutBare = await windowKeystrokes(s, 'bareEditor');
    await s.execute('document.getElementById("bareEditor").remove()');
    // the peer runs in the same web view, on the page's own copy of KaTeX
    await s.execute(`const el = document.createElement('script'); el.textContent = arguments[0]; document.head.append(el);`,
      readFileSync(join(peer, 'peer.js'), 'utf8'));
    const peerTypeset = await s.execute('return window.startPeer(arguments[0])', text);
    const b = await windowKeystrokes(s, 'peerEditor');
    await s.stop();

    s = await open('worksheet-200.md', text.split('\n').slice(0, 200).join('\n'));
    const sheet = await windowKeystrokes(s, 'editor');
    // the floor: the web view's own text field with the same text, drawing nothing
    await s.execute(BARE_EDITOR);
    const bare = await windowKeystrokes(s, 'bareEditor');
    await s.stop();

    for (let n = 1; n <= 10; n++) writeFileSync(join(profile.root, `photo-${n}.png`), photo(n));
    s = await open('photos.md', photoWorksheet(true));
    const photos = await windowKeystrokes(s, 'editor');
    const shown = await s.execute('return [...document.querySelectorAll("#preview img")].filter((i) => i.naturalWidth > 0).length');
    await s.stop();
    s = await open('no-photos.md', photoWorksheet(false));
    const plain = await windowKeystrokes(s, 'editor');
    await s.stop();
    const heavy = process.env.BENCH_HEAVY === '0' ? null : await heavyBursts(w, x, profile, peer);
    return {
      heavy,
      ours: stats(a), peer: stats(b), typeset, peerTypeset, handoutBare: stats(handoutBare),
      sheet: stats(sheet), bare: stats(bare), photos: stats(photos), plain: stats(plain), shown,
    };
  } finally {
    await s?.stop();
    await x.stop();
    await profile.cleanup();
  }
}

function report(where, r, target) {
  if (!r.ours) {
    heavyReport(r.heavy);
    return;
  }
  console.log(`${where}: formulas typeset, ours ${r.typeset} per pane (two panes), peer ${r.peerTypeset} (one pane)`);
  console.log(fmt('  ours: input → next frame', r.ours));
  console.log(fmt('  peer: input → next frame', r.peer));
  console.log(`  ratio ours/peer  median ${(r.ours.median / r.peer.median).toFixed(2)}  p95 ${(r.ours.p95 / r.peer.p95).toFixed(2)}${target ? '  (target <= 0.25)' : ''}`);
  if (!r.sheet) return;
  console.log(fmt('  the handout, bare text field', r.handoutBare) + '   (no drawing at all: the floor here)');
  console.log(`  ratio floor/peer median ${(r.handoutBare.median / r.peer.median).toFixed(2)}: the part of the handout's keystroke that is the text field's own`);
  console.log(fmt('  200-line worksheet', r.sheet) + '   (target median <= 16 ms)');
  console.log(fmt('  the same text, bare text field', r.bare) + '   (no drawing at all: the floor here)');
  console.log(fmt(`  photo worksheet (${r.shown} of 10 shown)`, r.photos));
  console.log(fmt('  same without photos', r.plain));
  console.log(`  ratio photos/none  median ${(r.photos.median / r.plain.median).toFixed(2)}  p95 ${(r.photos.p95 / r.plain.p95).toFixed(2)}  (target <= 1.1)`);
  if (r.heavy) heavyReport(r.heavy);
}

function heavyReport(heavy) {
  console.log(`  problem collection: ${heavy.lines} lines, ${heavy.formulas} formulas, ${heavy.elements} elements in the preview;`
    + ` a burst of ${BURST_KEYS} real keys at 10 a second`);
  const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;
  const row = (name, b) => console.log(`    ${name.padEnd(16)} key → shown median ${ms(b.perKey.median)}  p95 ${ms(b.perKey.p95)}`
    + (b.lastField === null ? `   only ${b.shown} of ${BURST_KEYS} keys shown ${b.limitMs / 1000} s after the burst`
      : `   last key → field ${ms(b.lastField)}`)
    + (b.paneShows === null ? '' : b.paneShows ? `   → pane ${ms(b.pane)}` : '   (the pane did not show the word)'));
  row('ours', heavy.ours);
  row('bare text field', heavy.bare);
  row('naive peer', heavy.naive);
  console.log(`    ratio ours/bare median ${(heavy.ours.perKey.median / heavy.bare.perKey.median).toFixed(2)} (target <= 2);`
    + ' targets: last key → field <= 300 ms, → preview <= 1500 ms');
  console.log(`    screenshot right after the burst: ${join(buildDir, 'heavy-burst.png')}`);
}

const peer = await peerDir();
try {
  if (process.env.BENCH_HEAVY_ONLY === '1') {
    // the problem collection's bursts alone (BENCH_HEAVY_ONLY=1)
    const w = await import('../../tests/window/lib/harness.mjs');
    const x = await w.startXvfb();
    const profile = await w.makeProfile();
    try {
      report('real window (WebKitGTK, Xvfb)', { heavy: await heavyBursts(w, x, profile, peer) }, false);
    } finally {
      await x.stop();
      await profile.cleanup();
    }
    process.exit(0);
  }
  console.log(`handout: ${text.split('\n').length} lines; ${KEYS} keystrokes after ${WARM} warm-up`);
  report('headless Chromium', await inChromium(peer), false);
  if (existsSync(join(buildDir, 'velnor'))) report('real window (WebKitGTK, Xvfb)', await inWindow(peer), true);
  else console.log(`real window: skipped, ${join(buildDir, 'velnor')} is not built`);
} finally {
  rmSync(peer, { recursive: true, force: true });
}
