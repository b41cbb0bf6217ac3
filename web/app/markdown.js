// Markdown block renderer (being filled in).
export function escapeHtml(value) {
  return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#039;');
}
export function cells(line, tag) { return ''; }
export function renderMarkdown(text) { return ''; }
