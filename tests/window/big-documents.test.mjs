// Big documents in the real window: a multi-megabyte Markdown document opened
// from the command line shows its opened notice and first blocks, and is
// drawn to its last block; a one-line .log of megabytes opened from a
// folder-search hit ends with the hit selected in the editor. Every step
// waits on the state. (The web view lays text out at about a second per
// megabyte here, which bounds the sizes a test can afford; bench/files opens
// the 10 MB ones.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, realpath } from 'node:fs/promises';
import path from 'node:path';

import * as h from './lib/harness.mjs';

let xvfb;
let profile;
let root;
let session;
const LOG_BYTES = 3 * 1024 * 1024;

function bigMarkdown() {
  const lines = [];
  for (let i = 1; i <= 2500; i++) {
    if (i % 20 === 1) lines.push(`## 第${(i - 1) / 20 + 1}節`, '');
    lines.push(`問${i}. 次の式を計算しなさい。 \\(x^{${i % 9 + 1}}+${i}\\) と [brank] の段落です。${'あ'.repeat(300)}`, '');
  }
  lines.push('最後の段落です。');
  return lines.join('\r\n');
}

function longLog() {
  const unit = 'INFO 2026-01-01 request served in 12 ms; ';
  const head = unit.repeat(Math.floor((LOG_BYTES - 64) / unit.length));
  return `${head}目印語 end of log ${'x'.repeat(LOG_BYTES - Buffer.byteLength(head) - Buffer.byteLength('目印語 end of log '))}`;
}

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  root = path.join(profile.root, 'docs');
  await mkdir(root, { recursive: true });
  await writeFile(path.join(root, 'big.md'), bigMarkdown());
  await writeFile(path.join(root, 'long.log'), longLog());
  root = await realpath(root);
  session = await h.openSession({ display: xvfb.display, profile, args: [path.join(root, 'big.md')], timeoutMs: 60000 });
});

after(async () => {
  await session?.stop();
  await xvfb?.stop();
  await profile?.cleanup();
});

test('a multi-megabyte document opens with its notice and first screen, and is drawn to the end', async () => {
  const text = bigMarkdown();
  assert.ok(Buffer.byteLength(text) > 2e6);
  await session.waitFor('return document.getElementById("notice").textContent === "big.md を開きました。文字コードと改行コードを自動判別しています。"', 60000);
  await session.waitFor('return document.querySelector("#viewer h2")?.textContent === "第1節"', 60000);
  const state = await session.execute(`return [document.getElementById('encodingSelect').value,
    document.getElementById('newlineSelect').value, document.getElementById('editor').documentText.length]`);
  assert.deepEqual(state, ['UTF-8', 'CRLF', text.replace(/\r\n/g, '\n').length]);
  // every block in the end, in both panes, formulas typeset
  await session.waitFor(`const v = document.getElementById('viewer');
    return v.lastElementChild?.textContent === '最後の段落です。'
      && document.getElementById('preview').lastElementChild?.textContent === '最後の段落です。'`, 120000, 250);
  const counts = await session.execute(`return [document.querySelectorAll('#viewer > p').length,
    document.querySelectorAll('#viewer .katex').length, document.querySelectorAll('#preview > h2').length]`);
  assert.deepEqual(counts, [2501, 2500, 125]);
});

test('a one-line .log of megabytes opens from a folder-search hit with the hit selected', async (t) => {
  await h.searchFolder(session, root, '目印語');
  await session.waitFor('return document.getElementById("grepStatus").textContent === "1件見つかりました。"', 60000);
  const started = Date.now();
  await session.execute(() => {
    window.__clicked = performance.now();
    document.querySelector('#grepResults button').click();
  });
  await session.waitFor('return document.getElementById("notice").textContent === "long.log の 1行を開きました。"', 60000);
  const shown = await session.execute(`const e = document.getElementById('editor');
    return [document.getElementById('fileName').textContent, e.documentText.length, e.documentText.slice(...e.documentSelection),
      document.getElementById('grepDialog').open, document.querySelectorAll('#viewer pre').length]`);
  assert.deepEqual(shown, ['long.log', longLog().length, '目印語', false, 1]);
  t.diagnostic(`hit opened in ${Date.now() - started} ms`);
});
