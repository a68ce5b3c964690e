// The page's views of a document: the document itself, each lexeme shaded from its start to
// the character that completed it, and the records, as the listing prints them or as a
// compact table. Every view draws only the rows on screen, so a document of millions of
// records scrolls as easily as a small one.
//
// `state` is the page's (state.js): the views read its `job`, `info`, `selection`, `rows`,
// `hidden` and what the search found.
import { bytesHtml, charLength, escapeHtml, glyph, lowerBound, number, wrap } from './text.js';

export const lineHeight = 18;       // px, the same as the style sheet's --line
const block = 64;                   // records fetched from the worker at a time
export const shownText = 400;       // characters of a long text the record views show
const maxSpacer = 8e6;              // px: taller content is scrolled by proportion

// Where the records and text a job holds stand in their document: the number of their
// first record (from 0), and the position and line of their first character. A document
// shown a part at a time (pieces.js) holds one part of it.
const wholeDocument = { record: 0, position: 0, line: 0 };
export const baseOf = (doc) => (doc && doc.base) || wholeDocument;

// The number the page shows for record `index` of the job's records (from 1).
export const recordNumber = (state, index) => baseOf(state.job.doc).record + index + 1;

// The records of the whole document, or null while that is not known yet.
export function recordTotal(state) {
  const { job, large } = state;
  if (large) return large.index.done ? large.index.records : null;
  return job && job.doc && !job.doc.partial ? job.doc.positions.length : null;
}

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
    this.drawn = '';         // the rows' HTML as drawn last
    this.top = 0;            // px of content above the view
    this.expected = 0;       // the scrollTop this view set last
    scroller.addEventListener('scroll', () => this.onScroll());
    scroller.addEventListener('wheel', (event) => this.onWheel(event), { passive: false });
    new ResizeObserver(() => this.setCount(this.count)).observe(scroller);
  }

  get height() { return this.scroller.clientHeight; }
  get range() { return Math.max(0, this.count * this.rowHeight - this.height); }
  get spacerRange() { return Math.max(0, Math.min(this.count * this.rowHeight, maxSpacer) - this.height); }
  // whether the scroll bar stands for more content than it can move through pixel by pixel
  get scaled() { return this.spacerRange < this.range; }
  // the rows wholly in view at a time, at least one
  get pageRows() { return Math.max(1, Math.floor(this.height / this.rowHeight)); }
  get firstShown() { return Math.min(Math.ceil(this.top / this.rowHeight), Math.max(0, this.count - 1)); }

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
    // rows drawn as they were stay: a click on one as records come lands on it
    const html = this.draw(first, last);
    if (html !== this.drawn) {
      this.rows.innerHTML = html;
      this.drawn = html;
    }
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
}

// ---- The records, fetched from the worker a block at a time as they are needed ---------

// One record as the views show it: the lines of its listing form, its text as far as the
// views show it, the length of its whole printed text, and its numbers.
export class RecordStore {
  // `onLoaded` is called when records asked for have come
  constructor(state, onLoaded) {
    this.state = state;
    this.onLoaded = onLoaded;
    // block number -> { records, known }: the records, or null while asked for, and the
    // records the document had when they were asked for
    this.blocks = new Map();
  }

  clear() { this.blocks.clear(); }

  // The record `index`, or null until the worker has sent its block. A block asked for
  // while the document lists is asked for again once more of its records are there.
  record(index) {
    const number = Math.floor(index / block);
    const known = this.state.job.doc.positions.length;
    const entry = this.blocks.get(number);
    if (!entry || (entry.records && entry.records.length < block && entry.known < known)) {
      this.fetch(number, known);
    }
    const records = this.blocks.get(number).records;
    return records ? records[index % block] || null : null;
  }

  // The record `index` once it has come, or null when another document came first.
  async recordSoon(index) {
    const { job } = this.state;
    const record = this.record(index);
    if (record) return record;
    await this.blocks.get(Math.floor(index / block))?.pending;
    return job === this.state.job ? this.record(index) : null;
  }

  fetch(number, known) {
    const entry = this.blocks.get(number);
    const { job, info } = this.state;
    const from = number * block;
    const pending = job.listing(from, from + block, shownText).then((answer) => {
      if (job !== this.state.job) return;
      const records = recordsOf(answer, job.doc.positions, baseOf(job.doc).position, info.recordLines);
      this.blocks.set(number, { records, known });
      this.onLoaded();
    });
    this.blocks.set(number, { records: entry ? entry.records : null, known, pending });
    if (this.blocks.size > 512) this.blocks.delete(this.blocks.keys().next().value);
  }
}

// The records of a block of the listing: each record's lines, its text (what follows
// "Text: " on its second line), the length of its whole printed text and its numbers, which
// the worker hands over beside the listing. `firstPosition` is the document's position of
// the first character the job holds.
function recordsOf({ from, bytes, lengths, numbers }, positions, firstPosition, recordLines) {
  const records = [];
  let start = 0;
  let lines = [];
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] !== 0x0A) continue;
    lines.push(bytes.subarray(start, i));
    start = i + 1;
    if (lines.length === recordLines) {
      const k = records.length;
      const text = lines[1];
      records.push({
        lines,
        printed: lengths[k],
        text: text.subarray(Math.min(text.length, textLabel.length)),
        position: firstPosition + positions[from + k],
        line: numbers[2 * k],
        column: numbers[2 * k + 1],
      });
      lines = [];
    }
  }
  return records;
}
const textLabel = 'Text: ';

// What a screen reader says of a record: "attribute name version, position 13, line 0,
// column 13".
export function recordWords(kind, record) {
  if (!record) return kind;
  const text = utf8.decode(record.text.subarray(0, 80));
  const said = text.trim() === '' ? `${text.length === 0 ? 'empty' : 'blank'} text` : text;
  return `${kind} ${said}${record.text.length > 80 ? '…' : ''}, position ${number(record.position)}, `
    + `line ${number(record.line)}, column ${number(record.column)}`;
}
const utf8 = new TextDecoder('utf-8');

// The HTML of a record's text with its blanks shaded: those at its ends, or all of them.
export function textHtml(bytes, allBlanks = false) {
  let lead = 0;
  while (lead < bytes.length && bytes[lead] === 0x20) ++lead;
  let trail = bytes.length;
  while (trail > lead && bytes[trail - 1] === 0x20) --trail;
  const blanks = (count) => (count > 0 ? `<span class="blank">${' '.repeat(count)}</span>` : '');
  let html = blanks(lead);
  for (let i = lead; i < trail;) {
    let end = i;
    if (allBlanks) {
      while (end < trail && bytes[end] === 0x20) ++end;
      html += blanks(end - i);
    }
    let next = end;
    while (next < trail && (!allBlanks || bytes[next] !== 0x20)) ++next;
    html += bytesHtml(bytes, end, next, trail);
    i = next;
  }
  return html + blanks(bytes.length - trail);
}

const moreHtml = (record, shown) => (record.printed > shown
  ? `<span class="more"> … ${number(record.printed)} characters in all</span>` : '');

// The record's listing form, its text in its kind's colour; `hidden` hides it from screen
// readers, which are told the record in plainer words.
export function recordHtml(record, hidden = false) {
  const [rule, text, ...rest] = record.lines;
  const prefix = text.length - record.text.length;  // "Text: "
  const line = hidden ? '<div aria-hidden="true"' : '<div';
  return `${line} class="rule">${bytesHtml(rule, 0, rule.length)}</div>`
    + `${line} class="text">${bytesHtml(text, 0, prefix)}<b>${textHtml(record.text)}</b>`
    + `${moreHtml(record, record.text.length)}</div>`
    + rest.slice(0, -1).map((field) => `${line}>${bytesHtml(field, 0, field.length)}</div>`).join('')
    + `${line}></div>`;
}

// ---- The records, as the listing prints them or as a table ------------------------------

class RecordsView {
  constructor(scroller, state, store, rowHeight) {
    this.scroller = scroller;
    this.state = state;
    this.store = store;
    this.view = new VirtualView(scroller, rowHeight, (first, last) => this.drawRows(first, last));
  }

  get rowCount() {
    const { job, rows } = this.state;
    if (rows) return rows.length;
    return job && job.doc ? job.doc.positions.length : 0;
  }

  // The record shown in row `row`, and the row that shows record `index` (or the first
  // row after it, when its kind is not shown).
  recordAt(row) { return this.state.rows ? this.state.rows[row] : row; }
  rowOf(index) { return this.state.rows ? lowerBound(this.state.rows, index) : index; }

  reset() {
    this.view.top = 0;
    this.view.setCount(this.rowCount);
  }

  drawRows(first, last) {
    const { job, selection, found } = this.state;
    const count = this.rowCount;
    // while the document lists, how many records it has is not known yet
    const total = recordTotal(this.state);
    let html = '';
    let selectionDrawn = false;
    for (let row = first; row < last; ++row) {
      const index = this.recordAt(row);
      const kind = job.doc.kinds[index];
      const selected = index === selection;
      selectionDrawn ||= selected;
      const classes = `k${kind}${selected ? ' selected' : ''}${found && found[index] ? ' found' : ''}`;
      const record = this.store.record(index);
      // read once, plainly: the kind, the text and the numbers, then where it stands
      const words = `${recordWords(this.state.info.kinds[kind], record)}, `
        + `record ${number(recordNumber(this.state, index))}${total === null ? '' : ` of ${number(total)}`}`;
      const aria = `id="${this.idPrefix}${index}" aria-selected="${selected}" data-r="${index}"`;
      html += this.rowHtml(index, record, classes, aria, row, total === null || this.state.large ? -1 : count, words);
    }
    this.scroller.setAttribute('aria-activedescendant', selectionDrawn ? `${this.idPrefix}${selection}` : '');
    return html;
  }
}

export class ListingView extends RecordsView {
  constructor(scroller, state, store) {
    super(scroller, state, store, 7 * lineHeight);
    this.idPrefix = 'l';
  }

  // a record's lines, the empty one after it included
  setRecordLines(lines) {
    this.view.rowHeight = lines * lineHeight;
    this.scroller.style.setProperty('--record-lines', lines);
  }

  rowHtml(index, record, classes, aria, row, count, words) {
    return `<div class="record ${classes}" role="option" ${aria} aria-setsize="${count}" `
      + `aria-posinset="${row + 1}"><span class="said">${escapeHtml(words)}</span>`
      + `<span class="index" aria-hidden="true">#${number(recordNumber(this.state, index))}</span>`
      + `${record ? recordHtml(record, true) : ''}</div>`;
  }
}

// The table is a grid whose first row, the column names, stands above the scrolled rows:
// each row tells its place among all of them.
export class TableView extends RecordsView {
  constructor(scroller, state, store) {
    super(scroller, state, store, lineHeight + 6);
    this.idPrefix = 't';
  }

  rowHtml(index, record, classes, aria, row, count, words) {
    const { info, job } = this.state;
    const kind = info.kinds[job.doc.kinds[index]];
    const cell = (className, html, column) =>
      `<span class="${className}" role="gridcell" aria-colindex="${column}">${html}</span>`;
    const cells = record
      ? cell('text', `<b>${textHtml(record.text)}</b>${moreHtml(record, record.text.length)}`, 3)
        + cell('num', number(record.position), 4) + cell('num', number(record.line), 5)
        + cell('num', number(record.column), 6)
      : cell('text', '', 3) + cell('num', '', 4) + cell('num', '', 5) + cell('num', '', 6);
    this.scroller.setAttribute('aria-rowcount', String(count < 0 ? -1 : count + 1));
    return `<div class="trow ${classes}" role="row" ${aria} aria-label="${escapeHtml(words)}" aria-rowindex="${row + 2}">`
      + `${cell('num', number(recordNumber(this.state, index)), 1)}`
      + `${cell(`kind" data-short="${kindWord(kind)}`, escapeHtml(kind), 2)}${cells}</div>`;
  }
}

// A kind in one word, for a narrow table: "open tag" is "open", "attribute value" "value".
const kindWord = (kind) => escapeHtml(kind.startsWith('attribute ') ? kind.slice(10) : kind.split(' ')[0]);

// ---- The document, wrapped into rows of characters, each lexeme shaded -----------------

export class DocumentView {
  constructor(scroller, state) {
    this.scroller = scroller;
    this.state = state;
    this.view = new VirtualView(scroller, lineHeight, (first, last) => this.drawRows(first, last));
    this.doc = null;
    this.rowStarts = null;
    this.wrappedLines = 0;  // the lines that `rowStarts` holds the rows of
    this.rowColumns = 0;    // and the width they are wrapped at
    this.wrapRows = null;
    this.columns = 0;
    this.said = false;
    new ResizeObserver(() => this.layout()).observe(scroller);
  }

  // Shows `doc`; `wrapRows(columns)` resolves to the first byte of each row when its lines
  // are wrapped at that many characters (the worker wraps them, off the page's thread).
  // Resolves once the document is laid out.
  // The same document again, wholly listed now, keeps its place and its rows until the new
  // ones come.
  setDocument(doc, wrapRows = null) {
    if (doc !== this.doc || !doc) {
      this.rowStarts = null;
      this.view.top = 0;
    }
    this.doc = doc;
    this.wrapRows = wrapRows;
    this.columns = 0;
    return this.layout();
  }

  // Shows `doc` anew once it has grown at its end (while it lists): the rows of the lines
  // that have come are added to those there were.
  extend() {
    const doc = this.doc;
    if (!this.rowStarts) {
      this.layout();
      return;
    }
    // rows for another width are on their way: they come with the lines there were, and
    // the next call adds the rest
    if (this.columns !== this.rowColumns) return;
    const rows = wrap(doc.text, doc.lineStarts, doc.wideLines, this.columns, this.wrappedLines);
    const all = new Int32Array(this.rowStarts.length - 1 + rows.length);
    all.set(this.rowStarts.subarray(0, this.rowStarts.length - 1));
    all.set(rows, this.rowStarts.length - 1);
    this.rowStarts = all;
    this.wrappedLines = doc.lineStarts.length;
    this.gutter = this.gutterOf(doc);
    this.view.setCount(this.rowStarts.length - 1);
  }

  // whether the document's rows are there to be drawn
  get laidOut() { return Boolean(this.doc && this.rowStarts); }

  // Wraps each line into rows of as many characters as the view is wide; until the rows
  // come, the view keeps those it has.
  async layout() {
    const doc = this.doc;
    if (!doc) {
      this.view.setCount(0);
      return;
    }
    const lines = doc.lineStarts.length;
    this.gutter = this.gutterOf(doc);
    const probe = document.createElement('span');
    probe.className = 'probe';
    probe.textContent = '0'.repeat(100);
    this.scroller.append(probe);
    const charWidth = probe.getBoundingClientRect().width / 100 || 8;
    probe.remove();
    // room for the gutter, and for the mark on a line feed that completes a lexeme
    const room = this.scroller.clientWidth - 24 - (this.gutter + 2) * charWidth;
    const columns = Math.max(16, Math.floor(room / charWidth));
    if (columns === this.columns) {
      this.view.setCount(this.view.count);
      return;
    }
    this.columns = columns;
    const rows = await this.wrapRows(columns);
    if (doc !== this.doc || columns !== this.columns) return;
    this.rowStarts = rows;
    this.rowColumns = columns;
    this.wrappedLines = lines;
    this.view.setCount(this.rowStarts.length - 1);
    this.onLaidOut();
  }

  // called when new rows are laid out
  onLaidOut() {}

  // the width of the gutter, in characters: the last line's number and a blank
  gutterOf(doc) { return String(Math.max(baseOf(doc).line + doc.lineStarts.length - 1, 0)).length + 1; }

  // Where line `line` ends: at its line feed (the text always ends in one).
  lineEnd(line) {
    const doc = this.doc;
    return line + 1 < doc.lineStarts.length ? doc.lineStarts[line + 1] - 1 : doc.text.length - 1;
  }

  // the row that shows `position`; 0 while there is no document (it is still listing)
  rowOf(position) {
    return this.laidOut ? Math.max(0, lowerBound(this.rowStarts, position + 1) - 1) : 0;
  }

  drawRows(first, last) {
    const doc = this.doc;
    if (!this.laidOut) return '';
    const firstLine = baseOf(doc).line;
    let html = '';
    let line = lowerBound(doc.lineStarts, this.rowStarts[first] + 1) - 1;
    this.said = false;  // whether the selected lexeme's kind is drawn for screen readers
    for (let row = first; row < last; ++row) {
      const from = this.rowStarts[row];
      while (line + 1 < doc.lineStarts.length && doc.lineStarts[line + 1] <= from) ++line;
      const end = this.lineEnd(line);
      const next = this.rowStarts[row + 1];
      // the last row of a line takes its line feed too, shown only where a lexeme ends
      const to = next > end ? end + 1 : next;
      const number = from === doc.lineStarts[line] ? firstLine + line : '';
      html += `<div class="row" data-from="${from}">`
        + `<span class="gutter" style="width:${this.gutter}ch" aria-hidden="true">${number}</span>`
        + `<span class="code">${this.shadedHtml(from, to, end)}</span></div>`;
    }
    return html;
  }

  // For each character of [from, to), the record whose span holds it: the innermost, and
  // the latest of spans as long; -1 where none does. Records of hidden kinds hold none.
  spansOver(from, to, hidden = this.state.hidden) {
    const { positions, starts, kinds } = this.doc;
    const candidates = [];
    for (let r = lowerBound(positions, from); r < positions.length; ++r) {
      if (positions[r] >= to && starts[r] >= to) break;
      if (!hidden.has(kinds[r])) candidates.push(r);
    }
    candidates.sort((a, b) => (positions[b] - starts[b]) - (positions[a] - starts[a]) || a - b);
    const owner = new Int32Array(to - from).fill(-1);
    for (const r of candidates) owner.fill(r, Math.max(starts[r], from) - from, Math.min(positions[r] + 1, to) - from);
    return owner;
  }

  // For each character of [from, to), whether a match of the search stands on it; null
  // when there is no search.
  hitsOver(from, to) {
    const { foundList, foundHits, found, hidden } = this.state;
    if (!foundList) return null;
    const { positions, starts, kinds } = this.doc;
    const hit = new Uint8Array(to - from);
    for (let r = lowerBound(positions, from); r < positions.length; ++r) {
      if (positions[r] >= to && starts[r] >= to) break;
      if (!found[r] || hidden.has(kinds[r])) continue;
      const k = lowerBound(foundList, r);
      const first = foundHits[2 * k];
      if (first >= 0) hit.fill(1, Math.max(first, from) - from, Math.max(0, Math.min(first + foundHits[2 * k + 1], to) - from));
    }
    return hit;
  }

  // The record whose span holds `position`, whatever its kind, or -1.
  recordHolding(position) {
    return this.spansOver(position, position + 1, new Set())[0];
  }

  // The HTML of bytes [from, to): a span for each lexeme's part of them, and a mark on
  // each completing character. A line feed (at `end`) shows only as a lexeme's mark.
  shadedHtml(from, to, end) {
    const { text, positions, kinds } = this.doc;
    const { selection, hidden, found, info } = this.state;
    const owner = this.spansOver(from, to);
    const hit = this.hitsOver(from, to);
    let record = lowerBound(positions, from);
    let open = -1;   // the record whose span is open
    let html = '';
    for (let i = from; i < to;) {
      const length = i === end ? 1 : charLength(text, i, end);
      const o = owner[i - from];
      if (o !== open) {
        if (open >= 0) html += '</span>';
        if (o >= 0) {
          // the selected lexeme tells screen readers its kind, where it starts in the rows drawn
          const said = o === selection && !this.said;
          this.said ||= said;
          html += `<span class="lx k${kinds[o]}${o === selection ? ' sel' : ''}`
            + `${found && found[o] ? ' found' : ''}" data-r="${o}"`
            + `${said ? ` role="group" aria-label="selected ${escapeHtml(info.kinds[kinds[o]])}"` : ''}>`;
        }
        open = o;
      }
      // the first record of a shown kind that this character completes
      let marked = -1;
      for (; record < positions.length && positions[record] < i + length; ++record) {
        if (marked < 0 && !hidden.has(kinds[record])) marked = record;
      }
      let shown = i === end ? '<span class="ctl">↵</span>' : glyph(text, i, length);
      if (hit && hit[i - from]) shown = `<span class="hit">${shown}</span>`;
      if (marked >= 0) {
        const selected = marked === selection ? ' selected' : '';
        html += `<span class="mark k${kinds[marked]}${selected}" data-r="${marked}">${shown}</span>`;
      } else if (i !== end) {
        html += shown;
      }
      i += length;
    }
    if (open >= 0) html += '</span>';
    return html;
  }
}
