// Typesetting of formulas with KaTeX's auto-render extension (being filled in).
export function renderMath(element) {}
