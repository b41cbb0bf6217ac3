// The pure rules behind opening, saving, images and the in-page folder
// search: folder parents, rejection texts, the Shift_JIS loss finder, data
// URLs, image waits, custom extensions, scopes, decoding and the text test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { MAX_HITS } from '../../web/app/search-scopes.js';
import { parentFolder, fileNameOf, getErrorMessage } from '../../web/app/files.js';
import { shiftJisLossMessage } from '../../web/app/sjis-check.js';
import { encodeText, encodeShiftJis, getExtension } from '../../web/app/codecs.js';
import { bytesToDataUrl, waitForImageLoad, isRemoteImageSource, isDataImageSource } from '../../web/app/image-loading.js';
import {
  parseCustomExtensions, extensionsForScope, decodeTextFileForSearch, matchInLine, searchBrowserFolder, pageMatchRange,
  hostMatchRange,
} from '../../web/app/folder-search.js';

globalThis.Encoding = createRequire(import.meta.url)('encoding-japanese');

test('parentFolder: both separators, drive roots, no separator', () => {
  const cases = [
    ['', ''],
    ['C:\\a.md', 'C:'],
    ['C:\\授業\\第1回.md', 'C:\\授業'],
    ['\\\\?\\C:\\x\\y.md', '\\\\?\\C:\\x'],
    ['\\\\server\\share\\f.txt', '\\\\server\\share'],
    ['D:/a/b\\c.md', 'D:/a/b'],
    ['/home/t/a.md', '/home/t'],
    ['/a.md', ''],
    ['\\a.md', ''],
    ['a.md', ''],
  ];
  for (const [path, parent] of cases) assert.equal(parentFolder(path), parent, path);
});

test('fileNameOf: the last part after either separator', () => {
  const cases = [
    ['', ''], ['/home/t/新しい教材.md', '新しい教材.md'], ['C:\\Users\\t\\授業メモ.md', '授業メモ.md'],
    ['D:/a\\b/c.txt', 'c.txt'], ['plain.md', 'plain.md'], ['/dir/', ''],
  ];
  for (const [path, name] of cases) assert.equal(fileNameOf(path), name, path);
});

test('getErrorMessage: falsy values, strings, messages, anything else', () => {
  const cases = [
    [undefined, '理由不明'], [null, '理由不明'], ['', '理由不明'], [0, '理由不明'], [false, '理由不明'],
    ['書き込めません (os error 13)', '書き込めません (os error 13)'],
    [new Error('boom'), 'boom'],
    [{ message: '説明' }, '説明'],
    [{ message: '' }, '[object Object]'],
    [42, '42'],
  ];
  for (const [value, text] of cases) assert.equal(getErrorMessage(value), text, String(value));
});

// the characters a Shift_JIS save would lose, as the save's conversion counts them
const findShiftJisUnmappable = (text) => encodeShiftJis(text).lost;

test('Shift_JIS loss finder: counts every lost character, names the first distinct ones', () => {
  assert.deepEqual(findShiftJisUnmappable('漢字 かな カナ ｶﾅ ①㈱～ − ? \\ ~ abc\r\n'), { count: 0, examples: [] });
  assert.deepEqual(findShiftJisUnmappable(''), { count: 0, examples: [] });
  const lost = findShiftJisUnmappable('😀a😀〜✅é🎉\uD800ßà');
  assert.equal(lost.count, 8);
  assert.deepEqual(lost.examples, ['😀', '✅', 'é', '🎉', '\uD800']);
  // agrees with what the encoder writes: one "?" per lost character
  const text = 'x😀y?〜z\uD800';
  const bytes = encodeText(text, 'Shift-JIS');
  assert.deepEqual(findShiftJisUnmappable(text), { count: 2, examples: ['😀', '\uD800'] });
  assert.deepEqual(bytes, [0x78, 0x3f, 0x79, 0x3f, 0x81, 0x60, 0x7a, 0x3f]);

  const message = shiftJisLossMessage({ count: 2, examples: ['😀', '\uFE0F'] });
  assert.match(message, /2 文字/);
  assert.match(message, /😀 \(U\+1F600\)、\uFE0F \(U\+FE0F\)/);
  assert.match(message, /UTF-8/);
});

test('a hit column and query length as UTF-16 units of the editor line', () => {
  const cases = [
    // line, column as the search answers it, query, from the host, the text selected
    ['𠮷野家の needle です', 6, 'needle', true, 'needle'],
    ['😀👨‍👩‍👧 needle', 8, 'needle', true, 'needle'],
    ['𠮷 Needle', 3, '  needle\u3000', true, 'Needle'],
    ['\u3000needle\t', 2, ' needle ', true, 'needle'],
    ['İİ NEEDLE', 6, 'needle', true, 'NEEDLE'],
    ['𠮷𠮷 x', 4, 'X', true, 'x'],
    // the in-page search: UTF-16 units of its lower-cased line, the query as typed
    ['😀 needle x', 4, 'needle', false, 'needle'],
    ['İ a b', 3, ' a ', false, ' a '],
    // a column beyond the line selects nothing at its end
    ['short', 40, 'needle', true, ''],
  ];
  // Long lines, the hit beyond the stretches that are lower-cased whole: a
  // surrogate pair across a stretch's end, İ (two units lower-cased) and 𠮷
  // (two units, one code point) before the hit, in both counts.
  const long = (head, count) => `${head.repeat(count)}needle tail`;
  const codePoints = (s) => [...s].length;
  const lowerUnits = (s) => s.toLowerCase().length;
  for (const [head, count] of [['a', 4095], ['a', 10000], ['a𠮷', 3000], ['İx', 5000], ['x'.repeat(4095) + '𠮷', 3]]) {
    const line = long(head, count);
    const before = head.repeat(count);
    cases.push([line, codePoints(before.toLowerCase()) + 1, 'NEEDLE', true, 'needle']);
    cases.push([line, lowerUnits(before) + 1, 'needle', false, 'needle']);
  }
  for (const [line, column, query, fromHost, selected] of cases) {
    const { column: at, length } = matchInLine(line, column, query, fromHost);
    assert.equal(line.slice(at - 1, at - 1 + length), selected, `${line} / ${JSON.stringify(query)}`);
  }
  assert.deepEqual(matchInLine('short', 40, 'needle', true), { column: 6, length: 0 });
});

test('a hit as the range it selects in the editor, whose line ends are LF alone', () => {
  // the text as read, the editor's text, line and column as the search answers them, query, what is selected
  const host = [
    ['a\r\nb needle\r\n', 2, 3, 'needle', 'needle'],
    // the host's lines end at LF only: a lone CR stays inside the line
    ['x\ry needle\r\nz', 1, 5, 'NEEDLE', 'needle'],
    ['一\r\n二\r\n三 İ needle', 3, 6, ' needle ', 'needle'],
    ['short\r\n', 1, 40, 'needle', ''],
  ];
  for (const [read, line, column, query, selected] of host) {
    const editor = read.replace(/\r\n?/g, '\n');
    const [from, to] = hostMatchRange(read, line, column, query);
    assert.equal(editor.slice(from, to), selected, JSON.stringify(read));
  }
  // the in-page search counts a CR LF pair, a lone CR and a lone LF each as one line end
  const page = [
    ['a\nb\nc NEEDLE', 3, 3, 'needle', 'NEEDLE'],
    ['a\r\nb\rc needle', 3, 3, 'needle', 'needle'],
    ['😀 needle\nx', 1, 4, 'needle', 'needle'],
    ['a\nshort', 2, 40, 'needle', ''],
    ['a\nb', 9, 1, 'b', 'b'],
  ];
  for (const [text, line, column, query, selected] of page) {
    const [from, to] = pageMatchRange(text, line, column, query);
    assert.equal(text.slice(from, to), selected, JSON.stringify(text));
  }
});

test('the in-page search: hits by line and UTF-16 column, and the cap on hits', async () => {
  const file = (path, text) => {
    const bytes = Buffer.from(text);
    return { name: path.split('/').pop(), webkitRelativePath: path, size: bytes.length, arrayBuffer: async () => bytes };
  };
  const files = [
    file('f/a.md', 'x\r\n😀 Needle\rneedle needle'),
    file('f/sub/b.txt', 'needle'),
    file('f/node_modules/c.md', 'needle'),
    file('f/d.png', 'needle'),
  ];
  const found = await searchBrowserFolder(files, 'NEEDLE', 'documents', [], true);
  assert.deepEqual(found.map((h) => [h.relativePath, h.line, h.column, h.snippet]), [
    ['f/a.md', 2, 4, '😀 Needle'], ['f/a.md', 3, 1, 'needle needle'], ['f/sub/b.txt', 1, 1, 'needle'],
  ]);
  assert.equal(found[0].file, files[0]);
  assert.deepEqual((await searchBrowserFolder(files, 'needle', 'all-text', [], false)).map((h) => h.relativePath),
    ['f/a.md', 'f/a.md', 'f/d.png']);
  const many = await searchBrowserFolder([file('f/many.txt', 'n\n'.repeat(MAX_HITS + 5))], 'n', 'all-text', [], true);
  assert.equal(many.length, MAX_HITS);
});

test('bytesToDataUrl: standard Base64 of every byte, large pictures included', () => {
  assert.equal(bytesToDataUrl([], 'image/png'), 'data:image/png;base64,');
  assert.equal(bytesToDataUrl([0, 255, 128], 'image/gif'), 'data:image/gif;base64,AP+A');
  const big = Array.from({ length: 300001 }, (_, i) => (i * 7) & 255);
  assert.equal(bytesToDataUrl(big, 'image/bmp'), `data:image/bmp;base64,${Buffer.from(big).toString('base64')}`);
  assert.equal(bytesToDataUrl(Uint8Array.from([1, 2]), 'image/x'), 'data:image/x;base64,AQI=');
});

test('remote and data sources are told apart in any letter case', () => {
  for (const s of ['http://a/b.png', 'HTTPS://a:8080/b.png', 'Http://x']) assert.ok(isRemoteImageSource(s), s);
  for (const s of ['ftp://a', 'https:/a', 'photo.png', 'C:\\a.png']) assert.ok(!isRemoteImageSource(s), s);
  assert.ok(isDataImageSource('DATA:IMAGE/png;base64,AA'));
  assert.ok(!isDataImageSource('data:text/html,<b>'));
});

test('waitForImageLoad settles at once when complete, else at the first load or error', async () => {
  const done = await Promise.race([waitForImageLoad({ complete: true }), new Promise((r) => setTimeout(() => r('late'), 100))]);
  assert.equal(done, undefined);
  for (const event of ['load', 'error']) {
    const image = Object.assign(new EventTarget(), { complete: false });
    let settled = false;
    const waiting = waitForImageLoad(image).then(() => { settled = true; });
    await new Promise((r) => setTimeout(r, 10));
    assert.equal(settled, false);
    image.dispatchEvent(new Event(event));
    await waiting;
    assert.equal(settled, true);
  }
});

test('custom extensions: separators, dots, case, the pattern and repeats', () => {
  const cases = [
    ['.rst .conf', ['.rst', '.conf']],
    ['RST,conf;;.Md\u3000txt\t.log\u0085ini', ['.rst', '.conf', '.md', '.txt', '.log', '.ini']],
    ['..md .a$b é .-x', []],
    ['tar.gz c++ a_b .rst .RST rst', ['.tar.gz', '.c++', '.a_b', '.rst']],
    [' ,;; ', []],
    ['', []],
  ];
  for (const [text, list] of cases) assert.deepEqual(parseCustomExtensions(text), list, text);
});

test('scopes to extension lists', () => {
  assert.equal(extensionsForScope('all-text', ['.x']), null);
  assert.deepEqual(extensionsForScope('custom', ['.x']), ['.x']);
  assert.deepEqual(extensionsForScope('documents'), ['.md', '.txt', '.csv', '.tsv', '.log', '.tex']);
  const known = extensionsForScope('all-known');
  assert.equal(known.length, 22);
  assert.deepEqual([known[0], known[6], known[10], known[15], known[21]], ['.md', '.html', '.json', '.py', '.bat']);
  assert.deepEqual(extensionsForScope('toString'), []);
  assert.deepEqual(extensionsForScope('nonsense'), []);
  assert.deepEqual(['a.MD', 'b', 'c.tar.GZ', 'd.'].map(getExtension), ['.md', '', '.gz', '.']);
});

test('decoding for the in-page search', () => {
  const le = (s) => [...Buffer.from(s, 'utf16le')];
  const swap = (bytes) => bytes.map((_, i) => bytes[i ^ 1]);
  const cases = [
    ['UTF-16LE with mark', [0xff, 0xfe, ...le('日本 a')], '日本 a'],
    ['UTF-16BE with mark', [0xfe, 0xff, ...swap(le('日本 a'))], '日本 a'],
    ['UTF-16BE, odd length', [0xfe, 0xff, ...swap(le('ab')), 0x63], 'ab\uFFFD'],
    ['UTF-8 with mark', [0xef, 0xbb, 0xbf, ...Buffer.from('ü')], 'ü'],
    ['Shift_JIS', [0x93, 0xfa, 0x96, 0x7b], '日本'],
    ['zero byte without a mark', [0x61, 0x00, 0x62], null],
    ['UTF-16LE without a mark', le('ab'), null],
    ['empty', [], ''],
    ['controls', [0x61, 0x01, 0x62], null],
  ];
  for (const [title, bytes, text] of cases) assert.equal(decodeTextFileForSearch(Uint8Array.from(bytes)), text, title);
});

test('text test: below one per cent of control characters; TAB, LF, CR and C1 do not count', () => {
  const isNaturalText = (text) => decodeTextFileForSearch(Uint8Array.from(Buffer.from(text))) !== null;
  assert.equal(isNaturalText(''), true);
  assert.equal(isNaturalText('a'.repeat(99) + '\u0001'), false);
  assert.equal(isNaturalText('a'.repeat(100) + '\u007f'), true);
  assert.equal(isNaturalText('a'.repeat(99) + '\u007f'), false);
  assert.equal(isNaturalText('\t\n\r\u0080\u009f'), true);
  assert.equal(isNaturalText('\u0000'), false);
});
