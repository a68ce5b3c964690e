// The page: hands a document to a worker that splits it with the lexer module, then shows
// the document with a mark on each lexeme's completing character beside the listing. Both
// views draw only the rows on screen, so a document of millions of records scrolls as
// easily as a small one.
'use strict';

const kinds = ['none', 'open tag', 'close tag', 'attribute name', 'attribute value', 'inner text'];
const lineHeight = 18;              // px, the same as the style sheet's --line
const recordLines = 7;              // six lines and an empty one
const block = 64;                   // records fetched from the worker at a time
const shownText = 400;              // characters of a long text the listing view shows
const maxSpacer = 8e6;              // px: taller content is scrolled by proportion

const $ = (id) => document.getElementById(id);
const number = (n) => n.toLocaleString('en-US');

function sizeText(bytes) {
  const units = [[1 << 30, 'GiB'], [1 << 20, 'MiB'], [1024, 'KiB']];
  for (const [unit, name] of units) {
    const value = bytes / unit;
    if (value >= 1) return `${Number.isInteger(value) ? value : value.toFixed(1)} ${name}`;
  }
  return `${number(bytes)} bytes`;
}

// The first index in the rising array `values` whose value is at least `value`.
function lowerBound(values, value) {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (values[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

// ---- Characters as they are shown ---------------------------------------------------

const escapes = { '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' };

// How many bytes from i on make one UTF-8 character that ends before `end`, or 0.
function utf8Length(bytes, i, end) {
  const lead = bytes[i];
  let length = 0;
  let low = 0x80;
  let high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead === 0xE0) low = 0xA0;
    if (lead === 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead === 0xF0) low = 0x90;
    if (lead === 0xF4) high = 0x8F;
  } else return 0;
  if (i + length > end) return 0;
  if (bytes[i + 1] < low || bytes[i + 1] > high) return 0;
  for (let k = 2; k < length; ++k) {
    if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return 0;
  }
  return length;
}

const utf8 = new TextDecoder('utf-8');

// The HTML of the character of `length` bytes at i: a UTF-8 character as itself, a control
// character as its picture, a byte that is no character as a replacement sign.
function glyph(bytes, i, length) {
  const c = bytes[i];
  if (length > 1) return utf8.decode(bytes.subarray(i, i + length));
  if (c === 0x09) return '<span class="ctl" title="tab">→</span>';
  if (c < 0x20) return `<span class="ctl">${String.fromCharCode(0x2400 + c)}</span>`;
  if (c === 0x7F) return '<span class="ctl">␡</span>';
  if (c >= 0x80) return `<span class="ctl" title="byte ${c}">�</span>`;
  const ch = String.fromCharCode(c);
  return escapes[ch] || ch;
}

// The HTML of bytes [from, to), a character running on no further than `end`.
function bytesHtml(bytes, from, to, end = to) {
  let html = '';
  for (let i = from; i < to;) {
    const length = bytes[i] >= 0x80 ? Math.max(1, utf8Length(bytes, i, end)) : 1;
    html += glyph(bytes, i, length);
    i += length;
  }
  return html;
}

// ---- A scrolled list of rows of one height, drawn only where they show -----------------

class VirtualView {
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

class DocumentView {
  constructor(scroller) {
    this.scroller = scroller;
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
        const selected = record === selection ? ' selected' : '';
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

class ListingView {
  constructor(scroller) {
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
    const job = current;
    ask({ type: 'listing', from, to: from + block, maxText: shownText }).then((answer) => {
      if (job !== current) return;
      this.blocks.set(number, splitRecords(answer.bytes, answer.lengths));
      this.view.redraw();
      refreshTooltip();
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
      const kind = current && current.doc ? current.doc.kinds[index] : 0;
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

function recordHtml(record) {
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

// ---- The worker of the current document -------------------------------------------------

let current = null;     // { worker, name, size, started, doc, answers }
let selection = -1;
let nextRequest = 1;

function ask(request) {
  const job = current;
  return new Promise((resolve) => {
    const id = nextRequest++;
    job.answers.set(id, resolve);
    job.worker.postMessage({ ...request, id });
  });
}

const documentView = new DocumentView($('document'));
const listingView = new ListingView($('listing'));

function setState(state, message) {
  document.body.dataset.state = state;
  $('message').textContent = message;
  $('progress').hidden = state !== 'working';
  $('status').classList.toggle('failed', state === 'failed');
}

function showCounts(counts) {
  for (let kind = 0; kind < kinds.length; ++kind) {
    $(`count${kind}`).textContent = counts ? number(counts[kind]) : '–';
  }
}

function setHints(documentHint, listingHint) {
  $('documentHint').textContent = documentHint;
  $('listingHint').textContent = listingHint;
}

function clearViews() {
  setHints('Open a file, drop one on the page or type above: the document shows here, with '
           + 'a mark on the character that completed each lexeme.',
           'The records show here, as the xmllex program lists them.');
  selection = -1;
  documentView.setDocument(null);
  listingView.reset(0);
  showCounts(null);
  $('save').disabled = true;
  hideTooltip();
}

function list(blob, name) {
  if (current) current.worker.terminate();
  clearViews();
  setHints('', '');
  const job = {
    worker: new Worker('worker.js'), name, size: blob.size, started: performance.now(),
    doc: null, answers: new Map(),
  };
  current = job;
  job.worker.onmessage = (event) => { if (job === current) onAnswer(job, event.data); };
  job.worker.onerror = (event) => {
    if (job === current) fail(job, `The page's lexer could not start: ${event.message}`);
  };
  setState('working', `Reading ${name}…`);
  $('progress').value = 0;
  job.worker.postMessage({ type: 'split', blob });
}

// The parts of the bar each phase fills: reading the file, then splitting its text.
const phases = {
  reading: { name: 'Reading', from: 0, share: 0.2 },
  splitting: { name: 'Splitting', from: 0.2, share: 0.8 },
};

function onAnswer(job, answer) {
  if (answer.type === 'progress') {
    if (answer.phase === 'saving') {
      $('message').textContent = `Saving the listing… ${Math.floor(100 * answer.done / answer.total)} %`;
      return;
    }
    const phase = phases[answer.phase];
    const part = answer.total > 0 ? answer.done / answer.total : 1;
    $('progress').value = phase.from + phase.share * part;
    $('message').textContent = `${phase.name} ${job.name}… ${Math.floor(100 * part)} %`;
  } else if (answer.type === 'done') {
    job.doc = answer;
    const seconds = ((performance.now() - job.started) / 1000).toFixed(2);
    const records = answer.positions.length;
    documentView.setDocument(answer);
    listingView.reset(records);
    showCounts(answer.counts);
    setHints(answer.text.length <= 1 ? 'The document is empty.' : '',
             records === 0 ? 'No lexemes: nothing in this document completes one.' : '');
    $('save').disabled = false;
    setState('done', `${job.name}: ${sizeText(job.size)}, ${number(records)} `
      + `lexeme${records === 1 ? '' : 's'}, listed in ${seconds} s.`);
  } else if (answer.type === 'listing') {
    const resolve = job.answers.get(answer.id);
    job.answers.delete(answer.id);
    if (resolve) resolve(answer);
  } else if (answer.type === 'saved') {
    $('message').textContent = job.listedMessage;
    $('save').disabled = false;
  } else if (answer.type === 'failed') {
    const limit = sizeText(answer.maxMemory || 0);
    const messages = {
      'too-large': `${job.name} (${sizeText(job.size)}) is too large for the page: its text and `
        + `records would not fit in the ${limit} of memory the page's lexer can have. `
        + 'The xmllex program lists documents of up to 2 GiB.',
      unreadable: `${job.name} cannot be read: ${answer.message}`,
      memory: `${job.name} (${sizeText(job.size)}) is too large for the page: the lexer ran `
        + `out of memory while splitting it (it can have ${limit} at most). `
        + 'The xmllex program lists documents of up to 2 GiB.',
    };
    fail(job, messages[answer.reason] || `The page's lexer failed: ${answer.message}`);
  }
}

function fail(job, message) {
  job.worker.terminate();
  current = null;
  clearViews();
  setHints('', '');
  setState('failed', message);
}

// ---- Selection and hover ------------------------------------------------------------------

function select(index, { revealDocument = false, revealListing = false, follow = false } = {}) {
  selection = index;
  if (revealDocument) documentView.view.reveal(documentView.rowOf(current.doc.positions[index]));
  else if (follow) documentView.view.bringIntoView(documentView.rowOf(current.doc.positions[index]));
  else documentView.view.redraw();
  if (revealListing) listingView.view.reveal(index);
  else if (follow) listingView.view.bringIntoView(index);
  else listingView.view.redraw();
}

// With a record selected, the arrow keys in either view step to the next or the previous.
function stepSelection(event) {
  const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
  if (!step || selection < 0 || !current || !current.doc) return false;
  const next = Math.max(0, Math.min(selection + step, current.doc.positions.length - 1));
  select(next, { follow: true });
  return true;
}
documentView.view.keyFirst = stepSelection;
listingView.view.keyFirst = stepSelection;

$('listing').addEventListener('click', (event) => {
  const row = event.target.closest('.record');
  if (row && current && current.doc) select(Number(row.dataset.r), { revealDocument: true });
});

$('document').addEventListener('click', (event) => {
  const mark = event.target.closest('.mark');
  if (mark && current && current.doc) select(Number(mark.dataset.r), { revealListing: true });
});

let hovered = null;   // the mark under the pointer

function refreshTooltip() {
  const tooltip = $('tooltip');
  if (!hovered || !hovered.isConnected) {
    hideTooltip();
    return;
  }
  const record = listingView.record(Number(hovered.dataset.r));
  tooltip.innerHTML = record ? recordHtml(record) : '…';
  tooltip.className = hovered.classList[1];  // the kind, k0 to k5
  tooltip.hidden = false;
  const box = hovered.getBoundingClientRect();
  const width = tooltip.offsetWidth;
  tooltip.style.left = `${Math.max(4, Math.min(box.left, innerWidth - width - 8))}px`;
  const below = box.bottom + 6;
  tooltip.style.top = below + tooltip.offsetHeight < innerHeight
    ? `${below}px` : `${box.top - tooltip.offsetHeight - 6}px`;
}

function hideTooltip() {
  hovered = null;
  $('tooltip').hidden = true;
}

$('document').addEventListener('mouseover', (event) => {
  const mark = event.target.closest('.mark');
  if (mark === hovered) return;
  hovered = mark;
  refreshTooltip();
});
$('document').addEventListener('mouseleave', hideTooltip);
$('document').addEventListener('scroll', hideTooltip);

// ---- The legend, which also hides and shows a kind's marks -----------------------------------

for (let kind = 0; kind < kinds.length; ++kind) {
  const item = document.createElement('li');
  item.innerHTML = `<button type="button" class="k${kind}" aria-pressed="true" `
    + `title="Show or hide the marks of this kind"><span class="swatch"></span>${kinds[kind]} `
    + `<span class="count" id="count${kind}">–</span></button>`;
  $('legend').append(item);
  item.firstChild.addEventListener('click', (event) => {
    const button = event.currentTarget;
    const shown = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', String(shown));
    $('document').classList.toggle(`hide-k${kind}`, !shown);
  });
}

// ---- Where documents come from ----------------------------------------------------------------

$('file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) list(file, file.name);
  event.target.value = '';
});

let typing = 0;
$('typed').addEventListener('input', (event) => {
  clearTimeout(typing);
  const text = event.target.value;
  typing = setTimeout(() => list(new Blob([new TextEncoder().encode(text)]), 'typed text'), 250);
});

let dragDepth = 0;
const carriesFile = (event) => Array.from(event.dataTransfer.types).includes('Files');
addEventListener('dragenter', (event) => {
  if (!carriesFile(event)) return;
  ++dragDepth;
  $('drop').hidden = false;
});
addEventListener('dragleave', () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    $('drop').hidden = true;
  }
});
addEventListener('dragover', (event) => {
  if (carriesFile(event)) event.preventDefault();
});
addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  $('drop').hidden = true;
  const file = event.dataTransfer.files[0];
  if (file) list(file, file.name);
});

// ---- Saving the listing -------------------------------------------------------------------

// The service worker streams a saved listing to the download a piece at a time, once it
// has taken charge of the page (a moment after the page first loads). Without it, the
// pieces are gathered into a blob, which holds only what the browser lets it.
if (location.protocol !== 'file:' && navigator.serviceWorker) {
  navigator.serviceWorker.register('save-worker.js').catch(() => {});
}

function download(url, fileName) {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
}

// Hands `port`, which the worker answers with the listing's pieces, to the service worker
// and starts the download it serves.
async function streamListing(saver, port, fileName) {
  const id = crypto.randomUUID();
  const ready = new MessageChannel();
  const heard = new Promise((resolve) => { ready.port2.onmessage = resolve; });
  saver.postMessage({ id, name: fileName }, [port, ready.port1]);
  await heard;
  ready.port2.close();
  // a download link's request goes past the service worker, to the server; a frame's
  // navigation comes to it
  let frame = $('saver');
  if (!frame) {
    frame = document.createElement('iframe');
    frame.id = 'saver';
    frame.hidden = true;
    document.body.append(frame);
  }
  frame.src = `save/${id}`;
}

// Asks `port` for the listing's pieces until the last, and saves them as one blob.
async function gatherListing(job, port, fileName) {
  const pieces = [];
  for (;;) {
    const answer = await new Promise((resolve) => {
      port.onmessage = ({ data }) => resolve(data);
      port.postMessage('more');
    });
    if (answer.error) return;  // the worker's failure says why
    if (!answer.bytes) break;
    pieces.push(answer.bytes);
  }
  port.close();
  const blob = new Blob(pieces, { type: 'text/plain' });
  try {
    // a blob larger than the browser lets the page hold is broken, and cannot be read
    await blob.slice(Math.max(0, blob.size - 1)).arrayBuffer();
  } catch {
    if (job === current) {
      $('message').textContent = `The browser would not hold the listing of ${job.name} `
        + `(${sizeText(blob.size)}) to save it.`;
    }
    return;
  }
  const url = URL.createObjectURL(blob);
  download(url, fileName);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

$('save').addEventListener('click', async () => {
  if (!current || !current.doc) return;
  const job = current;
  job.listedMessage = $('message').textContent;
  $('save').disabled = true;
  const fileName = `${job.name.replace(/[^\w.-]+/g, '_')}.lexemes.txt`;
  const pieces = new MessageChannel();
  job.worker.postMessage({ type: 'save', port: pieces.port2 }, [pieces.port2]);
  const saver = navigator.serviceWorker && navigator.serviceWorker.controller;
  if (saver) await streamListing(saver, pieces.port1, fileName);
  else await gatherListing(job, pieces.port1, fileName);
});

clearViews();
if (location.protocol === 'file:') {
  setHints('', '');
  setState('failed', 'Open this page through a web server, for instance python3 -m http.server '
    + 'in its folder: browsers start no worker for a page opened as a file.');
}
