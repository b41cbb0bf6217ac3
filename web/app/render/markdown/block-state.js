// What one renderMarkdown call holds: the lines, the current line, the output,
// whether a list or a table is open (never both), and the inline renderer.
export class BlockState {
  constructor(lines, inline) {
    this.lines = lines;
    this.inline = inline;
    this.index = 0;
    this.out = [];
    this.listOpen = false;
    this.tableOpen = false;
  }

  nextLine() {
    return this.index + 1 < this.lines.length ? this.lines[this.index + 1] : '';
  }

  emit(html) {
    this.out.push(html);
  }

  closeList() {
    if (this.listOpen) {
      this.out.push('</ul>');
      this.listOpen = false;
    }
  }

  closeTable() {
    if (this.tableOpen) {
      this.out.push('</tbody></table>');
      this.tableOpen = false;
    }
  }
}

export const sourceLine = (n) => ` data-source-line="${n}"`;
