// Image targets, sizes and lengths, and blank lengths.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseImageLength, parseImageSize, parseImageTarget, buildImageStyle, isUnsafeImageSource, renderImage,
} from '../../web/app/render/images.js';
import { parseSafeLength, renderBrank, brankElement } from '../../web/app/render/blanks.js';

test('image lengths: units, caps and the normal form', () => {
  const cases = [
    ['200', '200px'], ['3000', '3000px'], ['3001', ''], ['0', ''], ['0.0', ''], ['007', '7px'],
    ['1.50em', '1.5em'], ['2.0rem', '2rem'], ['200em', '200em'], ['200.5em', ''], ['50cm', '50cm'], ['50.01cm', ''],
    ['500mm', '500mm'], ['100%', '100%'], ['100.1%', ''], ['0.0000001', '1e-7px'], ['0.000001', '0.000001px'],
    ['20PX', ''], ['20 px', ''], ['.5em', ''], ['5.em', ''], ['1e3', ''], ['-5', ''], ['', ''], ['20pt', ''],
  ];
  for (const [value, expected] of cases) assert.equal(parseImageLength(value), expected, value);
});

test('image sizes', () => {
  const cases = [
    ['200', { width: '200px', height: '' }],
    ['200,100', { width: '200px', height: '100px' }],
    [',100', { width: '', height: '100px' }],
    [' 10em , 5em ', { width: '10em', height: '5em' }],
    ['200,', { width: '200px', height: '' }],
    [',', null], ['', null], ['1,2,3', null], ['200 100', null], ['200,x', null], ['20PX', null],
    ['8080/a.png', null], ['50%;', null], ['\\a.png', null],
  ];
  for (const [option, expected] of cases) assert.deepEqual(parseImageSize(option), expected, option);
});

test('image targets: the last colon takes a size off only when it is one', () => {
  const cases = [
    [' photo.png ', ['photo.png', '', '']],
    ['a.png : 30mm', ['a.png', '30mm', '']],
    [':200', [':200', '', '']],
    ['C:\\pics\\a.png', ['C:\\pics\\a.png', '', '']],
    ['C:\\pics\\a.png:50%', ['C:\\pics\\a.png', '50%', '']],
    ['https://example.com:8080/a.png', ['https://example.com:8080/a.png', '', '']],
    ['https://example.com:3000', ['https://example.com', '3000px', '']],
    ['https://example.com:3001', ['https://example.com:3001', '', '']],
    ['data:image/png;base64,AAAA:,20', ['data:image/png;base64,AAAA', '', '20px']],
    ['a.png:', ['a.png:', '', '']],
  ];
  for (const [target, [source, width, height]] of cases) assert.deepEqual(parseImageTarget(target), { source, width, height }, target);
});

test('style attribute and script sources', () => {
  assert.equal(buildImageStyle('', ''), '');
  assert.equal(buildImageStyle('2em', ''), 'style="--md-image-width:2em;"');
  assert.equal(buildImageStyle('', '5px'), 'style="--md-image-height:5px;"');
  assert.equal(buildImageStyle('1px', '2px'), 'style="--md-image-width:1px;--md-image-height:2px;"');
  for (const s of ['javascript:x', 'JaVaScRiPt:x', '  javascript:x', '\u3000vbscript:x', 'VBScript:', 'java\tscript:x', '\u0001javascript:x']) {
    assert.equal(isUnsafeImageSource(s), true, JSON.stringify(s));
    assert.equal(renderImage('a', s), '');
  }
  for (const s of ['javascript', 'javascript.png', 'a/javascript:x', 'data:image/png;base64,AA', 'https://x/javascript:']) {
    assert.equal(isUnsafeImageSource(s), false, s);
  }
});

test('blank lengths', () => {
  const cases = [
    ['6em', 0.8, 40, '6em'], ['40em', 0.8, 40, '40em'], ['0.8em', 0.8, 40, '0.8em'], ['0.79em', 0.8, 40, ''],
    ['40.01em', 0.8, 40, ''], ['100px', 0.8, 40, ''], ['30px', 0.8, 40, '30px'], ['6', 0.8, 40, ''], ['6%', 0.8, 40, ''],
    ['06.50rem', 0.8, 40, '6.5rem'], ['8mm', 0.8, 8, '8mm'], ['9cm', 0.8, 8, ''], ['6EM', 0.8, 40, ''], [' 6em', 0.8, 40, ''],
    ['.5em', 0.8, 40, ''], ['1.em', 0.8, 40, ''],
  ];
  for (const [value, min, max, expected] of cases) assert.equal(parseSafeLength(value, min, max), expected, value);
});

test('blank markup', () => {
  assert.equal(brankElement('md-brank-small'), '<span class="md-brank-anchor" aria-label="空欄"><span class="md-brank md-brank-small"></span></span>');
  assert.equal(renderBrank(' 6EM , 2em , 1em '), brankElement('md-brank-custom', 'style="--brank-width:6em;--brank-height:2em;"'));
  assert.equal(renderBrank('LINE'), '<span class="md-brank-anchor md-brank-anchor-line" aria-label="空欄"><span class="md-brank md-brank-line"></span></span>');
  assert.equal(renderBrank('__proto__'), brankElement('md-brank-medium'));
});
