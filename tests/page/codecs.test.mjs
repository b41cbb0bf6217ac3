// Bytes to text and back, and the document record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import {
  detectAndDecode, decodeBytes, detectNewline, normalizeNewline, encodeText, encodeShiftJis, getExtension,
} from '../../web/app/codecs.js';

// the page gets this global from encoding.min.js
globalThis.Encoding = createRequire(import.meta.url)('encoding-japanese');

// the encoding opening a file settles on
const detectEncoding = (bytes) => detectAndDecode(bytes).encoding;
const utf8 = (s) => [...new TextEncoder().encode(s)];
const sample = 'これは **Markdown** のサンプルです。\r\n漢字・かな・カナ／ｶﾅ①㈱～';

test('encoding detection', () => {
  const cases = [
    ['empty', [], 'UTF-8'],
    ['ASCII', utf8('# title\r\n'), 'UTF-8'],
    ['UTF-8 Japanese', utf8(sample), 'UTF-8'],
    ['UTF-8 with mark and bad bytes', [0xef, 0xbb, 0xbf, 0x61, 0xff, 0x62], 'UTF-8'],
    ['one malformed sequence, no mark', [0x61, 0xc3, 0x28], 'Shift-JIS'],
    ['Shift_JIS text', encodeText(sample, 'Shift-JIS'), 'Shift-JIS'],
    ['UTF-16LE with mark', [0xff, 0xfe, 0x42, 0x30], 'UTF-16LE'],
    ['FF FE alone', [0xff, 0xfe], 'UTF-16LE'],
    ['UTF-16LE without mark, ASCII text (NUL is valid UTF-8)', [0x61, 0x00, 0x62, 0x00], 'UTF-8'],
    ['UTF-16BE with mark', [0xfe, 0xff, 0x00, 0x61], 'Shift-JIS'],
    ['a single FF', [0xff], 'Shift-JIS'],
    ['EF BB alone', [0xef, 0xbb], 'Shift-JIS'],
  ];
  for (const [name, bytes, expected] of cases) assert.equal(detectEncoding(bytes), expected, name);
  assert.equal(detectEncoding(new Uint8Array([0xff, 0xfe])), 'UTF-16LE', 'typed arrays too');
});

test('decoding never fails and drops the marks the decoders drop', () => {
  assert.equal(decodeBytes([0xef, 0xbb, 0xbf, 0x61, 0xff, 0x62], 'UTF-8'), 'a\ufffdb');
  assert.equal(decodeBytes([0xff, 0xfe, 0x42, 0x30, 0x61], 'UTF-16LE'), 'あ\ufffd');
  assert.equal(decodeBytes([0x61, 0x00, 0x62, 0x00], 'UTF-8'), 'a\0b\0');
  assert.equal(decodeBytes([0x82, 0xa0, 0x82], 'Shift-JIS'), 'あ\ufffd');
  assert.equal(decodeBytes([0xef, 0xbb, 0xbf, 0x61], 'Shift-JIS').endsWith('a'), true);
  assert.equal(decodeBytes([], 'UTF-16LE'), '');
  assert.equal(decodeBytes([0xe3, 0x81, 0x82], 'something else'), 'あ');
});

test('round trips of the sample text and an emoji in each encoding', () => {
  for (const enc of ['Shift-JIS', 'UTF-8', 'UTF-16LE']) {
    const bytes = encodeText(sample, enc);
    assert.equal(detectEncoding(bytes), enc, enc);
    assert.equal(decodeBytes(bytes, enc), sample, enc);
  }
  assert.deepEqual(encodeText('a😀', 'Shift-JIS'), [0x61, 0x3f]);
  assert.deepEqual(encodeText('😀', 'UTF-16LE'), [0xff, 0xfe, 0x3d, 0xd8, 0x00, 0xde]);
  assert.deepEqual(encodeText('😀', 'UTF-8'), [0xf0, 0x9f, 0x98, 0x80]);
  assert.deepEqual(encodeText('\ud800', 'UTF-8'), [0xef, 0xbf, 0xbd]);
  assert.deepEqual(encodeText('\ud800', 'UTF-16LE'), [0xff, 0xfe, 0x00, 0xd8]);
  assert.deepEqual(encodeText('', 'UTF-16LE'), [0xff, 0xfe]);
  assert.deepEqual(encodeText('', 'Shift-JIS'), []);
  // no mark in UTF-8, always one in UTF-16LE
  const fromMarked = decodeBytes([0xef, 0xbb, 0xbf, 0x61], 'UTF-8');
  assert.deepEqual(encodeText(fromMarked, 'UTF-8'), [0x61]);
  assert.equal(Array.isArray(encodeText('a', 'Shift-JIS')), true, 'a plain array crosses the bridge as JSON');
});

test('Shift_JIS: the typed forms of JIS characters are written as those characters, not lost', () => {
  // typed form, the form the decoder gives, the bytes written
  const forms = [
    ['\u301C', '\uFF5E', [0x81, 0x60]], // 〜 wave dash
    ['\u2014', '\u2015', [0x81, 0x5c]], // — em dash
    ['\u00A2', '\uFFE0', [0x81, 0x91]], // ¢
    ['\u00A3', '\uFFE1', [0x81, 0x92]], // £
    ['\u2016', '\u2225', [0x81, 0x61]], // ‖
    ['\u2212', '\uFF0D', [0x81, 0x7c]], // −
    ['\u00AC', '\uFFE2', [0x81, 0xca]], // ¬
  ];
  for (const [typed, decoded, bytes] of forms) {
    const name = `U+${typed.codePointAt(0).toString(16)}`;
    for (const ch of [typed, decoded]) {
      assert.deepEqual(encodeShiftJis(`a${ch}b`), { bytes: [0x61, ...bytes, 0x62], lost: { count: 0, examples: [] } }, name);
    }
    assert.equal(decodeBytes(bytes, 'Shift-JIS'), decoded, name);
  }
  // byte 0x80 decodes to U+0080 and is written back as itself
  assert.deepEqual(encodeShiftJis('\u0080?'), { bytes: [0x80, 0x3f], lost: { count: 0, examples: [] } });
});

test('Shift_JIS: one conversion gives the bytes and every lost character, aligned over all of Unicode', () => {
  const one = (ch) => globalThis.Encoding.convert(ch, { from: 'UNICODE', to: 'SJIS', type: 'array' });
  // every code point of the BMP but the surrogates, some beyond it, lone
  // surrogates, with literal "?" between them so a miscount shows
  const chars = [];
  for (let c = 0x20; c < 0x10000; c++) if (c < 0xd800 || c > 0xdfff) chars.push(String.fromCharCode(c));
  chars.push('😀', '𠮷', '\u{10FFFF}', '\ud800', 'x', '\udfff');
  const text = chars.map((ch, i) => (i % 97 === 0 ? `${ch}?` : ch)).join('') + '\ud83d';
  const expected = [];
  const lost = [];
  for (const ch of [...text]) {
    const mapped = { '\u301C': '\uFF5E', '\u2014': '\u2015', '\u00A2': '\uFFE0', '\u00A3': '\uFFE1' }[ch] ?? ch;
    const bytes = ch === '\u0080' ? [0x80] : one(mapped);
    if (ch !== '?' && bytes.length === 1 && bytes[0] === 0x3f) lost.push(ch);
    expected.push(...bytes);
  }
  const result = encodeShiftJis(text);
  assert.equal(result.bytes.length, expected.length);
  assert.ok(result.bytes.every((b, i) => b === expected[i]), 'the same bytes as character by character');
  assert.equal(result.lost.count, lost.length);
  assert.deepEqual(result.lost.examples, [...new Set(lost)].slice(0, 5));
  assert.deepEqual(encodeShiftJis(text, 100).lost.examples, [...new Set(lost)].slice(0, 100));
  assert.ok(lost.includes('\ud800') && lost.includes('😀') && lost.includes('\ud83d') && lost.includes('\ue000'));
});

test('line-end detection and normalisation', () => {
  const detect = [
    ['', 'LF'], ['abc', 'LF'], ['a\r\nb\nc', 'CRLF'], ['a\nb\rc', 'LF'], ['a\rb', 'CR'], ['a\r\r\n', 'CRLF'],
    ['a\n\nb\r\n', 'LF'], ['a\r\rb\r\n', 'CR'], ['a\r\n\rb', 'CRLF'], ['\n\r', 'LF'],
  ];
  for (const [text, expected] of detect) assert.equal(detectNewline(text), expected, JSON.stringify(text));
  const mixed = 'a\r\nb\nc\rd\r\r\ne';
  assert.equal(normalizeNewline(mixed, 'CRLF'), 'a\r\nb\r\nc\r\nd\r\n\r\ne');
  assert.equal(normalizeNewline(mixed, 'LF'), 'a\nb\nc\nd\n\ne');
  assert.equal(normalizeNewline(mixed, 'CR'), 'a\rb\rc\rd\r\re');
  assert.equal(normalizeNewline(mixed, 'other'), 'a\nb\nc\nd\n\ne');
});

test('extensions', () => {
  const cases = [['README', ''], ['NOTE.MD', '.md'], ['a.tar.gz', '.gz'], ['name.', '.'], ['.md', '.md'], ['資料.Ｍｄ', '.ｍｄ'], ['x.İ', '.i̇']];
  for (const [name, expected] of cases) assert.equal(getExtension(name), expected, name);
});
