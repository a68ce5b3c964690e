// The page's worker: holds one document's records in the lexer module and answers the
// page's requests for them. The page starts a new worker for each document, ahead of
// time: the worker loads the module at once and tells the page what its records are like.
'use strict';

importScripts('lexer.js');

const loaded = createLexer({ print: () => {}, printErr: () => {} });
loaded.then((module) => {
  const kinds = [];
  for (let kind = 0; kind < module._xl_kind_count(); ++kind) {
    kinds.push(module.UTF8ToString(module._xl_kind_name(kind)));
  }
  postMessage({ type: 'ready', kinds, recordLines: module._xl_record_lines() >>> 0 });
});

const pieceSize = 8 << 20;  // the bytes read, and roughly the listing made, at a time
let lexer = null;           // the module, once a document is split
let recordCount = 0;
let maxMemory = 0;          // what the module can grow to, in bytes
let lastReport = 0;

// At most ten reports a second: the page needs no more to move its bar.
function report(phase, done, total) {
  const now = performance.now();
  if (now - lastReport >= 100 || done === total) {
    lastReport = now;
    postMessage({ type: 'progress', phase, done, total });
  }
}

let outOfMemory = false;
self.onOutOfMemory = () => { outOfMemory = true; };

// Copies `count` values of the given typed array kind out of the module's memory.
function copyOut(Kind, pointer, count) {
  const start = pointer >>> 0;
  return new Kind(lexer.HEAPU8.buffer, start, count).slice();
}

async function split(blob) {
  const module = await loaded;
  const size = blob.size;
  // the text with the records that a document of the usual kind gives, about twice its size,
  // would not fit
  maxMemory = module._xl_max_memory();
  if (3 * size > maxMemory || !module._xl_begin(size)) {
    postMessage({ type: 'failed', reason: 'too-large', maxMemory });
    return;
  }
  for (let offset = 0; offset < size; offset += pieceSize) {
    let piece;
    try {
      piece = new Uint8Array(await blob.slice(offset, offset + pieceSize).arrayBuffer());
    } catch (error) {
      postMessage({ type: 'failed', reason: 'unreadable', message: String(error.message || error) });
      return;
    }
    const pointer = module._xl_staging(piece.length) >>> 0;
    module.HEAPU8.set(piece, pointer);
    module._xl_append(piece.length);
    report('listing', offset + piece.length, size);
  }
  const count = module._xl_finish();
  if (count < 0) {
    postMessage({ type: 'failed', reason: 'too-large', maxMemory });
    return;
  }
  lexer = module;
  recordCount = count;
  const textSize = lexer._xl_text_size() >>> 0;
  const result = {
    type: 'done',
    text: copyOut(Uint8Array, lexer._xl_text(), textSize),
    positions: copyOut(Int32Array, lexer._xl_positions(), count),
    starts: copyOut(Int32Array, lexer._xl_starts(), count),
    kinds: copyOut(Uint8Array, lexer._xl_kinds(), count),
    counts: Array.from(copyOut(Int32Array, lexer._xl_counts(), lexer._xl_kind_count())),
    lineStarts: copyOut(Int32Array, lexer._xl_line_starts(), lexer._xl_line_count() >>> 0),
    memory: lexer.HEAPU8.buffer.byteLength,  // what the module has grown to
  };
  postMessage(result, [result.text.buffer, result.positions.buffer, result.starts.buffer,
                       result.kinds.buffer, result.lineStarts.buffer]);
}

// The listing bytes of records [from, to), texts cut at `maxText` characters (0: whole).
function listing(from, to, maxText) {
  const size = lexer._xl_listing(from, to, maxText) >>> 0;
  const count = Math.max(0, Math.min(to, recordCount) - from);
  return {
    bytes: copyOut(Uint8Array, lexer._xl_listing_data(), size),
    lengths: copyOut(Int32Array, lexer._xl_printed_lengths(), count),
  };
}

// The records whose printed text holds `query` (bytes), ASCII letters in either case.
function find(query) {
  const pointer = lexer._xl_query(query.length) >>> 0;
  lexer.HEAPU8.set(query, pointer);
  const count = lexer._xl_find() >>> 0;
  return copyOut(Int32Array, lexer._xl_found(), count);
}

// The text of record `index`: its first `most` bytes, and its whole length.
function recordText(index, most) {
  const length = lexer._xl_record_text(index) >>> 0;
  return { bytes: copyOut(Uint8Array, lexer._xl_record_text_data(index), Math.min(length, most)), length };
}

// The whole listing, made a piece at a time: the records of about `pieceSize` bytes of
// document go into each piece. Each piece is made when the one who saves asks `port` for
// more, and sent through it: the whole listing is never held here.
function save(port) {
  const textSize = lexer._xl_text_size() >>> 0;
  const per = Math.max(1, Math.floor(recordCount * pieceSize / Math.max(textSize, 1)));
  let from = 0;
  port.onmessage = ({ data }) => {
    if (data === 'more' && from < recordCount) {
      let bytes;
      try {
        const size = lexer._xl_listing(from, from + per, 0) >>> 0;
        bytes = copyOut(Uint8Array, lexer._xl_listing_data(), size);
      } catch (error) {
        port.postMessage({ error: String(error && error.message || error) });
        port.close();
        postMessage({ type: 'failed', reason: outOfMemory ? 'memory' : 'error', maxMemory,
                      message: String(error && error.message || error) });
        return;
      }
      from = Math.min(from + per, recordCount);
      report('saving', from, recordCount);
      port.postMessage({ bytes }, [bytes.buffer]);
      return;
    }
    // all is sent, or the download was cancelled
    if (data === 'more') port.postMessage({ done: true });
    port.close();
    postMessage({ type: 'saved' });
  };
}

onmessage = async (event) => {
  const request = event.data;
  try {
    if (request.type === 'split') {
      await split(request.blob);
    } else if (request.type === 'listing') {
      const { bytes, lengths } = listing(request.from, request.to, request.maxText);
      postMessage({ type: 'listing', id: request.id, from: request.from, bytes, lengths },
                  [bytes.buffer, lengths.buffer]);
    } else if (request.type === 'find') {
      const found = find(request.query);
      postMessage({ type: 'found', id: request.id, found }, [found.buffer]);
    } else if (request.type === 'text') {
      const { bytes, length } = recordText(request.index, request.most);
      postMessage({ type: 'text', id: request.id, bytes, length }, [bytes.buffer]);
    } else if (request.type === 'save') {
      save(request.port);
    }
  } catch (error) {
    // the module ends itself when memory runs out; the page drops this worker
    postMessage({ type: 'failed', reason: outOfMemory ? 'memory' : 'error', maxMemory,
                  message: String(error && error.message || error) });
  }
};
