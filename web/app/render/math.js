// Typesets the formulas of one rendered container with KaTeX's auto-render
// extension, when the page managed to load it.
export const mathOptions = () => ({
  // replaces KaTeX's defaults, so "$" and "$$" never delimit anything here
  delimiters: [
    { left: '\\(', right: '\\)', display: false },
    { left: '\\[', right: '\\]', display: true },
  ],
  throwOnError: false,
  ignoredTags: ['script', 'noscript', 'style', 'textarea', 'pre', 'code', 'option'],
  // No size a formula asks for grows past about a page (50 em is the width
  // of the text column), and no formula expands macros for long.
  maxSize: 50,
  maxExpand: 1000,
});

const ERROR_COLOR = '#cc0000'; // KaTeX's own default errorColor

// KaTeX reports only parse errors in its error style; anything else it throws
// (a RangeError from a formula nested thousands deep) would end auto-render
// half way and leave the rest of the document untypeset. This shows such a
// formula the way KaTeX shows a parse error.
function guarded(katex, render) {
  return function renderOne(expression, node, options) {
    try {
      return render.call(katex, expression, node, options);
    } catch (error) {
      if (katex.ParseError && error instanceof katex.ParseError && options?.throwOnError) throw error;
      const span = document.createElement('span');
      span.className = 'katex-error';
      span.setAttribute('title', String(error));
      span.setAttribute('style', `color:${options?.errorColor ?? ERROR_COLOR}`);
      span.textContent = expression;
      node.textContent = '';
      node.appendChild(span);
      return undefined;
    }
  };
}

export function renderMath(element) {
  const render = globalThis.renderMathInElement;
  if (typeof render !== 'function') return;
  // auto-render looks katex.render up on every formula, so the guard is put
  // in place for this call only
  const katex = globalThis.katex;
  const original = katex && typeof katex.render === 'function' ? katex.render : null;
  if (original) katex.render = guarded(katex, original);
  try {
    render(element, mathOptions());
  } finally {
    if (original) katex.render = original;
  }
}
