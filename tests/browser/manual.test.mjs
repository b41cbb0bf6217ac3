// The user manual opened through "#manual" (and through the host's start-up
// mode), how the renderer shows its few unusual lines, and the hint pane.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startHarness, hostCalls } from './lib/harness.mjs';

const SOURCE = process.env.VELNOR_SOURCE ?? process.cwd();
const OPENED = () => document.getElementById('notice').textContent === 'マニュアルを開きました。';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

test('manual.md is UTF-8 without a mark, its lines ending partly in CRLF and mostly in LF', () => {
  const bytes = readFileSync(join(SOURCE, 'web', 'manual.md'));
  assert.notDeepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  const text = bytes.toString('latin1');
  const crlf = text.match(/\r\n/g).length;
  const lf = text.match(/(?<!\r)\n/g).length;
  assert.equal(text.match(/\r(?!\n)/g), null, 'no lone CR');
  assert.ok(crlf > 0 && lf > crlf, `CRLF ${crlf}, LF ${lf}`);
});

// What the viewer shows, reduced to what the cases below look at.
const viewerSummary = (page) => page.evaluate(() => {
  const viewer = document.getElementById('viewer');
  const blocks = [...viewer.children].map((el) => ({
    tag: el.tagName.toLowerCase(),
    text: el.textContent,
    items: el.tagName === 'UL' ? [...el.children].map((li) => li.textContent) : undefined,
    brank: [...el.querySelectorAll('.md-brank')].map((b) => b.className),
    katex: el.querySelectorAll('.katex').length,
    html: el.innerHTML,
  }));
  return {
    encoding: document.getElementById('encodingSelect').value,
    newline: document.getElementById('newlineSelect').value,
    name: document.getElementById('fileName').textContent,
    dirty: document.getElementById('compactDirtyState').textContent,
    viewerShown: !document.getElementById('viewerMode').classList.contains('hidden'),
    blocks,
  };
});

const logoImage = (page) => page.evaluate(() => {
  const img = [...document.querySelectorAll('#viewer img')].find((i) => i.alt.startsWith('Velnorロゴ'));
  return img && { alt: img.alt, src: img.getAttribute('src'), style: img.getAttribute('style'), width: img.naturalWidth, complete: img.complete };
});

test('browser mode "#manual" opens the manual as an unchanged UTF-8, LF document with its outline', async () => {
  const page = await h.openPage({ hash: '#manual', ready: OPENED });
  const view = await viewerSummary(page);
  assert.deepEqual([view.encoding, view.newline, view.name, view.dirty, view.viewerShown],
    ['UTF-8', 'LF', 'manual.md', '保存済み', true]);
  const { blocks } = view;
  assert.deepEqual(blocks.slice(0, 2).map((b) => [b.tag, b.text]), [['h1', 'Velnor 操作マニュアル'], ['p', 'バージョン: v2.8.0']]);
  assert.deepEqual(blocks.filter((b) => b.tag === 'h2' || b.tag === 'h3').map((b) => `${b.tag} ${b.text}`), [
    'h2 直近の主な追加機能', 'h2 MarkdownとHTMLの関係', 'h2 このアプリでできること', 'h2 基本的な利用法',
    'h2 起動する', 'h2 現在のフォルダー', 'h2 ファイルを開く', 'h2 画面の切り替え', 'h2 新しい文書を作る',
    'h2 マニュアルを開く', 'h2 ショートカットキー', 'h2 検索と置換', 'h2 フォルダー内を検索する',
    'h2 ビューアから編集する', 'h2 TeX数式を表示する', 'h2 よく使う独自機能', 'h3 画像を入れる', 'h3 空欄を入れる',
    'h3 コードをそのまま表示する', 'h2 印刷する', 'h2 保存する', 'h2 文字コードと改行コード', 'h2 未保存状態',
    'h2 関連付けについて', 'h2 v2.4での注意',
  ]);
  const texts = blocks.map((b) => b.text);
  assert.ok(texts.includes('このマニュアルは v2.4 の説明です。'));
  const shortcuts = blocks.find((b) => b.tag === 'ul' && b.items[0].startsWith('Ctrl + S'));
  assert.deepEqual(shortcuts.items.map((i) => i.split('：')[0]), ['Ctrl + S', 'Ctrl + P', 'Ctrl + O', 'Ctrl + N',
    'Ctrl + E', 'Ctrl + Shift + E', 'Ctrl + F', 'Ctrl + Shift + F', 'Ctrl + H', 'Ctrl + Shift + H', 'Home',
    'Ctrl + Home', 'F3', 'Esc']);

  // numbered steps are paragraphs of their own: the dialect has no ordered list
  assert.equal(blocks.filter((b) => b.tag === 'ol').length, 0);
  const at = (heading) => blocks.findIndex((b) => b.text === heading);
  const stepsAfter = (heading, n) => blocks.slice(at(heading) + 1, at(heading) + 1 + n).map((b) => [b.tag, b.text.slice(0, 3)]);
  assert.deepEqual(stepsAfter('ファイルを開く', 3), [['p', '1. '], ['p', '2. '], ['p', '3. ']]);
  assert.deepEqual(stepsAfter('関連付けについて', 6).slice(1), [['p', '1. '], ['p', '2. '], ['p', '3. '], ['p', '4. '], ['p', '5. ']]);

  // indented sub-items are paragraphs; each mode name is a list of one item
  const modes = blocks.slice(at('画面の切り替え') + 1, at('新しい文書を作る'));
  assert.deepEqual(modes.filter((b) => b.tag === 'ul').map((b) => b.items), [['読む'], ['編集＋ビューア'], ['編集のみ'], ['編集＋ヒント']]);
  assert.ok(modes.filter((b) => b.tag === 'p').every((b) => b.text.startsWith('  - ')));
  await page.close();
});

test('the manual\'s unusual lines show as the renderer makes them', async () => {
  const page = await h.openPage({ hash: '#manual', ready: OPENED });
  const { blocks } = await viewerSummary(page);
  const texts = blocks.map((b) => b.text);

  // the four-backtick fence closes at "```math": empty block, raw TeX lines, empty block
  const start = texts.indexOf('math指定のコードブロックも、独立した数式として表示します。') + 1;
  assert.deepEqual(blocks.slice(start, start + 5).map((b) => [b.tag, b.text, b.katex]), [
    ['pre', '', 0],
    ['p', '\\begin{aligned}', 0],
    ['p', '(a+b)^2 &= a^2+2ab+b^2', 0],
    ['p', '\\end{aligned}', 0],
    ['pre', '', 0],
  ]);

  // "` ``` `" is a code span of one space, a backtick, and another such span
  const fence = blocks.find((b) => b.text.includes('で囲むとコードブロックになります'));
  assert.match(fence.html, /<code> <\/code>`<code> <\/code> で囲むと/);

  // examples inside "md" blocks stay code; the lines after "実際の表示:" are live
  const codeBlocks = blocks.filter((b) => b.tag === 'pre');
  assert.ok(codeBlocks.some((b) => b.text.includes('答えは [brank] です。')));
  assert.ok(codeBlocks.some((b) => b.text.includes('![説明の文字](picture.png:200)')));
  assert.ok(codeBlocks.every((b) => b.katex === 0 && b.brank.length === 0));
  assert.ok(blocks.find((b) => b.text.startsWith('実際の表示: 二乗は')).katex >= 2, 'live inline math');
  assert.ok(blocks.filter((b) => b.tag === 'div' && b.katex > 0).length >= 2, 'live display math');
  const live = blocks.filter((b) => b.tag !== 'pre').flatMap((b) => b.brank).map((c) => c.replace('md-brank ', ''));
  assert.deepEqual(live, ['md-brank-medium', 'md-brank-small', 'md-brank-medium', 'md-brank-large', 'md-brank-line',
    'md-brank-custom', 'md-brank-custom']);
  // a dollar before a digit is money, not math
  assert.equal(blocks.find((b) => b.text.includes('$100')).katex, 0);

  // in browser mode the logo's relative address resolves against the page's files
  await page.waitForFunction(() => document.querySelector('#viewer img[alt="Velnorロゴ"]')?.complete);
  const logo = await logoImage(page);
  assert.equal(logo.alt, 'Velnorロゴ');
  assert.equal(logo.src, 'velnor-logo.png');
  assert.equal(logo.style, '--md-image-width:200px;');
  assert.equal(logo.width, 256, 'the picture loaded');
  await page.close();
});

test('in host mode too the manual\'s logo comes from the page\'s own files, never from the disk', async () => {
  const page = await h.openPage({
    host: { get_startup_mode: 'manual', read_image_file: { error: '画像ファイルが見つかりません。' } },
    ready: OPENED,
  });
  await page.waitForFunction(() => document.querySelector('#viewer img[alt="Velnorロゴ"]')?.complete);
  const logo = await logoImage(page);
  assert.deepEqual([logo.alt, logo.src, logo.width], ['Velnorロゴ', 'velnor-logo.png', 256]);
  // an edit keeps it so, and the host is never asked for it
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.value += '\n追記\n';
    editor.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.waitForFunction(() => document.getElementById('viewer').textContent.includes('追記'));
  assert.equal((await logoImage(page)).src, 'velnor-logo.png');
  assert.deepEqual((await hostCalls(page)).filter((c) => c.name === 'read_image_file'), []);
  await page.close();
});

test('the hint pane lists the two sections exactly, untypeset', async () => {
  const page = await h.openPage();
  await page.keyboard.press('Control+Shift+H');
  const hints = await page.evaluate(() => {
    const pane = document.getElementById('helpPane');
    return {
      shown: !pane.classList.contains('hidden'),
      sections: [...pane.querySelectorAll('.help-panel > .help-section')].map((s) => ({
        heading: s.querySelector(':scope > h2').textContent,
        entries: [...s.querySelectorAll(':scope > dl > div')].map((d) => [d.querySelector('dt').textContent, d.querySelector('dd').textContent]),
        columns: getComputedStyle(s.querySelector('dl')).gridTemplateColumns.split(' ').length,
      })),
      rendered: pane.querySelectorAll('.katex, .md-brank, img, code').length,
    };
  });
  assert.equal(hints.shown, true);
  assert.equal(hints.rendered, 0);
  assert.deepEqual(hints.sections, [
    { heading: 'Markdown', columns: 2, entries: [
      ['# 大見出し', '行の先頭に # を1個付けます。'],
      ['## 中見出し', '行の先頭に # を2個付けます。'],
      ['### 小見出し', '行の先頭に # を3個付けます。'],
      ['- 箇条書き', '行の先頭に - を付けます。'],
      ['**太字**', '強調したい言葉を ** で囲みます。'],
      ['| 表 |', '縦棒で列を区切ります。'],
      ['[brank]', '教材用の空欄を入れます。'],
      ['[brank:s] [brank:l] [brank:line]', '小・中・大・横長の空欄を使えます。'],
    ] },
    { heading: 'TeX（数式）', columns: 2, entries: [
      ['\\(x^2\\)', '文中の数式を書けます。'],
      ['$x^2$', '一般的な文中数式も使えます。金額の $100 は数式にしません。'],
      ['\\[x^2\\]', '数式専用の行（段落）に数式を書きます。'],
      ['$$x^2$$', '一般的な独立数式も使えます。複数行にも対応します。'],
      ['```math', 'math指定のコードブロックは独立した数式として表示します。'],
      ['\\frac{1}{2}', '分数は \\frac{分子}{分母} と書きます。'],
      ['x^2', 'べき乗は ^ を使います。'],
      ['\\sqrt{x}', '根号は \\sqrt{中身} と書きます。'],
      ['\\[x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}\\]', '2次方程式の解の公式です。'],
    ] },
  ]);
  await page.close();
});

test('no page errors', () => {
  assert.deepEqual(h.errors, []);
});
