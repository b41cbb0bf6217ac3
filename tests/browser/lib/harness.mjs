// Browser-test harness: serves the staged page (VELNOR_BUILD/web) on
// 127.0.0.1 and drives Debian's Chromium headless through playwright-core.
//
//   const h = await startHarness();             // once per test file
//   const page = await h.openPage();            // browser mode
//   const page = await h.openPage({ host: { get_startup_mode: 'normal' } });
//                                                // host mode with a fake page API
//   await h.close();
//
// The fake page API (window.__VELNOR__) records every call in
// window.__velnorFake.calls as { name, args } and answers from its answers
// table: a value resolves, { error: 'text' } rejects with that plain string,
// a missing name rejects with "Command <name> not found" like the real bridge.
// Tests may change window.__velnorFake.answers at any time.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { chromium } from 'playwright-core';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.md': 'text/markdown; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.gif': 'image/gif',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
};

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function stagedWebDir() {
  const build = process.env.VELNOR_BUILD;
  if (!build) throw new Error('VELNOR_BUILD is not set');
  return join(build, 'web');
}

// Serves only files inside root; anything else is a 404 (tests want to see a
// missing file, unlike the program's store which falls back to the page).
export function serveStatic(root) {
  const base = normalize(root + sep);
  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(base, path));
    if (!file.startsWith(base) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, {
      'content-type': CONTENT_TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream',
      'cache-control': 'no-store',
    });
    res.end(readFileSync(file));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

// Runs in the page before any of its scripts.
function installFakeHost(answers) {
  const fake = { calls: [], answers };
  window.__velnorFake = fake;
  window.__VELNOR__ = {
    invoke(name, args) {
      fake.calls.push({ name, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      if (!Object.prototype.hasOwnProperty.call(fake.answers, name)) {
        return Promise.reject(`Command ${name} not found`);
      }
      const answer = fake.answers[name];
      if (answer && typeof answer === 'object' && !Array.isArray(answer) && 'error' in answer) {
        return Promise.reject(String(answer.error));
      }
      return Promise.resolve(JSON.parse(JSON.stringify(answer ?? null)));
    },
  };
}

export async function startHarness({ webDir = stagedWebDir() } = {}) {
  const { server, origin } = await serveStatic(webDir);
  const userDataDir = mkdtempSync(join(tmpdir(), 'velnor-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1180, height: 760 },
    locale: 'ja-JP',
  });
  // the persistent context opens one blank page of its own
  for (const p of context.pages()) await p.close();

  const errors = [];
  return {
    origin,
    context,
    errors,
    // opens the page; with host set, in host mode with a fake page API
    // ready: a page function (or [function, argument]) to wait for after the
    // load; default: the first redraw has written the document into the editor
    async openPage({ host, hash = '', viewport, ready = () => document.getElementById('editor')?.value !== '' } = {}) {
      const page = await context.newPage();
      if (viewport) await page.setViewportSize(viewport);
      page.on('pageerror', (e) => errors.push(String(e)));
      if (host) await page.addInitScript(installFakeHost, host);
      await page.goto(`${origin}/index.html${hash}`);
      if (typeof ready === 'function') await page.waitForFunction(ready);
      else if (ready) await page.waitForFunction(ready[0], ready[1]);
      return page;
    },
    async close() {
      await context.close().catch(() => {});
      rmSync(userDataDir, { recursive: true, force: true });
      await new Promise((r) => server.close(r));
    },
  };
}

// The calls the fake host has recorded so far.
export const hostCalls = (page) => page.evaluate(() => window.__velnorFake.calls);

// Fake-host answers that make the page open one document at start-up, the
// way a file named on the command line opens. content: a string (written as
// UTF-8) or an array of bytes.
export function startupFileHost(name, content, { folder = '/docs', extra = {} } = {}) {
  const bytes = typeof content === 'string' ? [...Buffer.from(content, 'utf8')] : [...content];
  const path = `${folder}/${name}`;
  return {
    get_startup_mode: 'normal',
    get_startup_file_path: path,
    read_file_from_path: { path, name, folder, bytes },
    ...extra,
  };
}

// Opens the page on one document and waits until it is shown.
export function openDocument(harness, name, content, options = {}) {
  return harness.openPage({
    ...options,
    host: startupFileHost(name, content, options),
    ready: [(n) => document.getElementById('fileName')?.textContent === n
      && document.getElementById('notice')?.textContent.startsWith(n), name],
  });
}
