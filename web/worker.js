// The page's worker: holds one document's records in the lexer module and answers the
// page's requests for them. The page starts a new worker for each document, ahead of
// time: the worker loads the module at once and tells the page what its records are like.
// While it splits a document it hands the page the records completed so far, a piece of
// the document at a time, so that they show before the whole is listed.
import createLexer from './lexer.js';
import { wrap } from './text.js';

const held = {
  module: null,        // the lexer module, once loaded
  maxMemory: 0,        // what the module can grow to, in bytes
  outOfMemory: false,  // whether the module ran out of it, and ended
  lastReport: 0,       // when progress was last reported while saving
  folded: false,       // whether the module has the case table for finding
};

const loaded = createLexer({
  print: () => {},
  printErr: () => {},
  onOutOfMemory: () => { held.outOfMemory = true; },
});
loaded.then((module) => {
  held.module = module;
  const kinds = [];
  for (let kind = 0; kind < module._xl_kind_count(); ++kind) {
    kinds.push(module.UTF8ToString(module._xl_kind_name(kind)));
  }
  postMessage({
    type: 'ready', kinds, recordLines: module._xl_record_lines() >>> 0, maxMemory: module._xl_max_memory(),
  });
});

const largestPiece = 8 << 20;  // bytes read at a time, at most
const smallestPiece = 64 << 10;
// roughly the document bytes whose records a saved piece holds: its listing, up to 25
// times as long, fits beside a part's text and records in any module
const savedPiece = () => Math.min(8 << 20, held.module._xl_max_memory() / 256);

const recordCount = () => held.module._xl_record_count() >>> 0;

// Copies values [from, to) of the given typed array kind out of the module's memory.
function copyOut(Kind, pointer, to, from = 0) {
  const start = (pointer >>> 0) + from * Kind.BYTES_PER_ELEMENT;
  return new Kind(held.module.HEAPU8.buffer, start, Math.max(0, to - from)).slice();
}

// The records completed since record `from`: what the views need to show them.
function recordsSince(from) {
  const lexer = held.module;
  const to = recordCount();
  return {
    from,
    positions: copyOut(Int32Array, lexer._xl_positions(), to, from),
    starts: copyOut(Int32Array, lexer._xl_starts(), to, from),
    kinds: copyOut(Uint8Array, lexer._xl_kinds(), to, from),
  };
}
const buffersOf = (records) => [records.positions.buffer, records.starts.buffer, records.kinds.buffer];

// The text converted since the page had it last, with where its lines start and whether
// each holds a byte above 127 (from the line the page had last, which may have grown), so
// that the document shows as it lists. `sent` is moved on.
function textSince(sent) {
  const lexer = held.module;
  const converted = lexer._xl_converted() >>> 0;
  const lines = lexer._xl_line_count() >>> 0;
  const text = {
    bytes: copyOut(Uint8Array, lexer._xl_text(), converted, sent.text),
    lineStarts: copyOut(Int32Array, lexer._xl_line_starts(), lines, sent.lines),
    wideFrom: Math.max(0, sent.lines - 1),
  };
  text.wide = copyOut(Uint8Array, lexer._xl_wide_lines(), lines, text.wideFrom);
  Object.assign(sent, { records: recordCount(), text: converted, lines });
  return text;
}

// Splits `blob`: a whole document, or a stretch of one that starts at a character whose
// numbers are `first` ({ position, line, column }) and, unless `atEnd`, ends just before a
// '<'. Unless `quiet`, the page hears of each piece and of the end. Resolves to whether it
// could.
async function split(blob, first = { position: 0, line: 0, column: 0 }, atEnd = true, quiet = false) {
  const module = await loaded;
  const size = blob.size;
  // the text with the records that a document of the usual kind gives, about twice its size,
  // would not fit
  held.maxMemory = module._xl_max_memory();
  if (3 * size > held.maxMemory || !module._xl_begin(size, first.position, first.line, first.column)) {
    postMessage({ type: 'failed', reason: 'too-large', maxMemory: held.maxMemory });
    return false;
  }
  // a hundredth of the document at a time, so that the progress moves by a per cent
  const pieceSize = Math.max(smallestPiece, Math.min(largestPiece, Math.floor(size / 100)));
  const sent = { records: 0, text: 0, lines: 0 };  // what the page has
  for (let offset = 0; offset < size; offset += pieceSize) {
    let piece;
    try {
      piece = new Uint8Array(await blob.slice(offset, offset + pieceSize).arrayBuffer());
    } catch (error) {
      postMessage({ type: 'failed', reason: 'unreadable', message: String(error.message || error) });
      return false;
    }
    const pointer = module._xl_staging(piece.length) >>> 0;
    module.HEAPU8.set(piece, pointer);
    module._xl_append(piece.length);
    if (quiet) continue;
    const records = recordsSince(sent.records);
    const text = textSince(sent);
    postMessage({ type: 'progress', phase: 'listing', done: offset + piece.length, total: size, records, text },
                [...buffersOf(records), text.bytes.buffer, text.lineStarts.buffer, text.wide.buffer]);
  }
  const count = module._xl_finish(atEnd ? 1 : 0);
  if (count < 0) {
    postMessage({ type: 'failed', reason: 'too-large', maxMemory: held.maxMemory });
    return false;
  }
  if (quiet) return true;
  const textSize = module._xl_text_size() >>> 0;
  const result = {
    type: 'done',
    records: recordsSince(sent.records),
    text: copyOut(Uint8Array, module._xl_text(), textSize),
    counts: Array.from(copyOut(Int32Array, module._xl_counts(), module._xl_kind_count())),
    lineStarts: copyOut(Int32Array, module._xl_line_starts(), module._xl_line_count() >>> 0),
    memory: module.HEAPU8.buffer.byteLength,  // what the module has grown to
  };
  postMessage(result, [result.text.buffer, result.lineStarts.buffer, ...buffersOf(result.records)]);
  return true;
}

// The records [from, to) as the views show them: their listing bytes, texts cut at
// `maxText` characters (0: whole), each one's whole printed length, and each one's line
// and column.
function listing(from, to, maxText) {
  const lexer = held.module;
  const size = lexer._xl_listing(from, to, maxText, 0, ~0) >>> 0;
  const count = Math.max(0, Math.min(to, recordCount()) - from);
  return {
    bytes: copyOut(Uint8Array, lexer._xl_listing_data(), size),
    lengths: copyOut(Int32Array, lexer._xl_printed_lengths(), count),
    numbers: copyOut(Float64Array, lexer._xl_numbers(), 2 * count),
  };
}

// Hands the module the lower case of each character, as this script lowers it: the page
// finds text in any case as JavaScript folds it, without a table of its own to keep.
function foldTable() {
  const pairs = [];
  for (let c = 0; c <= 0x10FFFF; ++c) {
    if (c === 0xD800) c = 0xE000;  // no surrogates
    const lower = String.fromCodePoint(c).toLowerCase();
    const l = lower.codePointAt(0);
    // only a character that lowers to one character: İ lowers to two
    if (l !== c && lower.length === (l > 0xFFFF ? 2 : 1)) pairs.push(c, l);
  }
  const lexer = held.module;
  const pointer = lexer._xl_folds(pairs.length / 2) >>> 0;
  new Uint32Array(lexer.HEAPU8.buffer, pointer, pairs.length).set(pairs);
  held.folded = true;
}

// The records whose printed text holds `query` (bytes), in any case, and where the first
// match of each stands in the document text (`hits`: its first byte and length, or -1).
function find(query) {
  if (!held.folded) foldTable();
  const lexer = held.module;
  const pointer = lexer._xl_query(query.length) >>> 0;
  lexer.HEAPU8.set(query, pointer);
  const count = lexer._xl_find() >>> 0;
  return {
    found: copyOut(Int32Array, lexer._xl_found(), count),
    hits: copyOut(Int32Array, lexer._xl_hits(), 2 * count),
  };
}

// The text of record `index`: its first `most` bytes, and its whole length.
function recordText(index, most) {
  const lexer = held.module;
  const length = lexer._xl_record_text(index) >>> 0;
  return { bytes: copyOut(Uint8Array, lexer._xl_record_text_data(index), Math.min(length, most)), length };
}

// The first byte of each row of the document view when its lines are wrapped at
// `columns` characters: worked out here, on the module's own text, so that a document of
// millions of lines keeps the page's thread free.
function rowsAt(columns) {
  const lexer = held.module;
  const view = (Kind, pointer, count) => new Kind(lexer.HEAPU8.buffer, pointer >>> 0, count);
  const lines = lexer._xl_line_count() >>> 0;
  return wrap(view(Uint8Array, lexer._xl_text(), lexer._xl_text_size() >>> 0),
              view(Int32Array, lexer._xl_line_starts(), lines),
              view(Uint8Array, lexer._xl_wide_lines(), lines), columns).slice();
}

// Lists the stretches of a large document in turn (`stretches`: { p, from, to, first, atEnd }
// of `file`), until one holds a record of the kinds in `kinds` (a bit a kind) whose text
// holds `query`: the page hears of each stretch, then of the first such record of that
// stretch (the last, with `step` -1), or that there is none ({ p: -1 }).
async function findInStretches({ file, stretches, query, kinds, step }) {
  for (let s = 0; s < stretches.length; ++s) {
    const { p, from, to, first, atEnd } = stretches[s];
    if (!await split(file.slice(from, to), first, atEnd, true)) return;
    const { found } = find(query);
    const recordKinds = new Uint8Array(held.module.HEAPU8.buffer, held.module._xl_kinds() >>> 0, recordCount());
    const shown = Array.from(found).filter((index) => (kinds >> recordKinds[index]) & 1);
    postMessage({ type: 'progress', phase: 'finding', done: s + 1, total: stretches.length });
    if (shown.length > 0) {
      postMessage({ type: 'foundIn', p, index: step > 0 ? shown[0] : shown.at(-1) });
      return;
    }
  }
  postMessage({ type: 'foundIn', p: -1 });
}

// At most ten reports a second: the page needs no more to move its bar.
function reportSaving(done, total) {
  const now = performance.now();
  if (now - held.lastReport >= 100 || done === total) {
    held.lastReport = now;
    postMessage({ type: 'progress', phase: 'saving', done, total });
  }
}

const failure = (error) => ({
  type: 'failed', reason: held.outOfMemory ? 'memory' : 'error', maxMemory: held.maxMemory,
  message: String((error && error.message) || error),
});

// The records of the kinds in `kinds` (a bit a kind), in the listing's form or as JSON
// Lines (`json`), made a piece at a time: the records of about `savedPiece()` bytes of
// document go into each piece. Each piece is made when the one who saves asks `port` for
// more, and sent through it: the whole is never held here.
// `next`, when given, is a large document's: `next()` resolves to whether it split its next
// stretch, whose records then follow, and `next.share(from, count)` tells how far the save
// is with record `from` of that stretch's `count` made (done and total).
function save(port, json, kinds, next = null) {
  const lexer = held.module;
  let count = 0;
  let per = 1;
  let from = 0;
  const counted = () => {
    count = recordCount();
    per = Math.max(1, Math.floor(count * savedPiece() / Math.max(lexer._xl_text_size() >>> 0, 1)));
    from = 0;
  };
  if (!next) counted();
  port.onmessage = async ({ data }) => {
    while (data === 'more' && from >= count && next && await next()) counted();
    if (data === 'more' && from < count) {
      let bytes;
      try {
        const size = lexer._xl_listing(from, from + per, 0, json ? 1 : 0, kinds) >>> 0;
        bytes = copyOut(Uint8Array, lexer._xl_listing_data(), size);
      } catch (error) {
        port.postMessage({ error: String((error && error.message) || error) });
        port.close();
        postMessage(failure(error));
        return;
      }
      from = Math.min(from + per, count);
      reportSaving(...(next ? next.share(from, count) : [from, count]));
      port.postMessage({ bytes }, [bytes.buffer]);
      return;
    }
    // all is sent, or the download was cancelled
    if (data === 'more') port.postMessage({ done: true });
    port.close();
    postMessage({ type: 'saved' });
  };
}

addEventListener('message', async (event) => {
  const request = event.data;
  try {
    // a worker started for a save may have its request before its module
    await loaded;
    if (request.type === 'split') {
      await split(request.blob, request.first, request.atEnd);
    } else if (request.type === 'listing') {
      const answer = listing(request.from, request.to, request.maxText);
      postMessage({ type: 'listing', id: request.id, from: request.from, ...answer },
                  [answer.bytes.buffer, answer.lengths.buffer, answer.numbers.buffer]);
    } else if (request.type === 'find') {
      const { found, hits } = find(request.query);
      postMessage({ type: 'found', id: request.id, found, hits }, [found.buffer, hits.buffer]);
    } else if (request.type === 'wrap') {
      const rows = rowsAt(request.columns);
      postMessage({ type: 'rows', id: request.id, rows }, [rows.buffer]);
    } else if (request.type === 'text') {
      const { bytes, length } = recordText(request.index, request.most);
      postMessage({ type: 'text', id: request.id, bytes, length }, [bytes.buffer]);
    } else if (request.type === 'save') {
      save(request.port, request.json, request.kinds);
    } else if (request.type === 'saveStretches') {
      const { file, stretches } = request;
      let s = 0;
      const next = async () => {
        if (s >= stretches.length) return false;
        const { from, to, first, atEnd } = stretches[s++];
        return split(file.slice(from, to), first, atEnd, true);
      };
      next.share = (from, count) => [s - 1 + from / count, stretches.length];
      save(request.port, request.json, request.kinds, next);
    } else if (request.type === 'record') {
      const bytes = request.json ? copyOut(Uint8Array, held.module._xl_listing_data(),
        held.module._xl_listing(request.index, request.index + 1, 0, 1, ~0) >>> 0)
        : recordText(request.index, Infinity).bytes;
      postMessage({ type: 'record', id: request.id, bytes }, [bytes.buffer]);
    } else if (request.type === 'findStretches') {
      await findInStretches(request);
    }
  } catch (error) {
    // the module ends itself when memory runs out; the page drops this worker
    postMessage(failure(error));
  }
});
