// Printing: the layout dialog, the three A4 layouts and the print run itself.
import { state } from './state.js';
import { setMode, render, showNotice, viewer, printModeDialog, printLayoutStyle } from './shell.js';
import { resolveImagesAfresh } from './images.js';

// The page rule sits inside @media print so the screen never sees the paper size.
const pageRule = (margin) => `@media print { @page { size: A4 portrait; margin: ${margin}; } }`;

const LAYOUTS = {
  a4: {
    className: 'print-layout-a4',
    rule: pageRule('18mm'),
    notice: 'A4縦普通の印刷画面を開きました。',
  },
  'two-column': {
    className: 'print-layout-two-column',
    rule: pageRule('12mm'),
    notice: 'A4縦2段組の印刷画面を開きました。',
  },
  mobile: {
    className: 'print-layout-mobile',
    rule: pageRule('12mm'),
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

export function applyPrintLayout(layout) {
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

export async function printDocument(layout) {
  if (printModeDialog?.open) printModeDialog.close();
  applyPrintLayout(layout);
  setMode('viewer');
  render();
  await resolveImagesAfresh(viewer);
  await twoAnimationFrames();
  const title = document.title;
  document.title = state.name || '印刷';
  showNotice(layoutFor(layout).notice);
  try {
    window.print();
  } finally {
    document.title = title;
  }
}
