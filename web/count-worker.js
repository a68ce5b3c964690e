// A worker of the index of a large document (pieces.js): it counts the pieces it is handed,
// reading each with `File.slice` and forgetting it, with the lexer module's count run. A
// piece asked for at offset `from` starts at the first '<' of the bytes [from, from +
// size) (the document's start for the first) and ends just before the first '<' from
// `from + size` on, as the console program cuts its pieces; bytes holding no '<' give no
// piece, and the piece before runs over them.
import createLexer from './lexer.js';

const loaded = createLexer({ print: () => {}, printErr: () => {} });
const fed = 1 << 20;  // bytes fed to the module at a time
const bracket = 0x3C;

let kindCount = 0;
loaded.then((module) => { kindCount = module._xl_kind_count(); });

function feed(module, bytes) {
  for (let at = 0; at < bytes.length; at += fed) {
    const part = bytes.subarray(at, at + fed);
    module.HEAPU8.set(part, module._xl_count_staging(part.length) >>> 0);
    module._xl_count_append(part.length);
  }
}

const read = async (file, from, to) => new Uint8Array(await file.slice(from, to).arrayBuffer());

// The piece at `from`: its bytes [start, end), its count ({ position, line, column }) and
// its records of each kind; or { empty: true }.
async function countPiece(file, from, size) {
  const module = await loaded;
  const own = Math.min(file.size, from + size);
  const bytes = await read(file, from, own);
  const first = from === 0 ? 0 : bytes.indexOf(bracket);
  if (first < 0) return { from, empty: true };
  module._xl_count_begin();
  feed(module, bytes.subarray(first));
  let end = own;
  while (end < file.size) {
    const more = await read(file, end, Math.min(file.size, end + fed));
    const open = more.indexOf(bracket);
    feed(module, open < 0 ? more : more.subarray(0, open));
    if (open >= 0) {
      end += open;
      break;
    }
    end += more.length;
  }
  const atEnd = end >= file.size;
  const numbers = new Float64Array(module.HEAPU8.buffer, module._xl_count_finish(atEnd ? 1 : 0) >>> 0, 3);
  const records = new Float64Array(module.HEAPU8.buffer, module._xl_count_records() >>> 0, kindCount);
  return {
    from, start: from + first, end, atEnd,
    count: { position: numbers[0], line: numbers[1], column: numbers[2] },
    records: Array.from(records),
  };
}

addEventListener('message', async ({ data }) => {
  try {
    postMessage({ type: 'piece', k: data.k, ...(await countPiece(data.file, data.from, data.size)) });
  } catch (error) {
    postMessage({ type: 'failed', k: data.k, message: String((error && error.message) || error) });
  }
});
