// placeholder until printing lands
export function openPrintModeDialog() {}
export function printDocument() {}
export function clearPrintLayout() {}
