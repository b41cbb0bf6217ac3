// The digest the page sends with a save, and the host's refusals it answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { digestOf, rememberContent, expectedDigest } from '../../web/app/disk-digest.js';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

test('the digest is the SHA-256 the host computes, for typed arrays and plain lists alike', async () => {
  for (const bytes of [[], [0, 255, 10], Array.from({ length: 70000 }, (_, i) => (i * 7) & 255)]) {
    const hex = createHash('sha256').update(Buffer.from(bytes)).digest('hex');
    assert.equal(await digestOf(bytes), hex);
    assert.equal(await digestOf(Uint8Array.from(bytes)), hex);
  }
});

test('only the path last read or written has an expected digest', async () => {
  rememberContent('/docs/a.md', [1, 2, 3]);
  assert.equal(await expectedDigest('/docs/a.md'), await digestOf([1, 2, 3]));
  assert.equal(await expectedDigest('/docs/b.md'), null);
  assert.equal(await expectedDigest(''), null);
  rememberContent('/docs/a.md', [4]);
  assert.equal(await expectedDigest('/docs/a.md'), await digestOf([4]));
  // a picked file or a new document has no path: the last one is forgotten
  rememberContent('', [1]);
  assert.equal(await expectedDigest('/docs/a.md'), null);
});

test('the page knows the host refusals of a changed or vanished file by their exact text', () => {
  const header = readFileSync(join(ROOT, 'host/platform/file_system.hpp'), 'utf8');
  const files = readFileSync(join(ROOT, 'web/app/files.js'), 'utf8');
  for (const [host, page] of [['kChangedOnDisk', 'CHANGED_ON_DISK'], ['kGoneFromDisk', 'GONE_FROM_DISK']]) {
    const inHost = header.match(new RegExp(`${host} =\\s*"([^"]+)"`))?.[1];
    const inPage = files.match(new RegExp(`${page} = '([^']+)'`))?.[1];
    assert.ok(inHost, host);
    assert.equal(inPage, inHost, page);
  }
});
