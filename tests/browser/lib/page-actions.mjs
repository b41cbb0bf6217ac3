// Small actions on the page shared by the open/save, start-up, image and
// folder-search tests. They act the way the user does where that matters
// (keyboard shortcuts are real key presses, so downloads and pop-ups count as
// user-initiated) and set fields directly where only the value matters.

export const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
export const value = (page, id) => page.evaluate((i) => document.getElementById(i).value, id);

export const shown = {
  fileName: (page) => text(page, 'fileName'),
  notice: (page) => text(page, 'notice'),
  dirty: (page) => text(page, 'dirtyState'),
  folder: (page) => value(page, 'folderInput'),
  encoding: (page) => value(page, 'encodingSelect'),
  newline: (page) => value(page, 'newlineSelect'),
  editor: (page) => page.evaluate(() => document.getElementById('editor').documentText),
};

// the visible regions say which view mode is on
export const viewMode = (page) => page.evaluate(() => {
  const hidden = (id) => document.getElementById(id).classList.contains('hidden');
  if (!hidden('viewerMode')) return 'viewer';
  if (!hidden('previewPane')) return 'preview';
  if (!hidden('helpPane')) return 'help';
  return 'editor';
});

// The panes are redrawn a moment after typing; they say so with aria-busy.
export const panesDrawn = (page) => page.waitForFunction(
  () => !document.getElementById('preview').hasAttribute('aria-busy'), null, { polling: 'raf' });

export async function typeIntoEditor(page, content) {
  await page.evaluate((t) => {
    const editor = document.getElementById('editor');
    editor.value = t;
    editor.dispatchEvent(new Event('input', { bubbles: true }));
  }, content);
  await panesDrawn(page);
}

export async function chooseSetting(page, id, choice) {
  await page.evaluate(([i, v]) => {
    const select = document.getElementById(i);
    select.value = v;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, [id, choice]);
}

export async function typeFolder(page, folder) {
  await page.evaluate((f) => {
    const input = document.getElementById('folderInput');
    input.value = f;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, folder);
}

export const waitForNotice = (page, expected, timeout = 5000) =>
  page.waitForFunction((t) => document.getElementById('notice').textContent === t, expected, { timeout });

// Answers every confirmation box with the next entry of replies (true = OK,
// false = Cancel; OK once they run out) and records each message.
export function answerConfirmations(page, replies = []) {
  const messages = [];
  page.on('dialog', async (dialog) => {
    messages.push(dialog.message());
    const ok = replies.length ? replies.shift() : true;
    if (ok) await dialog.accept();
    else await dialog.dismiss();
  });
  return { messages, replies };
}

// Answers the page's own questions (a prompt whose default text is marked
// "velnor-question", shown by the program as its question box) with the next
// entry of answers, and records each message; other boxes are left alone.
export function answerQuestions(page, answers = []) {
  const messages = [];
  page.on('dialog', async (dialog) => {
    if (dialog.type() !== 'prompt' || !dialog.defaultValue().startsWith('velnor-question\n')) return;
    messages.push(dialog.message());
    const reply = answers.shift();
    if (reply === undefined) await dialog.dismiss();
    else await dialog.accept(reply);
  });
  return messages;
}

export async function pressShortcut(page, keys) {
  await page.locator('body').focus().catch(() => {});
  await page.keyboard.press(keys);
}

// Lets pending page work (awaited commands, timers) run.
export const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 50)));

// Sets the fake host's answer for one command (see harness.mjs).
export const answer = (page, name, reply) =>
  page.evaluate(([n, r]) => { window.__velnorFake.answers[n] = r; }, [name, reply]);

export const clearCalls = (page) => page.evaluate(() => { window.__velnorFake.calls.length = 0; });

export const callsOf = (page, name) =>
  page.evaluate((n) => window.__velnorFake.calls.filter((c) => c.name === n), name);
