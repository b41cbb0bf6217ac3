// The folder search's scopes, skipped folder names and caps are written in
// both languages: the page's (web/app/search-scopes.js, the scope selector
// and the in-page search's scope rule) against the host's, as
// velnor-search-tables prints them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { GREP_EXTENSIONS, MAX_HITS, MAX_FILE_BYTES, SKIPPED_NAMES } from '../../web/app/search-scopes.js';
import { extensionsForScope } from '../../web/app/folder-search.js';

const BUILD = process.env.VELNOR_BUILD ?? 'build';
const SOURCE = process.env.VELNOR_SOURCE ?? '.';
const host = JSON.parse(execFileSync(join(BUILD, 'velnor-search-tables'), { encoding: 'utf8' }));

const selector = readFileSync(join(SOURCE, 'web/index.html'), 'utf8')
  .match(/<select id="grepScopeSelect">([\s\S]*?)<\/select>/)[1];
const selectorScopes = [...selector.matchAll(/<option value="([^"]*)"/g)].map((m) => m[1]);

test('scopes: the selector offers the host\'s scopes, and each filters the same extensions', () => {
  assert.deepEqual(selectorScopes, host.scopes);
  assert.deepEqual(Object.keys(GREP_EXTENSIONS), host.scopes.slice(0, 4));
  for (const scope of host.scopes) {
    const withDots = host.filters[scope] && host.filters[scope].map((e) => `.${e}`);
    assert.deepEqual(extensionsForScope(scope, []), withDots, scope);
  }
});

test('skipped folder names and caps', () => {
  assert.deepEqual([...SKIPPED_NAMES].sort(), [...host.skippedFolders].sort());
  assert.equal(MAX_HITS, host.maxHits);
  assert.equal(MAX_FILE_BYTES, host.maxFileSize);
});
