// The page's two views of a document: the document itself with the marks, and the listing.
// Both draw only the rows on screen, so a document of millions of records scrolls as
// easily as a small one. `state` is the page's: its job (with the document once split)
// and the selected record.
import { bytesHtml, glyph, lowerBound, number, utf8Length } from './text.js';

export const lineHeight = 18;       // px, the same as the style sheet's --line
const recordLines = 7;              // six lines and an empty one
const block = 64;                   // records fetched from the worker at a time
const shownText = 400;              // characters of a long text the listing view shows
const maxSpacer = 8e6;              // px: taller content is scrolled by proportion

// ---- A scrolled list of rows of one height, drawn only where they show -----------------

export class VirtualView {
  constructor(scroller, rowHeight, draw) {
    this.scroller = scroller;
    this.rowHeight = rowHeight;
    this.draw = draw;
    this.layer = document.createElement('div');
    this.layer.className = 'layer';
    this.rows = document.createElement('div');
    this.rows.className = 'rows';
    this.layer.append(this.rows);
    this.spacer = document.createElement('div');
    scroller.append(this.layer, this.spacer);
    this.count = 0;
    this.top = 0;            // px of content above the view
    this.expected = 0;       // the scrollTop this view set last
    scroller.addEventListener('scroll', () => this.onScroll());
    scroller.addEventListener('wheel', (event) => this.onWheel(event), { passive: false });
    scroller.addEventListener('keydown', (event) => this.onKey(event));
    new ResizeObserver(() => this.setCount(this.count)).observe(scroller);
  }

  get height() { return this.scroller.clientHeight; }
  get range() { return Math.max(0, this.count * this.rowHeight - this.height); }
  get spacerRange() { return Math.max(0, Math.min(this.count * this.rowHeight, maxSpacer) - this.height); }
  // whether the scroll bar stands for more content than it can move through pixel by pixel
  get scaled() { return this.spacerRange < this.range; }

  setCount(count) {
    this.count = count;
    this.spacer.style.height = `${this.spacerRange}px`;
    this.scrollTo(this.top);
  }

  scrollTo(top) {
    this.top = Math.max(0, Math.min(top, this.range));
    this.expected = this.range > 0 ? this.top * this.spacerRange / this.range : 0;
    if (Math.abs(this.scroller.scrollTop - this.expected) >= 1) {
      this.scroller.scrollTop = this.expected;
    }
    this.redraw();
  }

  // Brings row `row` into the middle of the view.
  reveal(row) {
    this.scrollTo((row + 0.5) * this.rowHeight - this.height / 2);
  }

  // Scrolls only as far as row `row` needs to be wholly in view.
  bringIntoView(row) {
    const top = row * this.rowHeight;
    if (top < this.top) this.scrollTo(top);
    else if (top + this.rowHeight > this.top + this.height) this.scrollTo(top + this.rowHeight - this.height);
    else this.redraw();
  }

  redraw() {
    const first = Math.floor(this.top / this.rowHeight);
    const last = Math.min(this.count, first + Math.ceil(this.height / this.rowHeight) + 1);
    this.rows.style.transform = `translateY(${first * this.rowHeight - this.top}px)`;
    this.rows.innerHTML = this.draw(first, last);
  }

  onScroll() {
    const scrollTop = this.scroller.scrollTop;
    if (Math.abs(scrollTop - this.expected) < 1) return;
    // the scroll bar was moved: it stands for the whole content in proportion
    this.expected = scrollTop;
    this.top = this.spacerRange > 0 ? scrollTop * this.range / this.spacerRange : 0;
    this.redraw();
  }

  onWheel(event) {
    if (!this.scaled) return;
    event.preventDefault();
    const unit = event.deltaMode === 1 ? this.rowHeight : event.deltaMode === 2 ? this.height : 1;
    this.scrollTo(this.top + event.deltaY * unit);
  }

  onKey(event) {
    if (this.keyFirst && this.keyFirst(event)) {
      event.preventDefault();
      return;
    }
    if (!this.scaled) return;
    const steps = {
      ArrowDown: this.rowHeight, ArrowUp: -this.rowHeight,
      PageDown: this.height * 0.9, PageUp: -this.height * 0.9,
      Home: -Infinity, End: Infinity,
    };
    if (!(event.key in steps)) return;
    event.preventDefault();
    const step = steps[event.key];
    this.scrollTo(Number.isFinite(step) ? this.top + step : step < 0 ? 0 : this.range);
  }
}

// ---- The document, wrapped into rows, with the marks --------------------------------

export class DocumentView {
  constructor(scroller, state) {
    this.scroller = scroller;
    this.state = state;
    this.view = new VirtualView(scroller, lineHeight, (first, last) => this.drawRows(first, last));
    this.doc = null;
    this.columns = 80;
    new ResizeObserver(() => this.layout()).observe(scroller);
  }

  setDocument(doc) {
    this.doc = doc;
    this.view.top = 0;
    this.layout();
  }

  // Wraps each line into rows as wide as the view.
  layout() {
    const doc = this.doc;
    if (!doc) {
      this.view.setCount(0);
      return;
    }
    const lines = doc.lineStarts.length;
    this.gutter = String(Math.max(lines - 1, 0)).length + 1;
    const probe = document.createElement('span');
    probe.className = 'probe';
    probe.textContent = '0'.repeat(100);
    this.scroller.append(probe);
    const charWidth = probe.getBoundingClientRect().width / 100 || 8;
    probe.remove();
    const room = this.scroller.clientWidth - 24 - (this.gutter + 1) * charWidth;
    const columns = Math.max(16, Math.floor(room / charWidth));
    if (this.rowStarts && columns === this.columns) {
      this.view.setCount(this.view.count);
      return;
    }
    this.columns = columns;
    this.rowStarts = new Float64Array(lines + 1);  // the first row of each line
    let rows = 0;
    for (let line = 0; line < lines; ++line) {
      this.rowStarts[line] = rows;
      rows += Math.max(1, Math.ceil((this.lineEnd(line) - doc.lineStarts[line]) / columns));
    }
    this.rowStarts[lines] = rows;
    this.view.setCount(rows);
  }

  // Where line `line` ends: at its line feed (the text always ends in one).
  lineEnd(line) {
    const doc = this.doc;
    return line + 1 < doc.lineStarts.length ? doc.lineStarts[line + 1] - 1 : doc.text.length - 1;
  }

  rowOf(position) {
    const line = lowerBound(this.doc.lineStarts, position + 1) - 1;
    const column = position - this.doc.lineStarts[line];
    return this.rowStarts[line] + Math.floor(column / this.columns);
  }

  drawRows(first, last) {
    const doc = this.doc;
    if (!doc) return '';
    let html = '';
    let line = lowerBound(this.rowStarts, first + 1) - 1;
    for (let row = first; row < last; ++row) {
      while (this.rowStarts[line + 1] <= row) ++line;
      const part = row - this.rowStarts[line];
      const end = this.lineEnd(line);
      const from = doc.lineStarts[line] + part * this.columns;
      const to = Math.min(from + this.columns, end);
      const start = this.firstDrawn(from, end);
      const number = part === 0 ? line : '';
      html += `<div class="row" data-from="${start}">`
        + `<span class="gutter" style="width:${this.gutter}ch">${number}</span>`
        + `<span class="code">${this.markedHtml(start, to, end)}</span></div>`;
    }
    return html;
  }

  // Where a row that starts at byte `from` starts to draw: past the rest of a character
  // that the row before began.
  firstDrawn(from, end) {
    const text = this.doc.text;
    for (let back = 1; back <= 3 && from - back >= 0; ++back) {
      const length = text[from - back] >= 0xC0 ? utf8Length(text, from - back, end) : 0;
      if (length > back) return from - back + length;
    }
    return from;
  }

  // The HTML of bytes [from, to) with a mark on each lexeme's completing character.
  markedHtml(from, to, end) {
    const { text, positions, kinds: recordKinds } = this.doc;
    let i = from;
    let record = lowerBound(positions, i);
    let html = '';
    while (i < to) {
      const length = text[i] >= 0x80 ? Math.max(1, utf8Length(text, i, end)) : 1;
      const shown = glyph(text, i, length);
      if (record < positions.length && positions[record] < i + length) {
        const selected = record === this.state.selection ? ' selected' : '';
        html += `<span class="mark k${recordKinds[record]}${selected}" data-r="${record}">${shown}</span>`;
        while (record < positions.length && positions[record] < i + length) ++record;
      } else {
        html += shown;
      }
      i += length;
    }
    return html;
  }
}

// ---- The listing, a record a row, fetched from the worker as it comes into view -------

export class ListingView {
  // `onRecords` is called when records asked for have come
  constructor(scroller, state, onRecords) {
    this.state = state;
    this.onRecords = onRecords;
    this.view = new VirtualView(scroller, recordLines * lineHeight,
                                (first, last) => this.drawRows(first, last));
    this.blocks = new Map();   // block number -> records, or null while asked for
  }

  reset(count) {
    this.blocks.clear();
    this.view.top = 0;
    this.view.setCount(count);
  }

  // The records of block `number`, once the worker has sent them.
  records(number) {
    if (this.blocks.has(number)) return this.blocks.get(number);
    this.blocks.set(number, null);
    if (this.blocks.size > 512) this.blocks.delete(this.blocks.keys().next().value);
    const from = number * block;
    const { job } = this.state;
    job.listing(from, from + block, shownText).then((answer) => {
      if (job !== this.state.job) return;
      this.blocks.set(number, splitRecords(answer.bytes, answer.lengths));
      this.view.redraw();
      this.onRecords();
    });
    return null;
  }

  record(index) {
    const records = this.records(Math.floor(index / block));
    return records && records[index % block];
  }

  drawRows(first, last) {
    let html = '';
    for (let index = first; index < last; ++index) {
      const record = this.record(index);
      const { job, selection } = this.state;
      const kind = job && job.doc ? job.doc.kinds[index] : 0;
      const selected = index === selection ? ' selected' : '';
      html += `<div class="record k${kind}${selected}" data-r="${index}">`
        + `<span class="index">#${number(index + 1)}</span>${record ? recordHtml(record) : ''}</div>`;
    }
    return html;
  }
}

// The records in a listing: seven lines each, since no text holds a line feed.
function splitRecords(bytes, lengths) {
  const records = [];
  let start = 0;
  let lines = [];
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] !== 0x0A) continue;
    lines.push(bytes.subarray(start, i));
    start = i + 1;
    if (lines.length === recordLines) {
      records.push({ lines, printed: lengths[records.length] });
      lines = [];
    }
  }
  return records;
}

export function recordHtml(record) {
  const [rule, text, ...rest] = record.lines;
  const prefix = 6;  // "Text: "
  const shown = text.length - prefix;
  const more = record.printed > shown
    ? `<span class="more"> … ${number(record.printed)} characters in all</span>` : '';
  return `<div>${bytesHtml(rule, 0, rule.length)}</div>`
    + `<div class="text">Text: <b>${bytesHtml(text, prefix, text.length)}</b>${more}</div>`
    + rest.slice(0, 4).map((line) => `<div>${bytesHtml(line, 0, line.length)}</div>`).join('')
    + '<div></div>';
}

