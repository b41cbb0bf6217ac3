// Printing: the layout dialog, the three A4 layouts and the print run itself.
import { state } from './state.js';
import { viewer, printModeDialog, printLayoutStyle } from './elements.js';
import { setMode, render, showNotice, resolveImagesAfresh } from './view.js';
import { buildPrintSheets } from './print-sheets.js';
import { waitForImageLoad } from './image-loading.js';

// The page rule sits inside @media print so the screen never sees the paper size.
const pageRule = (margin) => `@media print { @page { size: A4 portrait; margin: ${margin}; } }`;

// The same paper told to the program's window, which takes paper and margins
// from its own page setup only: "<paper> <orientation> <top right bottom left in mm>".
const windowPageSetup = (margin) => `A4 portrait ${margin} ${margin} ${margin} ${margin}`;

const LAYOUTS = {
  a4: {
    className: 'print-layout-a4',
    rule: pageRule('18mm'),
    margin: 18,
    notice: 'A4縦普通の印刷画面を開きました。',
  },
  'two-column': {
    className: 'print-layout-two-column',
    rule: pageRule('12mm'),
    margin: 12,
    columns: 2,
    notice: 'A4縦2段組の印刷画面を開きました。',
  },
  mobile: {
    className: 'print-layout-mobile',
    rule: pageRule('12mm'),
    margin: 12,
    notice: 'スマホ閲覧用の印刷画面を開きました。PDFにする場合は Microsoft Print to PDF を選んでください。',
  },
};
const LAYOUT_CLASSES = Object.values(LAYOUTS).map((layout) => layout.className);

// Anything that is not one of the two named layouts prints as plain A4.
function layoutFor(value) {
  return value === 'mobile' || value === 'two-column' ? LAYOUTS[value] : LAYOUTS.a4;
}

export function openPrintModeDialog() {
  if (typeof printModeDialog?.showModal === 'function') {
    printModeDialog.showModal();
    return undefined;
  }
  return printDocument('a4');
}

function applyPrintLayout(layout) {
  const selected = layoutFor(layout);
  for (const className of LAYOUT_CLASSES) {
    document.body.classList.toggle(className, className === selected.className);
  }
  printLayoutStyle.textContent = selected.rule;
}

export function clearPrintLayout() {
  document.body.classList.remove(...LAYOUT_CLASSES);
  printLayoutStyle.textContent = '';
}

// The second frame is requested from inside the first, so layout and paint of
// the freshly resolved images are done before the print snapshot.
function twoAnimationFrames() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
  });
}

// Every picture of what prints decoded, not only loaded: the print snapshot
// does not wait for a decoding still under way, and leaves its room empty.
async function decodeImages(root) {
  const images = [...root.querySelectorAll('img')].filter((img) => img.getAttribute('src'));
  await Promise.all(images.map(async (img) => {
    await waitForImageLoad(img);
    if (img.naturalWidth && typeof img.decode === 'function') await img.decode().catch(() => {});
  }));
}

// The program's window offers a print channel of its own framework; a plain
// browser has none, and prints from the style sheet's @page rules.
function windowPrintChannel() {
  try {
    const channel = globalThis.webkit?.messageHandlers?.velnorPrint;
    return channel && typeof channel.postMessage === 'function' ? channel : null;
  } catch {
    return null;
  }
}

// WebKit prints 1 CSS px as 0.8 pt; under this class the print rules zoom what prints back to size.
const WINDOW_PRINT_CLASS = 'print-in-window';

// In the window: the page setup is told and answered before window.print(),
// and the viewer's content is laid into sheets of the layout. Returns what
// to undo after the print, or null when the window refused (the print then
// runs with the window's defaults).
async function prepareWindowPrint(channel, selected) {
  try {
    await channel.postMessage(windowPageSetup(selected.margin));
  } catch {
    return null;
  }
  document.body.classList.add(WINDOW_PRINT_CLASS);
  // should the sheets fail, the viewer still prints as WebKit paginates it
  const sheets = await buildPrintSheets(viewer, { margin: selected.margin, columns: selected.columns ?? 1 })
    .catch(() => null);
  // the decoded pictures are laid out and drawn before the pages are
  await twoAnimationFrames();
  return () => {
    sheets?.remove();
    document.body.classList.remove(WINDOW_PRINT_CLASS);
  };
}

export async function printDocument(layout) {
  if (printModeDialog?.open) printModeDialog.close();
  applyPrintLayout(layout);
  setMode('viewer');
  render();
  await resolveImagesAfresh(viewer);
  await decodeImages(viewer);
  await twoAnimationFrames();
  const channel = windowPrintChannel();
  const undoWindowPrint = channel ? await prepareWindowPrint(channel, layoutFor(layout)) : null;
  const title = document.title;
  document.title = state.name || '印刷';
  showNotice(layoutFor(layout).notice);
  try {
    window.print();
  } finally {
    document.title = title;
    // The window's print() returns once the pages are drawn, or when its
    // dialog was cancelled, which sends no after-print event: clean up here.
    if (channel) {
      undoWindowPrint?.();
      clearPrintLayout();
    }
  }
}
