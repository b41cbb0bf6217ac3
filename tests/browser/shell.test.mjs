// The page shell in Chromium: view modes, the control panel, the redraw and
// every row of the shortcut table.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, openDocument, hostCalls } from './lib/harness.mjs';
import { shellView, text, editorState, watchKeydowns, lastKeydown } from './lib/shell-view.mjs';
import { panesDrawn } from './lib/page-actions.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

// a host that answers every command a shortcut may reach with "cancelled"
const quietHost = {
  get_startup_mode: 'normal',
  get_startup_file_path: '',
  save_file_dialog: null,
  open_file_dialog: null,
  open_new_window: null,
  open_manual_window: null,
};

const MODE_TABLE = [
  // tab, editMode, editor-only, previewPane, helpPane, viewerMode
  ['viewerModeButton', 'viewer', false, false, false, false, true],
  ['editPreviewModeButton', 'preview', true, false, true, false, false],
  ['editOnlyModeButton', 'editor', true, true, false, false, false],
  ['editHelpModeButton', 'help', true, false, false, true, false],
];

test('first screen: compact bar, collapsed panel, hidden search row, viewer with the sample', async () => {
  const page = await h.openPage();
  const v = await shellView(page);
  assert.equal(v.mode, 'viewer');
  assert.equal(v.controlPanel, false);
  assert.equal(v.searchRow, false);
  assert.equal(v.viewerMode, true);
  assert.equal(v.editMode, false);
  assert.equal(v.notice, 'サンプル文書を表示しています。');
  assert.equal(await text(page, 'compactDirtyState'), '保存済み');
  assert.equal(await text(page, 'compactFileName'), 'sample.md');
  assert.equal(await text(page, 'toggleControlsButton'), '操作を表示');
  assert.equal(await page.getAttribute('#toggleControlsButton', 'aria-expanded'), 'false');
  assert.equal(await page.evaluate(() => document.getElementById('printLayoutStyle')?.parentElement === document.head), true);
  // the redraw filled both panes with the same markup
  const panes = await page.evaluate(() => [document.getElementById('viewer').innerHTML, document.getElementById('preview').innerHTML]);
  assert.match(panes[0], /<h1[^>]*>はじめてのMarkdown<\/h1>/);
  assert.equal(panes[0], panes[1]);
  assert.deepEqual(h.errors, []);
  await page.close();
});

test('each tab shows its regions and is the only active tab; the same mode twice changes nothing', async () => {
  const page = await h.openPage();
  await page.click('#toggleControlsButton');
  for (const [tab, mode, edit, editorOnly, previewPane, helpPane, viewerMode] of [...MODE_TABLE, ...MODE_TABLE.slice().reverse()]) {
    await page.click(`#${tab}`);
    const before = await shellView(page);
    await page.click(`#${tab}`);
    const v = await shellView(page);
    assert.deepEqual(v, before, `${mode} twice`);
    assert.deepEqual(
      { mode: v.mode, activeTabs: v.activeTabs, edit: v.editMode, editorOnly: v.editorOnly, previewPane: v.previewPane, helpPane: v.helpPane, viewerMode: v.viewerMode },
      { mode, activeTabs: [tab], edit, editorOnly, previewPane, helpPane, viewerMode },
      mode);
    // the editor pane is never hidden on its own
    if (edit) assert.equal(await page.isVisible('#editor'), true);
  }
  await page.close();
});

test('control panel toggle: text, aria-expanded, what it hides and what it leaves alone', async () => {
  const page = await h.openPage();
  await page.keyboard.press('Control+f'); // search row shown, mode preview
  const marker = await page.evaluate(() => { document.getElementById('preview').firstElementChild.dataset.mark = 'kept'; return document.getElementById('editor').value; });
  await page.click('#toggleControlsButton');
  assert.equal(await text(page, 'toggleControlsButton'), '操作を隠す');
  assert.equal(await page.getAttribute('#toggleControlsButton', 'aria-expanded'), 'true');
  for (const id of ['saveButton', 'encodingSelect', 'folderInput', 'viewerModeButton']) assert.equal(await page.isVisible(`#${id}`), true, id);
  await page.click('#toggleControlsButton');
  assert.equal(await text(page, 'toggleControlsButton'), '操作を表示');
  assert.equal(await page.getAttribute('#toggleControlsButton', 'aria-expanded'), 'false');
  for (const id of ['saveButton', 'encodingSelect', 'newlineSelect', 'folderInput', 'viewerModeButton', 'recommendedButton']) {
    assert.equal(await page.isVisible(`#${id}`), false, id);
  }
  const v = await shellView(page);
  assert.equal(v.searchRow, true);
  assert.equal(await page.isVisible('#notice'), true);
  // no redraw: the marked node is still there and the editor text is unchanged
  assert.equal(await page.evaluate(() => document.getElementById('preview').firstElementChild.dataset.mark), 'kept');
  assert.equal((await editorState(page)).value, marker);
  await page.close();
});

test('shortcut rows 1 to 4 ignore Shift, and each prevents the default', async () => {
  const cases = [
    ['Control+s', 'save_file_dialog'], ['Control+Shift+S', 'save_file_dialog'],
    ['Control+o', 'open_file_dialog'], ['Control+Shift+O', 'open_file_dialog'],
    ['Control+n', 'open_new_window'], ['Control+Shift+N', 'open_new_window'],
    ['Meta+s', 'save_file_dialog'],
  ];
  for (const [keys, command] of cases) {
    const page = await h.openPage({ host: quietHost });
    await watchKeydowns(page);
    await page.keyboard.press(keys);
    await page.waitForFunction((c) => window.__velnorFake.calls.some((x) => x.name === c), command);
    assert.equal((await lastKeydown(page)).prevented, true, keys);
    const names = (await hostCalls(page)).map((c) => c.name).filter((n) => !n.startsWith('get_startup'));
    assert.deepEqual(names, [command], keys);
    await page.close();
  }
  for (const keys of ['Control+p', 'Control+Shift+P']) {
    const page = await h.openPage({ host: quietHost });
    await page.keyboard.press(keys);
    assert.equal(await page.evaluate(() => document.getElementById('printModeDialog').open), true, keys);
    await page.close();
  }
});

test('search and mode shortcuts: Ctrl+F, Ctrl+H, Ctrl+Shift+H, Ctrl+Shift+E, Ctrl+Shift+F', async () => {
  const page = await h.openPage();
  await page.keyboard.press('Control+Shift+H');
  let v = await shellView(page);
  assert.equal(v.mode, 'help');
  assert.equal(v.searchRow, false);

  await page.keyboard.press('Control+h');
  v = await shellView(page);
  assert.deepEqual([v.mode, v.searchRow, v.focused], ['preview', true, 'replaceInput']);

  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+Shift+E');
  v = await shellView(page);
  assert.deepEqual([v.mode, v.editorOnly, v.searchRow], ['editor', true, false]);

  await page.keyboard.press('Control+f');
  v = await shellView(page);
  assert.deepEqual([v.mode, v.searchRow, v.focused], ['preview', true, 'findInput']);

  await page.keyboard.press('Control+Shift+F');
  assert.equal(await page.evaluate(() => document.getElementById('grepDialog').open), true);
  await page.close();
});

test('Ctrl+E toggles between viewer and preview; twice from help ends in viewer; Alt is never tested', async () => {
  const page = await h.openPage();
  const modes = [];
  for (const keys of ['Control+e', 'Control+e', 'Control+Alt+e', 'Meta+e']) {
    await page.keyboard.press(keys);
    modes.push((await shellView(page)).mode);
  }
  assert.deepEqual(modes, ['preview', 'viewer', 'preview', 'viewer']);
  await page.keyboard.press('Control+Shift+H');
  await page.keyboard.press('Control+e');
  assert.equal((await shellView(page)).mode, 'preview');
  await page.keyboard.press('Control+e');
  assert.equal((await shellView(page)).mode, 'viewer');
  await page.close();
});

test('F3 finds with any modifiers; Enter in the find field runs one find only', async () => {
  const page = await openDocument(h, 'f3.md', 'one x two x three x four x\n');
  await page.keyboard.press('Control+f');
  await page.fill('#findInput', 'x');
  await watchKeydowns(page);
  const ends = [];
  for (const keys of ['F3', 'Shift+F3', 'Control+F3']) {
    await page.keyboard.press(keys);
    assert.equal((await lastKeydown(page)).prevented, true, keys);
    ends.push((await editorState(page)).end);
  }
  assert.deepEqual(ends, [5, 11, 19]);
  // Enter: its own listener prevents the default, so the page handler skips it
  await page.focus('#findInput');
  await page.keyboard.press('Enter');
  assert.equal((await lastKeydown(page)).prevented, true);
  const e = await editorState(page);
  assert.deepEqual([e.start, e.end], [25, 26]);
  assert.equal((await shellView(page)).notice, '見つかりました: x');
  await page.close();
});

test('Escape closes the search row only while it shows; Home alone is left to the editor', async () => {
  const page = await openDocument(h, 'esc.md', 'first line\nsecond line\n');
  await watchKeydowns(page);
  await page.keyboard.press('Escape');
  assert.equal((await lastKeydown(page)).prevented, false);

  await page.keyboard.press('Control+f');
  await page.keyboard.press('Escape');
  let v = await shellView(page);
  assert.deepEqual([v.searchRow, v.focused, v.mode], [false, 'editor', 'preview']);
  assert.equal((await lastKeydown(page)).prevented, true);

  // in viewer mode the editor is not displayed and cannot take the focus
  await page.keyboard.press('Control+f');
  await page.keyboard.press('Control+e'); // preview → viewer
  await page.keyboard.press('Escape');
  v = await shellView(page);
  assert.deepEqual([v.searchRow, v.mode], [false, 'viewer']);
  assert.notEqual(v.focused, 'editor');

  await page.keyboard.press('Control+e');
  await page.evaluate(() => { const e = document.getElementById('editor'); e.focus(); e.setSelectionRange(15, 15); });
  await page.keyboard.press('Home');
  assert.equal((await lastKeydown(page)).prevented, false);
  const e = await editorState(page);
  assert.deepEqual([e.start, e.end], [11, 11]); // start of the second line, not of the document
  await page.close();
});

test('Ctrl+Home scrolls the editor and the panes to the top and puts the caret at 0', async () => {
  const long = Array.from({ length: 300 }, (_, i) => `line ${i}\n`).join('\n');
  const page = await openDocument(h, 'long.md', long);
  await page.keyboard.press('Control+e');
  const moved = await page.evaluate(() => {
    const e = document.getElementById('editor');
    e.focus();
    e.setSelectionRange(2000, 2010);
    e.scrollTop = 3000;
    const p = document.getElementById('previewPane');
    p.scrollTop = 2000;
    return [e.scrollTop, p.scrollTop];
  });
  assert.ok(moved[0] > 0 && moved[1] > 0, 'both scroll inside before the shortcut');
  await page.keyboard.press('Control+Home');
  const e = await editorState(page);
  assert.deepEqual([e.start, e.end, e.scrollTop], [0, 0, 0]);
  const tops = await page.evaluate(() => ['previewPane', 'helpPane', 'viewerMode'].map((id) => document.getElementById(id).scrollTop));
  assert.deepEqual(tops, [0, 0, 0]);
  const v = await shellView(page);
  assert.deepEqual([v.mode, v.focused], ['preview', 'editor']);
  await page.close();
});

test('dirty word: select changes mark and unmark; an edit of a CRLF document stays dirty', async () => {
  const page = await openDocument(h, 'crlf.md', 'alpha\r\nbeta\r\n');
  const dirty = async () => [await text(page, 'dirtyState'), await text(page, 'compactDirtyState')];
  await page.click('#toggleControlsButton');
  assert.deepEqual(await dirty(), ['保存済み', '保存済み']);
  assert.equal(await page.inputValue('#newlineSelect'), 'CRLF');
  assert.equal(await page.inputValue('#encodingSelect'), 'UTF-8');

  await page.selectOption('#encodingSelect', 'Shift-JIS');
  assert.deepEqual(await dirty(), ['未保存', '未保存']);
  await page.selectOption('#encodingSelect', 'UTF-8');
  assert.deepEqual(await dirty(), ['保存済み', '保存済み']);
  await page.selectOption('#newlineSelect', 'LF');
  assert.deepEqual(await dirty(), ['未保存', '未保存']);
  await page.selectOption('#newlineSelect', 'CRLF');
  assert.deepEqual(await dirty(), ['保存済み', '保存済み']);

  // typing one character and deleting it restores every character, but the
  // stored text now has the editor's LF line ends
  await page.click('#editPreviewModeButton');
  await page.focus('#editor');
  await page.keyboard.press('End');
  await page.keyboard.type('x');
  assert.deepEqual(await dirty(), ['未保存', '未保存']);
  await page.keyboard.press('Backspace');
  assert.deepEqual(await dirty(), ['未保存', '未保存']);
  await page.close();

  // the same edit of an LF document ends clean again
  const lf = await openDocument(h, 'lf.md', 'alpha\nbeta\n');
  await lf.keyboard.press('Control+e');
  await lf.focus('#editor');
  await lf.keyboard.type('x');
  assert.equal(await text(lf, 'dirtyState'), '未保存');
  await lf.keyboard.press('Backspace');
  assert.equal(await text(lf, 'dirtyState'), '保存済み');
  await lf.close();
});

test('an edit redraws both panes at once; a non-Markdown document shows as one preformatted block', async () => {
  const page = await openDocument(h, 'notes.txt', '# not a heading\n<b>bold?</b> \\( x \\)\n');
  const panes = await page.evaluate(() => ['viewer', 'preview'].map((id) => {
    const el = document.getElementById(id);
    return { children: [...el.children].map((c) => c.tagName), text: el.textContent, katex: el.querySelectorAll('.katex').length };
  }));
  for (const p of panes) {
    assert.deepEqual(p.children, ['PRE']);
    assert.equal(p.text, '# not a heading\n<b>bold?</b> \\( x \\)\n');
    assert.equal(p.katex, 0);
  }
  await page.close();

  const md = await openDocument(h, 'live.md', 'start\n');
  await md.keyboard.press('Control+e');
  await md.focus('#editor');
  await md.keyboard.press('Control+End');
  await md.keyboard.type('\n## 見出し');
  // the panes follow the typing a moment later
  await panesDrawn(md);
  const heads = await md.evaluate(() => ['viewer', 'preview'].map((id) => document.querySelector(`#${id} h2`)?.textContent));
  assert.deepEqual(heads, ['見出し', '見出し']);
  await md.close();
  assert.deepEqual(h.errors, []);
});

test('every control reaches its action', async () => {
  const host = { ...quietHost, select_folder_dialog: null };
  const clicks = [
    ['openButton', 'open_file_dialog'],
    ['folderButton', 'select_folder_dialog'],
    ['newFileButton', 'open_new_window'],
    ['saveButton', 'save_file_dialog'],
    ['manualButton', 'open_manual_window'],
  ];
  for (const [id, command] of clicks) {
    const page = await h.openPage({ host });
    await page.click('#toggleControlsButton');
    await page.click(`#${id}`);
    await page.waitForFunction((c) => window.__velnorFake.calls.some((x) => x.name === c), command);
    const names = (await hostCalls(page)).map((c) => c.name).filter((n) => !n.startsWith('get_startup'));
    assert.deepEqual(names, [command], id);
    await page.close();
  }

  const page = await h.openPage({ host });
  await page.click('#toggleControlsButton');
  const open = (id) => page.evaluate((i) => document.getElementById(i).open, id);
  await page.click('#printButton');
  assert.equal(await open('printModeDialog'), true);
  await page.click('#cancelPrintButton');
  assert.equal(await open('printModeDialog'), false);
  await page.click('#grepButton');
  assert.equal(await open('grepDialog'), true);
  await page.selectOption('#grepScopeSelect', 'custom');
  assert.equal(await page.isVisible('#grepCustomLabel'), true);
  await page.click('#closeGrepButton');
  assert.equal(await open('grepDialog'), false);
  await page.click('#recommendedButton');
  assert.equal((await shellView(page)).notice, '標準おすすめとして、Shift-JIS / CRLF に設定しました。');
  await page.fill('#folderInput', '  /home/teacher/プリント  ');
  await page.press('#folderInput', 'Tab'); // commits the edit: a change event
  assert.equal(await page.evaluate(() => localStorage.getItem('velnor:last-folder')), '/home/teacher/プリント');
  await page.close();
});

test('keys of an input method composition run no shortcut and no Enter action', async () => {
  // How input methods mark them: an IBus-style conversion hands the page
  // key "Enter" / "Escape" with isComposing; Chromium and GTK's own input
  // method give keyCode 229 with key "Unidentified" or the real key.
  const rows = [
    { name: 'Enter confirming a conversion in the find field', target: 'findInput', key: 'Enter', isComposing: true },
    { name: 'Enter with keyCode 229 in the find field', target: 'findInput', key: 'Enter', keyCode: 229 },
    { name: 'Escape cancelling a conversion with the search row open', target: 'findInput', key: 'Escape', isComposing: true },
    { name: 'Ctrl+E typed into a composition', target: 'findInput', key: 'e', ctrlKey: true, keyCode: 229 },
    { name: 'Enter confirming a conversion in the folder-search field', target: 'grepQueryInput', key: 'Enter', isComposing: true },
  ];
  const page = await openDocument(h, 'ime.md', 'かな かな\n');
  for (const row of rows) {
    await page.evaluate(() => {
      document.getElementById('grepDialog').close();
      const e = document.getElementById('editor');
      e.setSelectionRange(0, 0);
    });
    await page.keyboard.press('Control+f');
    await page.fill('#findInput', 'かな');
    if (row.target === 'grepQueryInput') await page.keyboard.press('Control+Shift+F');
    const before = { ...(await shellView(page)), editor: await editorState(page), grep: await text(page, 'grepStatus') };
    const prevented = await page.evaluate(({ target, keyCode, ...init }) => {
      const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
      if (keyCode !== undefined) Object.defineProperty(event, 'keyCode', { value: keyCode });
      document.getElementById(target).dispatchEvent(event);
      return event.defaultPrevented;
    }, row);
    const after = { ...(await shellView(page)), editor: await editorState(page), grep: await text(page, 'grepStatus') };
    assert.equal(prevented, false, row.name);
    assert.deepEqual(after, before, row.name);
  }
  await page.close();
});
