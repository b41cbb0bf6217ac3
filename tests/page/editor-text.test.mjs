// The stretch of a long text that the editor's field holds around a place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { stretchAround } from '../../web/app/editor-text.js';

const lines = (n, make = (i) => `${i} 行目`) => Array.from({ length: n }, (_, i) => make(i)).join('\n');

test('a short text is held whole; a long one in a stretch of whole lines around the place, within the field\'s limits', () => {
  const rows = [
    // name, text, the places asked for
    ['599 lines', lines(599), [0, 2000]],
    ['10,000 lines', lines(10000), [0, 1, 50000, 78888]],
    ['lines of 300 letters', lines(2000, (i) => `${i}`.padEnd(300, 'あ')), [0, 300000, 599999]],
  ];
  for (const [name, text, places] of rows) {
    for (const at of places) {
      const [start, end] = stretchAround(text, at);
      const what = `${name} at ${at}: [${start}, ${end})`;
      if (name === '599 lines') {
        assert.deepEqual([start, end], [0, text.length], what);
        continue;
      }
      assert.ok(start <= at && at < end, `holds the place: ${what}`);
      assert.ok(start === 0 || text[start - 1] === '\n', `starts a line: ${what}`);
      assert.ok(end === text.length || text[end - 1] === '\n', `ends one: ${what}`);
      const held = text.slice(start, end);
      assert.ok(held.split('\n').length <= 601 && held.length <= 48000 + 301, `within the limits: ${what}`);
      assert.ok(text.slice(start, at).split('\n').length <= 252, `not too far back: ${what}`);
    }
  }
});

test('one line longer than the field is cut between letters, never amid a surrogate pair', () => {
  const text = '𝑥あ'.repeat(100000);
  for (const at of [0, 1, 150001, text.length - 1]) {
    const [start, end] = stretchAround(text, at);
    assert.ok(start <= at && at < end, `holds ${at}: [${start}, ${end})`);
    assert.ok(end - start <= 48002, `${end - start} letters`);
    for (const cut of [start, end]) {
      assert.ok(cut === 0 || cut === text.length || (text.charCodeAt(cut) & 0xfc00) !== 0xdc00, `cut at ${cut} splits a pair`);
    }
  }
});
