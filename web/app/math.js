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
});

export function renderMath(element) {
  const render = globalThis.renderMathInElement;
  if (typeof render !== 'function') return;
  render(element, mathOptions());
}
