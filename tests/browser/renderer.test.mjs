// The renderer in Chromium, staged page in browser mode and with a fake host:
// formulas typeset by KaTeX in both panes, where they must not be, without the
// auto-render script, blank and image styles, and hostile documents.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, openDocument, startupFileHost } from './lib/harness.mjs';
import { typeIntoEditor } from './lib/page-actions.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const PANES = ['preview', 'viewer'];

// counts per pane of what KaTeX made
const mathIn = (page) => page.evaluate((panes) => Object.fromEntries(panes.map((id) => {
  const el = document.getElementById(id);
  return [id, {
    katex: el.querySelectorAll('.katex').length,
    display: el.querySelectorAll('.katex-display').length,
    errors: [...el.querySelectorAll('.katex-error')].map((e) => e.textContent),
    inCode: el.querySelectorAll('pre .katex, code .katex').length,
    text: el.textContent,
  }];
})), PANES);

test('both delimiter forms are typeset in both panes; a bad formula does not stop the rest', async () => {
  const doc = [
    '# 数式 $x^2$',
    '文中 $a+b$ と \\(c^2\\) と $100',
    '$$',
    'E=mc^2',
    '$$',
    '\\[',
    '\\int_0^1 x\\,dx',
    '\\]',
    '```math',
    '\\sum_{i=1}^n i',
    '```',
    '壊れた式 \\(x^^2\\) の後も $y_1$ は組まれる',
    '',
  ].join('\n');
  const page = await openDocument(h, 'math.md', doc);
  const m = await mathIn(page);
  for (const id of PANES) {
    // inline: x^2, a+b, c^2, y_1; display: three blocks; the broken one apart
    assert.equal(m[id].display, 3, id);
    assert.equal(m[id].katex, 7, id);
    assert.deepEqual(m[id].errors, ['x^^2'], id);
    assert.match(m[id].text, /\$100/);
  }
  await page.close();
});

test('nothing is typeset inside code spans, code blocks or a plain-text document', async () => {
  const page = await h.openPage();
  await typeIntoEditor(page, '`\\(x\\)` と `$y$`\n```\n\\[z\\]\n$$w$$\n```\n');
  let m = await mathIn(page);
  for (const id of PANES) {
    assert.equal(m[id].katex, 0, id);
    assert.match(m[id].text, /\\\(x\\\)/);
    assert.match(m[id].text, /\\\[z\\\]/);
  }
  await page.close();

  const txt = await openDocument(h, 'note.txt', '# 見出し\n\\(x^2\\) と \\[y\\] と $z$\n');
  m = await mathIn(txt);
  const shape = await txt.evaluate(() => {
    const v = document.getElementById('viewer');
    return { children: v.children.length, tag: v.firstElementChild.tagName, attrs: v.firstElementChild.attributes.length };
  });
  assert.deepEqual(shape, { children: 1, tag: 'PRE', attrs: 0 });
  for (const id of PANES) {
    assert.equal(m[id].katex, 0, id);
    assert.match(m[id].text, /^# 見出し\n\\\(x\^2\\\)/);
  }
  await txt.close();
});

test('without the auto-render script formulas stay as typed and the page still renders', async () => {
  const page = await h.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.route('**/auto-render.min.js', (route) => route.abort());
  await page.goto(`${h.origin}/index.html`);
  await page.waitForFunction(() => document.getElementById('editor')?.value !== '');
  await typeIntoEditor(page, '\\(x^2\\) と $y$\n\\[z\\]\n**太字**\n');
  const m = await mathIn(page);
  for (const id of PANES) {
    assert.equal(m[id].katex, 0, id);
    assert.match(m[id].text, /\\\(x\^2\\\) と \\\(y\\\)/);
  }
  assert.equal(await page.evaluate(() => document.querySelectorAll('#viewer strong').length), 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('blank and image sizes come from the style sheet, black on paper', async () => {
  const page = await h.openPage();
  await typeIntoEditor(page, '[brank] [brank:s] [brank:6em,2em] [brank:40cm] [brank:line]\n![a](x.png:120,30)\n');
  const box = (sel) => page.evaluate((s) => {
    const r = document.querySelector(`#viewer ${s}`).getBoundingClientRect();
    return [Math.round(r.width), Math.round(r.height)];
  }, sel);
  const em = await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector('#viewer p')).fontSize));
  assert.deepEqual(await box('.md-brank-medium'), [Math.round(2.5 * em), Math.round(1.5 * em)]);
  assert.deepEqual(await box('.md-brank-small'), [Math.round(1.5 * em), Math.round(1.5 * em)]);
  const custom = await page.evaluate(() => [...document.querySelectorAll('#viewer .md-brank-custom')].map((e) => Math.round(e.getBoundingClientRect().width)));
  assert.deepEqual(custom, [Math.round(6 * em), Math.round(40 * em)]);
  const line = await page.evaluate(() => {
    const a = document.querySelector('#viewer .md-brank-anchor-line');
    return [a.getBoundingClientRect().width, a.parentElement.getBoundingClientRect().width, getComputedStyle(a).fontSize];
  });
  assert.ok(line[0] <= 28 * em + 1 && line[0] <= line[1] - 6 * em + 1, String(line));
  const img = await page.evaluate(() => {
    const i = document.querySelector('#viewer img.md-image-custom');
    const cs = getComputedStyle(i);
    return [cs.getPropertyValue('--md-image-width'), cs.width, cs.height];
  });
  assert.deepEqual(img, ['120px', '120px', '30px']);
  const color = () => page.evaluate(() => getComputedStyle(document.querySelector('#viewer .md-brank')).borderTopColor);
  assert.equal(await color(), 'rgb(30, 35, 41)');
  await page.emulateMedia({ media: 'print' });
  assert.equal(await color(), 'rgb(0, 0, 0)');
  await page.close();
});

// Each entry is one document line; every one of them tries to run alert().
const HOSTILE = [
  '<script>alert(1)</script>',
  '<img src=x onerror=alert(1)>',
  '<svg onload=alert(1)>',
  '<iframe src="javascript:alert(1)"></iframe>',
  '&lt;img src=x onerror=alert(1)&gt;',
  '<a href="javascript:alert(1)">x</a>',
  '![x](javascript:alert(1))',
  '![x](  JaVaScRiPt:alert(1))',
  '![x](vbscript:msgbox(1))',
  '![x](java\tscript:alert(1))',
  '![x" onerror="alert(1)](a.png)',
  "![x' onerror='alert(1)](a.png)",
  '![x](a.png" onerror="alert(1))',
  '![&quot; onerror=&quot;alert(1)](x.png)',
  '![x](&#106;avascript:alert(1))',
  '![**" onerror="alert(1)**](x.png)',
  '![x](y.png[brank:" onerror="alert(1)])',
  '**<b onmouseover=alert(1)>**',
  '[brank:" onclick="alert(1)]',
  '`<img src=x onerror=alert(1)>`',
  '| <img src=x onerror=alert(1)> | b |',
  '|---|---|',
  '| ![x" onerror="alert(1)](a.png) | [brank:6em" onclick="alert(1)] |',
  '$\\href{javascript:alert(1)}{x}$',
  '\\(\\url{javascript:alert(1)}\\)',
  '\\(\\htmlData{onclick=alert(1)}{x}\\)',
  '\\(\\htmlClass{x}{y}\\htmlId{z}{w}\\htmlStyle{background:url(javascript:alert(1))}{v}\\)',
  '\\(\\includegraphics[height=1em]{javascript:alert(1)}\\)',
  '$$\\href{javascript:alert(1)}{click}$$',
  '\\[\\html@mathml{<img src=x onerror=alert(1)>}{x}\\]',
  '\\(\\def\\x{\\href{javascript:alert(1)}{y}}\\x\\)',
  '```math',
  '\\href{javascript:alert(1)}{z}',
  '```',
  '$<img src=x onerror=alert(1)>$',
];

// Watches every way a payload could run: the three dialogs, and on* handlers.
function watchSinks() {
  window.__ran = [];
  for (const name of ['alert', 'confirm', 'prompt', 'print']) {
    window[name] = (...args) => { window.__ran.push([name, String(args[0])]); };
  }
}

const scan = (page) => page.evaluate((panes) => {
  const found = [];
  for (const id of panes) {
    for (const el of document.getElementById(id).querySelectorAll('*')) {
      for (const a of el.attributes) {
        // control characters are what a browser drops from a URL scheme
        // eslint-disable-next-line no-control-regex
        const v = a.value.replace(/[\s\u0000-\u001f]/g, '').toLowerCase();
        if (a.name.toLowerCase().startsWith('on')) found.push(`${id}: ${el.tagName} ${a.name}`);
        if (['href', 'src', 'xlink:href', 'action', 'formaction'].includes(a.name) && /^(javascript|vbscript):/.test(v)) found.push(`${id}: ${el.tagName} ${a.name}=${a.value}`);
      }
      if (['SCRIPT', 'IFRAME', 'OBJECT', 'EMBED', 'A', 'B', 'FORM'].includes(el.tagName.toUpperCase())) found.push(`${id}: ${el.tagName}`);
    }
  }
  return found;
}, PANES);

async function hover(page) {
  // give mouse-driven handlers a chance too
  for (const id of PANES) {
    for (const el of await page.$$(`#${id} *`)) await el.dispatchEvent('mouseover').catch(() => {});
    await page.evaluate((i) => document.getElementById(i).querySelectorAll('*').forEach((e) => e.click?.()), id);
  }
}

for (const mode of ['host', 'browser']) {
  test(`hostile documents run nothing in either pane (${mode} mode)`, async () => {
    const doc = HOSTILE.join('\n') + '\n';
    let page;
    if (mode === 'host') {
      page = await h.context.newPage();
      await page.addInitScript(watchSinks);
      // a fake host that answers the start-up file; images are refused
      await page.addInitScript((answers) => {
        window.__velnorFake = { calls: [], answers };
        window.__VELNOR__ = {
          invoke(name, args) {
            window.__velnorFake.calls.push({ name, args });
            return name in answers ? Promise.resolve(answers[name]) : Promise.reject(`Command ${name} not found`);
          },
        };
      }, startupFileHost('hostile.md', doc));
      await page.goto(`${h.origin}/index.html`);
      await page.waitForFunction(() => document.getElementById('fileName')?.textContent === 'hostile.md');
    } else {
      page = await h.context.newPage();
      await page.addInitScript(watchSinks);
      await page.goto(`${h.origin}/index.html`);
      await page.waitForFunction(() => document.getElementById('editor')?.value !== '');
      await typeIntoEditor(page, doc);
    }
    await page.waitForTimeout(300); // images resolve and fail after the redraw
    await hover(page);
    await page.waitForTimeout(100);
    assert.deepEqual(await page.evaluate(() => window.__ran), []);
    assert.deepEqual(await scan(page), []);
    // every line was rendered as something, in both panes
    const counts = await page.evaluate(() => ['preview', 'viewer'].map((id) => document.getElementById(id).querySelectorAll('[data-source-line]').length));
    assert.equal(counts[0], counts[1]);
    assert.ok(counts[0] >= HOSTILE.length - 6, String(counts));
    // KaTeX refused the trusted commands instead of building links or data
    const katexErrors = await page.evaluate(() => document.querySelectorAll('#viewer .katex-error, #viewer .katex [style*="color"]').length);
    assert.ok(katexErrors > 0);

    // positive control: the same watch catches a real handler in a pane
    await page.evaluate(() => {
      document.getElementById('viewer').insertAdjacentHTML('beforeend', '<img src="data:," onerror="alert(\'control\')">');
    });
    await page.waitForFunction(() => window.__ran.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__ran), [['alert', 'control']]);
    assert.deepEqual(await scan(page), ['viewer: IMG onerror']);
    await page.close();
  });
}

test('a formula nested 20,000 deep shows in the error style; the formulas around it typeset and the file counts as opened', async () => {
  const deep = `${'{'.repeat(20000)}x${'}'.repeat(20000)}`;
  const doc = `前 $a+b$ です\n\\[${deep}\\]\n後 \\(c^2\\) です\n\\[\\rule{100000em}{100000em}\\]\n`;
  const page = await openDocument(h, 'deep.md', doc);
  assert.equal(await page.evaluate(() => document.getElementById('notice').textContent),
    'deep.md を開きました。文字コードと改行コードを自動判別しています。');
  const m = await mathIn(page);
  for (const id of PANES) {
    assert.equal(m[id].katex, 3, id); // a+b, c^2 and the rule
    assert.equal(m[id].errors.length, 1, id);
    assert.equal(m[id].errors[0], deep, id);
  }
  const look = await page.evaluate(() => {
    const error = document.querySelector('#viewer .katex-error');
    const rule = document.querySelector('#viewer .katex-display .rule').getBoundingClientRect();
    return { color: error.style.color, title: error.title.split(':')[0], rule: [rule.width, rule.height] };
  });
  assert.deepEqual([look.color, look.title], ['rgb(204, 0, 0)', 'RangeError']);
  // capped at 50 em: about a screen, not 1.8 million pixels
  assert.ok(look.rule[0] > 0 && look.rule[0] < 1000 && look.rule[1] < 1000, String(look.rule));
  // typing goes on drawing
  await typeIntoEditor(page, `${doc}追記 $d_1$\n`);
  assert.equal((await mathIn(page)).viewer.katex, 4);
  assert.deepEqual(h.errors, []);
  await page.close();
});
