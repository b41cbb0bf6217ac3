// The host's Shift_JIS decoder against Chromium's TextDecoder over every one-
// and two-byte sequence (fatal and replacement mode), and the host's
// lower-casing against JavaScript's toLowerCase over every code point.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from './lib/harness.mjs';

const BUILD = process.env.VELNOR_BUILD;
const tables = (mode) =>
  execFileSync(join(BUILD, 'velnor-text-tables'), [mode], { maxBuffer: 64 << 20, encoding: 'utf8' })
    .trimEnd().split('\n');

test('Shift_JIS: every one- and two-byte sequence decodes as in Chromium', async () => {
  const userDataDir = mkdtempSync(join(tmpdir(), 'velnor-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS,
  });
  try {
    const page = context.pages()[0] ?? await context.newPage();
    const expected = await page.evaluate(() => {
      const fatal = new TextDecoder('shift_jis', { fatal: true });
      const repl = new TextDecoder('shift_jis');
      const hex = (s) => [...s].map((c) => c.codePointAt(0).toString(16).toUpperCase()).join(',');
      const line = (bytes) => {
        let f;
        try { f = hex(fatal.decode(bytes)); } catch { f = 'E'; }
        return `${f} ${hex(repl.decode(bytes))}`;
      };
      const out = [];
      for (let x = 0; x < 256; x++) out.push(line(new Uint8Array([x])));
      for (let x = 0; x < 256; x++) for (let y = 0; y < 256; y++) out.push(line(new Uint8Array([x, y])));
      return out;
    });
    const host = tables('sjis');
    assert.equal(host.length, expected.length);
    const name = (i) => (i < 256 ? [i] : [(i - 256) >> 8, (i - 256) & 255])
      .map((b) => b.toString(16).padStart(2, '0')).join(' ');
    const diff = [];
    for (let i = 0; i < host.length; i++) if (host[i] !== expected[i]) diff.push(`${name(i)}: host ${host[i]} chromium ${expected[i]}`);
    assert.deepEqual(diff.slice(0, 20), [], `${diff.length} sequences differ`);
    // The comparison had both outcomes to compare.
    assert.ok(expected.filter((l) => l.startsWith('E ')).length > 10000);
    assert.ok(expected.filter((l) => !l.startsWith('E ')).length > 30000);
  } finally {
    await context.close();
    rmSync(userDataDir, { recursive: true, force: true });
  }
});

test('lower-casing: every code point as JavaScript toLowerCase gives it', () => {
  const host = tables('lower');
  const diff = [];
  let skew = 0;
  let i = 0;
  for (let c = 0; c <= 0x10ffff; c++) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    const [mapped, flag] = host[i++].split(' ');
    const js = [...String.fromCodePoint(c).toLowerCase()].map((x) => x.codePointAt(0).toString(16).toUpperCase()).join(',');
    if (mapped === js) continue;
    // Characters newer than the host's Unicode data: JavaScript's engine may
    // know their case, the host cannot; every assigned one must agree.
    if (flag === 'u') skew++;
    else diff.push(`U+${c.toString(16).toUpperCase()}: host ${mapped} js ${js}`);
  }
  assert.equal(i, host.length);
  assert.deepEqual(diff, []);
  if (skew) console.log(`# ${skew} code points unassigned in the host's Unicode data map differently in JavaScript`);
});
