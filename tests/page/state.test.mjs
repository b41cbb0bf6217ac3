// The document record: initial sample, loading, and when it counts as dirty.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { state, loadDocument, isDirty, sampleText } from '../../web/app/state.js';
import { normalizeNewline } from '../../web/app/codecs.js';

test('the page starts on the clean sample: LF text, saved as Shift-JIS with CRLF', () => {
  assert.deepEqual(Object.keys(state), ['path', 'name', 'extension', 'text', 'savedText', 'encoding', 'savedEncoding',
    'newline', 'savedNewline', 'searchIndex', 'mode', 'controlsExpanded']);
  assert.equal(state.name, 'sample.md');
  assert.equal(state.text, sampleText);
  assert.equal(sampleText.split('\n').length, 23, '22 lines and a final LF');
  assert.equal(sampleText.includes('\r'), false);
  assert.equal(state.encoding, 'Shift-JIS');
  assert.equal(state.newline, 'CRLF');
  assert.equal(isDirty(), false);
});

test('loading replaces the document but keeps mode and panel state', () => {
  state.mode = 'editor';
  state.controlsExpanded = true;
  state.searchIndex = 9;
  loadDocument('memo.TXT', [0x82, 0xa0, 0x0d, 0x0a, 0x82, 0xa2, 0x0d, 0x0a], '/home/t/memo.TXT');
  assert.equal(state.path, '/home/t/memo.TXT');
  assert.equal(state.extension, '.txt');
  assert.equal(state.text, 'あ\r\nい\r\n');
  assert.equal(state.savedText, state.text);
  assert.deepEqual([state.encoding, state.savedEncoding, state.newline, state.savedNewline], ['Shift-JIS', 'Shift-JIS', 'CRLF', 'CRLF']);
  assert.equal(state.searchIndex, 0);
  assert.equal(state.mode, 'editor');
  assert.equal(state.controlsExpanded, true);
  assert.equal(isDirty(), false);

  loadDocument('empty.md', []);
  assert.deepEqual([state.path, state.text, state.encoding, state.newline], ['', '', 'UTF-8', 'LF']);
});

test('dirty compares values only', () => {
  loadDocument('a.md', [0x61, 0x0d, 0x0a, 0x62], '/a.md');
  assert.equal(state.savedEncoding, 'UTF-8');
  state.encoding = 'UTF-16LE';
  assert.equal(isDirty(), true);
  state.encoding = 'Shift-JIS';
  assert.equal(isDirty(), true);
  state.encoding = state.savedEncoding;
  assert.equal(isDirty(), false);
  state.newline = 'LF';
  assert.equal(isDirty(), true);
  state.newline = 'CRLF';
  assert.equal(isDirty(), false);
  // the editor reports LF only: the same characters typed back stay dirty
  state.text = normalizeNewline(state.savedText, 'LF');
  assert.equal(isDirty(), true);
});
