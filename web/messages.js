// The message panel beneath the stage: the program's standard output and error, and the page's
// own notes. Text is gathered and put on the page once a frame, so a program that writes
// thousands of lines is not held back by the browser laying the panel out for each; the panel
// keeps the latest lines and says how many earlier ones it left out.
export const MOST_LINES = 2000;

export class MessagePanel {
  constructor(element, mostLines = MOST_LINES) {
    this.element = element;
    this.mostLines = mostLines;
    this.pending = [];  // [className, text] not yet on the page
    this.flushing = false;
    this.clear();
  }

  // Empties the panel (a new run).
  clear() {
    this.pending = [];
    this.lines = 0;       // the lines on the page, a last unfinished one counted
    this.leftOut = 0;
    this.notice = null;
    this.element.textContent = '';
  }

  // className: '' for standard output, 'err' for standard error, 'note' for the page's own.
  write(className, text) {
    const last = this.pending[this.pending.length - 1];
    if (last !== undefined && last[0] === className) last[1] += text;
    else this.pending.push([className, text]);
    if (this.flushing) return;
    this.flushing = true;
    // A hidden page draws no frames; its text is put there at once when it shows again.
    if (document.hidden) setTimeout(() => this.flush(), 250);
    else requestAnimationFrame(() => this.flush());
  }

  // Puts the gathered text on the page now.
  flush() {
    this.flushing = false;
    if (this.pending.length === 0) return;
    const atEnd = this.element.scrollTop + this.element.clientHeight >= this.element.scrollHeight - 4;
    for (const [className, text] of this.pending) {
      const span = document.createElement('span');
      if (className) span.className = className;
      span.textContent = text;
      this.element.append(span);
      this.lines += newlines(text);
    }
    this.pending = [];
    this.trim();
    if (atEnd) this.element.scrollTop = this.element.scrollHeight;
  }

  // The text as it will stand, what is still gathered included, without the notice of lines
  // left out.
  text(className = null) {
    this.flush();
    return [...this.element.children].filter((s) => s !== this.notice &&
      (className === null || s.className === className)).map((s) => s.textContent).join('');
  }

  trim() {
    let over = this.lines - this.mostLines;
    if (over <= 0) return;
    this.leftOut += over;
    this.lines -= over;
    for (let span = this.firstText(); over > 0 && span !== null; span = this.firstText()) {
      const count = newlines(span.textContent);
      if (count <= over) {
        span.remove();
        over -= count;
        continue;
      }
      let at = -1;
      for (let i = 0; i < over; ++i) at = span.textContent.indexOf('\n', at + 1);
      span.textContent = span.textContent.slice(at + 1);
      over = 0;
    }
    if (this.notice === null) {
      this.notice = document.createElement('span');
      this.notice.className = 'left-out';
      this.element.prepend(this.notice);
    }
    this.notice.textContent = `(${this.leftOut} earlier ${this.leftOut === 1 ? 'line' : 'lines'} left out)\n`;
  }

  firstText() {
    const first = this.element.firstElementChild;
    return first === this.notice ? first?.nextElementSibling ?? null : first;
  }
}

function newlines(text) {
  let count = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++count;
  return count;
}
