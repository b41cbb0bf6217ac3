// The check of both rendered panes against the whole fragment drawn afresh,
// for the redraw tests: a page whose host answers the opened document and
// its pictures, and window.__compare(text, markdown) in it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { build } from 'esbuild';
import { startHarness } from './harness.mjs';
import { panesDrawn } from './page-actions.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

// the renderer and the typesetting on their own, for the fresh full drawing
export async function freshRenderer() {
  const out = await build({
    stdin: {
      contents: `export { renderMarkdown, renderPlainText } from './web/app/render/markdown.js';
        export { renderMath } from './web/app/render/math.js';
`,
      resolveDir: root,
    },
    bundle: true, format: 'iife', globalName: '__fresh', footer: { js: 'window.__fresh = __fresh;' }, write: false, logLevel: 'warning',
  });
  return out.outputFiles[0].text;
}

// a 2 × 3 pixel PNG
const PNG = [...Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAAC0lEQVR4nGNgwAIAABUAAapll8QAAAAASUVORK5CYII=', 'base64')];

// Runs in the page: a host whose pictures differ by path (the bytes after
// IEND carry it), sources with "bad" in them failing; and the check of both
// panes against the whole fragment drawn into a fresh box.
function installChecks([png, name, bytes]) {
  const picture = (p) => [...png, ...new TextEncoder().encode(p)];
  const answers = {
    get_startup_mode: 'normal',
    get_startup_file_path: `/docs/${name}`,
    read_file_from_path: { path: `/docs/${name}`, name, folder: '/docs', bytes },
  };
  window.__reads = [];
  window.__VELNOR__ = {
    invoke(name, args) {
      if (name in answers) return Promise.resolve(answers[name]);
      if (name !== 'read_image_file') return Promise.reject(`Command ${name} not found`);
      window.__reads.push(args.imagePath);
      return args.imagePath.includes('bad') ? Promise.reject('画像ファイルが見つかりません。')
        : Promise.resolve({ mime: 'image/png', bytes: picture(args.imagePath) });
    },
  };
  window.__expected = (text, markdown) => {
    const box = document.createElement('div');
    box.innerHTML = markdown ? window.__fresh.renderMarkdown(text) : window.__fresh.renderPlainText(text);
    window.__fresh.renderMath(box);
    for (const img of box.querySelectorAll('img[data-md-image-src]')) {
      const source = img.getAttribute('data-md-image-src');
      if (/^(https?:\/\/|data:image\/)/i.test(source)) img.src = source;
      else if (source.includes('bad')) img.alt = `${img.getAttribute('alt') || source} (画像を読み込めませんでした)`;
      else img.setAttribute('src', `picture of ${source}`);
    }
    return box.innerHTML;
  };
  // A pane with each object URL put back as the picture it holds (checked
  // byte for byte: the right bytes for that source, one URL per source).
  const shownPane = async (id) => {
    const copy = document.getElementById(id).cloneNode(true);
    const urls = new Map();
    for (const img of copy.querySelectorAll('img[src^="blob:"]')) {
      const source = img.getAttribute('data-md-image-src');
      if (!urls.has(img.src)) {
        const bytes = [...new Uint8Array(await (await fetch(img.src)).arrayBuffer())];
        urls.set(img.src, bytes.join() === picture(source).join() ? source : `wrong bytes for ${source}`);
      }
      if (urls.get(img.src) !== source) return `${img.src}: ${urls.get(img.src)} shown for ${source}`;
      img.setAttribute('src', `picture of ${source}`);
    }
    const perSource = new Set(urls.values());
    if (perSource.size !== urls.size) return 'a source has more than one object URL';
    return copy.innerHTML;
  };
  // null when both panes hold the fresh drawing, else what differs
  window.__compare = async (text, markdown) => {
    const expected = window.__expected(text, markdown);
    for (const id of ['preview', 'viewer']) {
      const got = await shownPane(id);
      if (got !== expected) {
        let at = 0;
        while (got[at] === expected[at]) at++;
        return { id, at, got: got.slice(Math.max(0, at - 120), at + 120), expected: expected.slice(Math.max(0, at - 120), at + 120) };
      }
    }
    return null;
  };
}

// The document opened in a new page of the harness h, with the checks.
export async function openWithChecks(h, fresh, name, text, mode = 'preview', waitDrawn = true) {
  const page = await h.context.newPage();
  page.on('pageerror', (e) => h.errors.push(String(e)));
  await page.addInitScript({ content: fresh });
  await page.addInitScript(installChecks, [PNG, name, [...Buffer.from(text)]]);
  await page.goto(`${h.origin}/index.html`);
  await page.waitForFunction((n) => document.getElementById('notice')?.textContent.startsWith(n), name);
  if (mode === 'preview') await page.keyboard.press('Control+e');
  // a long document's far blocks are drawn a moment later
  if (waitDrawn) await panesDrawn(page);
  // the pictures of the opened document have been answered
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  return page;
}

// For a test file of checked redraws: starts the harness and the fresh
// renderer before its tests and closes them after. `open` is openWithChecks
// on them; `errors()` the page errors seen so far.
export function checkedRedraws() {
  let h;
  let fresh;
  before(async () => {
    h = await startHarness();
    fresh = await freshRenderer();
  });
  after(async () => { await h?.close(); });
  return { open: (...args) => openWithChecks(h, fresh, ...args), errors: () => h.errors };
}
