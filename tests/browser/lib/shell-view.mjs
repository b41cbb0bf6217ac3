// Reading the page shell's visible state from a test.

const TAB_MODES = {
  viewerModeButton: 'viewer',
  editPreviewModeButton: 'preview',
  editOnlyModeButton: 'editor',
  editHelpModeButton: 'help',
};

// What the screen shows: which regions are displayed, the active tabs, the
// class editor-only, the search row and the focused element's id.
export function shellView(page) {
  return page.evaluate((tabModes) => {
    const shown = (id) => {
      const el = document.getElementById(id);
      return !!el && getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0;
    };
    const active = Object.keys(tabModes).filter((id) => document.getElementById(id).classList.contains('active'));
    return {
      editMode: shown('editMode'),
      editorOnly: document.getElementById('editMode').classList.contains('editor-only'),
      previewPane: shown('previewPane'),
      helpPane: shown('helpPane'),
      viewerMode: shown('viewerMode'),
      activeTabs: active,
      mode: active.length === 1 ? tabModes[active[0]] : null,
      searchRow: shown('searchRow'),
      controlPanel: shown('controlPanel'),
      focused: document.activeElement?.id ?? '',
      notice: document.getElementById('notice').textContent,
    };
  }, TAB_MODES);
}

export const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

export function editorState(page) {
  return page.evaluate(() => {
    const e = document.getElementById('editor');
    return { value: e.value, start: e.selectionStart, end: e.selectionEnd, scrollTop: e.scrollTop };
  });
}

// Records, after every listener, whether a keydown's default was prevented.
export function watchKeydowns(page) {
  return page.evaluate(() => {
    window.__keydowns = [];
    window.addEventListener('keydown', (e) => window.__keydowns.push({ key: e.key, prevented: e.defaultPrevented }));
  });
}
export const lastKeydown = (page) => page.evaluate(() => window.__keydowns.at(-1));

// Two animation frames and a zero-delay timer: the delayed steps of the page
// have run after this.
export const settle = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)));
}));
