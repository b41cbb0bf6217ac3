// Inline rules (being filled in).
export function convertInlineDollarMath(text) { return text; }
export function inline(text) { return text; }
