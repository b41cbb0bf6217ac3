// Drawing in the real window: a worksheet with ten photos keeps every photo
// while the user types (no picture read again, one read for a source the user
// changed), a formula nested 20,000 deep between two ordinary ones, the first
// empty line of a plain-text file, and the manual's logo. Screenshots go to
// $VELNOR_BUILD/screenshots.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createHash } from 'node:crypto';
import * as h from './lib/harness.mjs';
import { noisePng } from './lib/png.mjs';

const shots = path.join(h.BUILD, 'screenshots');
let x;
let profile;
const sessions = [];

before(async () => {
  x = await h.startXvfb();
  profile = await h.makeProfile();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  for (const s of sessions) await s.stop();
  await x?.stop();
  await profile?.cleanup();
});

async function session(args) {
  const s = await h.openSession({ display: x.display, profile, args });
  sessions.push(s);
  return s;
}

const xdotool = async (...args) => {
  const r = await h.xtool(x.display, 'xdotool', args.map(String));
  assert.equal(r.code, 0, r.stderr);
};
// what the web view shows this moment (no frame waited for)
const snapshot = async (s, name) => {
  writeFileSync(path.join(shots, name), Buffer.from(await s.command('GET', '/screenshot'), 'base64'));
};
// the X screen, once the page has painted its last frames
const screen = async (s, name) => {
  await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));');
  const r = await h.xtool(x.display, 'import', ['-window', 'root', path.join(shots, name)], 20000);
  assert.equal(r.code, 0, r.stderr);
};

// a photo-like PNG with a coloured band per photo, so the screenshot tells them apart
const photo = (width, height, seed) => noisePng(width, height, (rows, rowLength) => {
  for (let i = 0; i < rows.length; i++) if (i % rowLength % 3 === 1) rows[i] = (rows[i] >> 2) + seed * 20;
});

// Counts the page's requests to the host by command name; the page API
// object is frozen, its message port is not.
const COUNT_REQUESTS = `
  const port = window.webkit.messageHandlers.velnor;
  if (!window.__requests) {
    window.__requests = {};
    const post = port.postMessage.bind(port);
    port.postMessage = (message) => {
      const name = String(message).slice(1, String(message).indexOf('\\n'));
      window.__requests[name] = (window.__requests[name] ?? 0) + 1;
      return post(message);
    };
  }
  return window.webkit.messageHandlers.velnor === port;`;

const photosShown = (s) => s.execute(() => [...document.querySelectorAll('#preview img, #viewer img')]
  .map((i) => [i.getAttribute('data-md-image-src'), i.complete && i.naturalWidth > 0, (i.getAttribute('src') ?? '').slice(0, 15)]));

test('typing in a photo worksheet keeps every photo; only a changed source is read, once', async () => {
  const dir = path.join(profile.root, 'ワーク');
  mkdirSync(dir, { recursive: true });
  const lines = ['# 観察ワークシート', '', '名前 [brank:l]', ''];
  for (let n = 1; n <= 10; n++) {
    writeFileSync(path.join(dir, `photo-${n}.png`), photo(320, 200, n));
    lines.push(`## 写真${n}`, `![写真${n}](photo-${n}.png:160)`, `気づいたこと $x_${n}$ [brank]`, '', '- 色 [brank:s]', '');
  }
  writeFileSync(path.join(dir, 'photo-3b.png'), photo(320, 200, 11));
  const file = path.join(dir, 'worksheet.md');
  writeFileSync(file, lines.join('\n'));
  const s = await session([file]);
  await s.waitFor('return document.getElementById("fileName").textContent === "worksheet.md"', 30000);
  await s.execute(() => document.getElementById('editPreviewModeButton').click());
  await s.waitFor(`return [...document.querySelectorAll('#preview img, #viewer img')].filter((i) => i.complete && i.naturalWidth > 0).length === 20`, 30000);
  assert.equal(await s.execute(COUNT_REQUESTS), true, 'the message port is one object');
  await s.execute(() => { window.__shown = [...document.querySelectorAll('#preview img, #viewer img')]; });

  // a real keystroke at the end of the first question's line
  const at = await s.execute(() => {
    const editor = document.getElementById('editor');
    const end = editor.value.indexOf('\n', editor.value.indexOf('気づいたこと'));
    editor.focus();
    editor.setSelectionRange(end, end);
    const r = editor.getBoundingClientRect();
    return [Math.round(r.left + 40), Math.round(r.top + 40)];
  });
  await xdotool('mousemove', at[0], at[1]);
  await s.execute(() => {
    const editor = document.getElementById('editor');
    const end = editor.value.indexOf('\n', editor.value.indexOf('気づいたこと'));
    editor.setSelectionRange(end, end);
  });
  await xdotool('type', '--delay', '0', 'a');
  await snapshot(s, 'window-photos-after-keystroke.png');
  await s.waitFor('return document.getElementById("editor").value.includes("[brank]a")', 5000);
  // the panes follow the keystroke a moment later
  await s.waitFor('return !document.getElementById("preview").hasAttribute("aria-busy")');
  const kept = await s.execute(() => {
    const now = [...document.querySelectorAll('#preview img, #viewer img')];
    return [now.length, now.filter((img, i) => img === window.__shown[i] && img.complete && img.naturalWidth > 0).length];
  });
  assert.deepEqual(kept, [20, 20], 'every photo is the same element, still showing');
  assert.match(await s.execute('return document.querySelector("#preview p[data-source-line=\'6\']").textContent'), /a$/);
  // a few more keys, then the requests so far: none for a picture
  await xdotool('type', '--delay', '30', 'bcd');
  await s.waitFor('return document.getElementById("editor").value.includes("[brank]abcd")', 5000);
  assert.equal(await s.execute('return window.__requests.read_image_file ?? 0'), 0);

  // the user changes one picture's source: that one is read once, for both panes
  await s.execute(() => {
    const editor = document.getElementById('editor');
    const p = editor.value.indexOf('photo-3.png') + 'photo-3'.length;
    editor.setSelectionRange(p, p);
  });
  await xdotool('type', '--delay', '0', 'b');
  await s.waitFor(`return [...document.querySelectorAll('img[data-md-image-src="photo-3b.png"]')].filter((i) => i.complete && i.naturalWidth > 0).length === 2`, 10000);
  assert.equal(await s.execute('return window.__requests.read_image_file'), 1);
  const shown = await photosShown(s);
  assert.equal(shown.length, 20);
  assert.ok(shown.every(([, ok, src]) => ok && src.startsWith('blob:')), JSON.stringify(shown));
  await screen(s, 'window-photos-source-changed.png');
});

test('a formula nested 20,000 deep shows in the error style between two typeset ones; the file counts as opened', async () => {
  const deep = `${'{'.repeat(20000)}x${'}'.repeat(20000)}`;
  const file = path.join(profile.root, 'deep.md');
  writeFileSync(file, `前の式 $a+b$ です。\n\n\\[${deep}\\]\n\n後の式 \\(c^2\\) です。\n\n\\[\\rule{100000em}{100000em}\\]\n`);
  const s = await session([file]);
  await s.waitFor('return document.getElementById("fileName").textContent === "deep.md"', 30000);
  const view = await s.execute(() => ['preview', 'viewer'].map((id) => {
    const pane = document.getElementById(id);
    const rule = pane.querySelector('.katex-display .rule')?.getBoundingClientRect();
    return {
      typeset: [...pane.querySelectorAll('p .katex .katex-html')].map((k) => k.textContent),
      errors: [...pane.querySelectorAll('.katex-error')].map((e) => [e.textContent.length, e.getAttribute('title').slice(0, 10), e.style.color]),
      // the viewer pane is shown; a rule in the hidden preview has no size
      rule: rule ? [Math.round(rule.width), Math.round(rule.height)] : null,
    };
  }));
  assert.equal(await s.execute('return document.getElementById("notice").textContent'),
    'deep.md を開きました。文字コードと改行コードを自動判別しています。');
  for (const pane of view) {
    assert.deepEqual(pane.typeset, ['a+b', 'c2']);
    assert.deepEqual(pane.errors, [[deep.length, 'RangeError', 'rgb(204, 0, 0)']]);
  }
  // 50 em of 18.4 px at most: about one screen, not 1.8 million pixels
  const [w, hgt] = view[1].rule;
  assert.ok(w > 0 && w <= 1000 && hgt <= 1000, `rule ${w} x ${hgt}`);
  await s.execute(() => {
    const editor = document.getElementById('editor');
    editor.value = `追記\n${editor.value}`;
    editor.dispatchEvent(new Event('input', { bubbles: true }));
  });
  // the panes follow the edit a moment later
  await s.waitFor('return !document.getElementById("viewer").hasAttribute("aria-busy")');
  assert.equal(await s.execute('return document.querySelectorAll("#viewer p .katex").length'), 2);
  await s.stop();
});

test('a plain-text file whose first line is empty shows that line, with CR LF ends too', async () => {
  const file = path.join(profile.root, 'メモ.txt');
  writeFileSync(file, '\r\n二行目です\r\n三行目\r\n');
  const s = await session([file]);
  await s.waitFor('return document.getElementById("fileName").textContent === "メモ.txt"', 30000);
  const shown = await s.execute(() => {
    const pre = document.querySelector('#viewer > pre');
    const range = document.createRange();
    range.setStart(pre.firstChild, pre.textContent.indexOf('二'));
    range.setEnd(pre.firstChild, pre.textContent.indexOf('二') + 1);
    const line = parseFloat(getComputedStyle(pre).lineHeight);
    // the range's first box is the line end before it; the last is the character
    const box = [...range.getClientRects()].at(-1);
    return { text: pre.textContent, lines: (box.top - pre.getBoundingClientRect().top - parseFloat(getComputedStyle(pre).paddingTop)) / line };
  });
  assert.equal(shown.text, '\n二行目です\n三行目\n');
  // "二行目" stands on the second line of the block, below the empty first one
  assert.ok(shown.lines > 0.8 && shown.lines < 1.5, `${shown.lines} lines above it`);
  await screen(s, 'window-plain-text-first-line.png');
  await s.stop();
});

test('the manual in the window shows its logo from the page\'s own files', async () => {
  const s = await session(['--manual']);
  await s.waitFor('return document.getElementById("notice").textContent === "マニュアルを開きました。"', 30000);
  await s.execute(COUNT_REQUESTS);
  const logo = await s.waitFor(`
    const img = document.querySelector('#viewer img[data-md-image-src="velnor-logo.png"]');
    return img && img.complete && img.naturalWidth > 0 && [img.alt, img.naturalWidth, img.getAttribute('src'), Math.round(img.getBoundingClientRect().width)];`, 20000);
  assert.deepEqual(logo, ['Velnorロゴ', 256, 'velnor-logo.png', 200]);
  await s.execute(() => {
    const img = document.querySelector('#viewer img[data-md-image-src="velnor-logo.png"]');
    img.scrollIntoView({ block: 'center' });
  });
  await screen(s, 'window-manual-logo.png');
  assert.equal(await s.execute('return window.__requests.read_image_file ?? 0'), 0);
  await s.stop();
});

test('a picture answer arrives as its bytes, whole, in a typed array of their size; other answers as parsed', async () => {
  const dir = path.join(profile.root, 'bytes');
  mkdirSync(dir, { recursive: true });
  const picture = photo(64, 48, 3);
  writeFileSync(path.join(dir, 'p.png'), picture);
  writeFileSync(path.join(dir, 'empty.gif'), Buffer.alloc(0));
  const s = await session(['--new']);
  await s.waitFor('return document.getElementById("fileName").textContent === "untitled.md"', 30000);
  const read = (imagePath) => s.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__VELNOR__.invoke('read_image_file', { documentPath: '', currentFolder: arguments[0], imagePath: arguments[1] })
      .then((r) => done([Object.keys(r), r.mime, r.bytes.constructor.name, Array.from(r.bytes)]), (e) => done(String(e)));
  `, dir, imagePath);
  assert.deepEqual(await read('p.png'), [['mime', 'bytes'], 'image/png', 'Uint8Array', [...picture]]);
  assert.deepEqual(await read('empty.gif'), [['mime', 'bytes'], 'image/gif', 'Uint8Array', []]);
  // a document's bytes come the same way
  const doc = await s.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__VELNOR__.invoke('read_file_from_path', { path: arguments[0] })
      .then((r) => done([r.bytes.constructor.name, r.bytes.length]), (e) => done(String(e)));
  `, path.join(dir, 'p.png'));
  assert.deepEqual(doc, ['Uint8Array', picture.length]);

  // answers of several megabytes come to the page in slices of base64; the
  // page must see the same bytes
  const big = noisePng(700, 700);
  writeFileSync(path.join(dir, 'big.png'), big);
  const digest = createHash('sha256').update(big).digest('hex');
  const both = await s.executeAsync(`
    const [dir, file, done] = arguments;
    const hex = async (bytes) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
    Promise.all([
      window.__VELNOR__.invoke('read_image_file', { documentPath: '', currentFolder: dir, imagePath: 'big.png' }),
      window.__VELNOR__.invoke('read_file_from_path', { path: file }),
    ]).then(async ([image, doc]) => done([image.mime, image.bytes.constructor.name, await hex(image.bytes),
      Object.keys(doc), doc.name, doc.bytes.constructor.name, await hex(doc.bytes)]), (e) => done(String(e)));
  `, dir, path.join(dir, 'big.png'));
  assert.deepEqual(both, ['image/png', 'Uint8Array', digest, ['path', 'name', 'folder', 'bytes'], 'big.png', 'Uint8Array', digest]);
  // a web view without Uint8Array.prototype.setFromBase64 decodes the same
  const older = await s.executeAsync(`
    const [dir, done] = arguments;
    const own = Uint8Array.prototype.setFromBase64;
    delete Uint8Array.prototype.setFromBase64;
    window.__VELNOR__.invoke('read_image_file', { documentPath: '', currentFolder: dir, imagePath: 'big.png' })
      .then(async (image) => {
        Uint8Array.prototype.setFromBase64 = own;
        done([...new Uint8Array(await crypto.subtle.digest('SHA-256', image.bytes))].map((b) => b.toString(16).padStart(2, '0')).join(''));
      }, (e) => done(String(e)));
  `, dir);
  assert.equal(older, digest);
  await s.stop();
});
