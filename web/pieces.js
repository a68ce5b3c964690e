// The index of a large document: where its pieces are, and the numbers each starts at. The
// file is cut into pieces of a few MiB, each just before a '<' (count-worker.js), and as
// many workers as the machine has count them at once, each piece on its own; the numbers
// of a piece's first character and its first record follow as a running sum of the counts
// before it (the join), as soon as those are all counted. The page keeps only this, tens
// of bytes a piece, and shows the document a part at a time: a few pieces in a row,
// listed again from their bytes when they are wanted.

// The numbers after a stretch counted as `next`, which follows one that ends at `at`: the
// counting rule's join (xmllex/text_count.hpp), which the counts of the lexer module
// follow.
export const joined = (at, next) => ({
  position: at.position + next.position,
  line: at.line + next.line,
  column: next.line === 0 ? at.column + next.column : next.column,
});

const sum = (values) => values.reduce((a, b) => a + b, 0);

// The last entry of `entries` for which `below(entry)` holds, or 0.
function lastWhere(entries, below) {
  let low = 0;
  let high = entries.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (below(entries[middle])) low = middle + 1;
    else high = middle;
  }
  return Math.max(0, low - 1);
}

export class DocumentIndex {
  // `onGrown(index)` hears that more pieces are joined (`done` once all are), `onFailed(
  // index, message)` that a piece could not be read.
  constructor(file, { kinds, pieceSize, piecesPerPart, workers, onGrown, onFailed }) {
    this.file = file;
    this.pieceSize = pieceSize;
    this.piecesPerPart = piecesPerPart;
    this.pieceCount = Math.max(1, Math.ceil(file.size / pieceSize));
    this.counted = new Array(this.pieceCount).fill(null);
    // the pieces joined, in order: { start, end, atEnd, first, firstRecord, records }
    this.entries = [];
    this.joinedUpTo = 0;  // the pieces before this one are joined
    this.next = { position: 0, line: 0, column: 0 };
    this.records = 0;     // in the pieces joined
    this.counts = new Array(kinds).fill(0);
    this.done = false;
    this.stopped = false;  // counting no more: done, cancelled or failed
    this.onGrown = onGrown;
    this.onFailed = onFailed;
    this.handed = 0;      // the pieces handed to a worker
    this.workers = [];
    for (let w = 0; w < Math.min(workers, this.pieceCount); ++w) {
      const worker = new Worker('count-worker.js', { type: 'module' });
      worker.onmessage = ({ data }) => this.take(worker, data);
      worker.onerror = (event) => this.fail(event.message || 'the worker stopped');
      this.workers.push(worker);
      this.hand(worker);
    }
  }

  // the bytes joined so far
  get indexed() { return this.done ? this.file.size : this.entries.length ? this.entries.at(-1).end : 0; }

  hand(worker) {
    if (this.handed >= this.pieceCount) return;
    const k = this.handed++;
    worker.postMessage({ k, file: this.file, from: k * this.pieceSize, size: this.pieceSize });
  }

  take(worker, piece) {
    if (this.stopped) return;
    if (piece.type === 'failed') {
      this.fail(piece.message);
      return;
    }
    this.counted[piece.k] = piece;
    this.hand(worker);
    const before = this.joinedUpTo;
    while (this.joinedUpTo < this.pieceCount && this.counted[this.joinedUpTo]) {
      const counted = this.counted[this.joinedUpTo];
      this.counted[this.joinedUpTo++] = null;
      if (counted.empty) continue;
      const records = sum(counted.records);
      this.entries.push({
        start: counted.start, end: counted.end, atEnd: counted.atEnd,
        first: this.next, firstRecord: this.records, records,
      });
      this.next = joined(this.next, counted.count);
      this.records += records;
      counted.records.forEach((n, kind) => { this.counts[kind] += n; });
    }
    if (this.joinedUpTo === before) return;
    if (this.joinedUpTo === this.pieceCount) {
      this.done = true;
      this.stop();
    }
    this.onGrown(this);
  }

  fail(message) {
    if (this.stopped) return;
    this.stop();
    this.onFailed(this, message);
  }

  // Stops counting: the workers go, what is joined stays.
  stop() {
    this.stopped = true;
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
  }

  // ---- Parts: a few pieces in a row, which the page lists as one ----------------------------

  // the parts whose pieces are all joined, and once the index ends, the rest
  get partCount() {
    const whole = Math.floor(this.entries.length / this.piecesPerPart);
    return this.stopped && this.entries.length % this.piecesPerPart ? whole + 1 : whole;
  }

  // The end of what the parts hold: its record count and its text's count. A line that
  // goes on past it is there only in part, unless `all`.
  get covered() {
    const k = this.partCount * this.piecesPerPart;
    if (k >= this.entries.length) return { records: this.records, numbers: this.next, all: this.done };
    return { records: this.entries[k].firstRecord, numbers: this.entries[k].first, all: false };
  }

  // Part `p`: its bytes [from, to), whether the document ends with it, and the numbers of
  // its first character and the number of its first record (from 0).
  part(p) {
    const first = this.entries[p * this.piecesPerPart];
    const last = this.entries[Math.min(this.entries.length, (p + 1) * this.piecesPerPart) - 1];
    return {
      p, from: first.start, to: last.end, atEnd: last.atEnd, first: first.first,
      firstRecord: first.firstRecord, records: last.firstRecord + last.records - first.firstRecord,
    };
  }

  // The part that holds record `index` (from 0), the character at `position`, or the
  // start of line `line`.
  partOfRecord(index) {
    return this.partOf(lastWhere(this.entries, (entry) => entry.firstRecord <= index));
  }

  partOfPosition(position) {
    return this.partOf(lastWhere(this.entries, (entry) => entry.first.position <= position));
  }

  partOfLine(line) {
    return this.partOf(lastWhere(this.entries, (entry) => entry.first.line < line));
  }

  partOf(entry) { return Math.min(Math.floor(entry / this.piecesPerPart), Math.max(0, this.partCount - 1)); }
}
