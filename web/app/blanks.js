// Fill-in blanks (being filled in).
export function parseSafeLength(value, min, max) { return ''; }
export function brankElement(sizeClass, style = '', line = false) { return ''; }
export function renderBrank(option) { return ''; }
