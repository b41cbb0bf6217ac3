// The naive peer: the whole document through markdown-it, each formula
// through katex.renderToString, into one pane, on every input event.
import MarkdownIt from 'markdown-it';

const md = new MarkdownIt();
const MATH = /\\\[([\s\S]*?)\\\]|\\\(([\s\S]*?)\\\)|\$\$([\s\S]*?)\$\$|\$([^$\n]+?)\$/g;

function renderPeer(text) {
  const formulas = [];
  const source = text.replace(MATH, (_, d1, i1, d2, i2) => {
    formulas.push([d1 ?? i1 ?? d2 ?? i2, d1 !== undefined || d2 !== undefined]);
    return `MATHSLOT${formulas.length - 1}Z`;
  });
  return md.render(source).replace(/MATHSLOT(\d+)Z/g, (_, i) =>
    window.katex.renderToString(formulas[i][0], { displayMode: formulas[i][1], throwOnError: false }));
}

// Builds a textarea beside one pane in place of whatever the page shows.
window.startPeer = (text) => {
  for (const el of document.body.children) el.style.display = 'none';
  const shell = document.createElement('div');
  shell.style.cssText = 'display:grid;grid-template-columns:1fr 1fr;height:100vh;';
  const editor = document.createElement('textarea');
  editor.id = 'peerEditor';
  editor.style.cssText = 'width:100%;height:100%;padding:16px;border:0;resize:none;line-height:1.7;font-family:monospace;';
  const pane = document.createElement('div');
  pane.className = 'markdown-body';
  pane.style.cssText = 'overflow:auto;padding:20px 24px 36px;line-height:1.75;';
  shell.append(editor, pane);
  document.body.style.margin = '0';
  document.body.append(shell);
  editor.addEventListener('input', () => { pane.innerHTML = renderPeer(editor.value); });
  editor.value = text;
  pane.innerHTML = renderPeer(text);
  return pane.querySelectorAll('.katex').length;
};
