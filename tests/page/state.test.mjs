// The document record: initial sample, loading, and when it counts as dirty.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  state, loadDocument, isDirty, sampleText, setText, setSearchIndex, setEncoding, setNewline, setShownMode,
  setControlsExpanded, setSavedPath, setSaved,
} from '../../web/app/state.js';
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
  setShownMode('editor');
  setControlsExpanded(true);
  setSearchIndex(9);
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
  setEncoding('UTF-16LE');
  assert.equal(isDirty(), true);
  setEncoding('Shift-JIS');
  assert.equal(isDirty(), true);
  setEncoding(state.savedEncoding);
  assert.equal(isDirty(), false);
  setNewline('LF');
  assert.equal(isDirty(), true);
  setNewline('CRLF');
  assert.equal(isDirty(), false);
  // the editor reports LF only: the same characters typed back stay dirty
  setText(normalizeNewline(state.savedText, 'LF'));
  assert.equal(isDirty(), true);
});

test('a save keeps the working settings and renames the document only to a chosen name', () => {
  loadDocument('notes.md', [0x61], '');
  setEncoding('UTF-16LE');
  setNewline('CR');
  setText('b');
  // written as UTF-8 with LF: the working settings stay and stay dirty
  setSaved('b', 'UTF-8', 'LF');
  assert.deepEqual([state.text, state.savedText, state.encoding, state.newline], ['b', 'b', 'UTF-16LE', 'CR']);
  assert.equal(isDirty(), true);
  setSavedPath('/home/t/notes.md');
  assert.deepEqual([state.path, state.name, state.extension], ['/home/t/notes.md', 'notes.md', '.md']);
  setSavedPath('/home/t/授業.TXT', '授業.TXT');
  assert.deepEqual([state.path, state.name, state.extension], ['/home/t/授業.TXT', '授業.TXT', '.txt']);
});
