// The document text as the page shows it: one byte a character, as the lexer reads it, and
// shown as UTF-8 where the bytes make UTF-8 characters.

export const number = (n) => n.toLocaleString('en-US');

export function sizeText(bytes) {
  const units = [[1 << 30, 'GiB'], [1 << 20, 'MiB'], [1024, 'KiB']];
  for (const [unit, name] of units) {
    const value = bytes / unit;
    if (value >= 1) return `${Number.isInteger(value) ? value : value.toFixed(1)} ${name}`;
  }
  return `${number(bytes)} bytes`;
}

// The first index in the rising array `values` whose value is at least `value`.
export function lowerBound(values, value, low = 0, high = values.length) {
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (values[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

const escapes = { '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' };
export const escapeHtml = (text) => text.replace(/[<>&"]/g, (c) => escapes[c]);

// How many bytes from i on make one UTF-8 character that ends before `end`, or 0.
export function utf8Length(bytes, i, end) {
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

// The bytes of the character shown at i: a UTF-8 character, or one byte.
export const charLength = (bytes, i, end) =>
  (bytes[i] >= 0x80 ? Math.max(1, utf8Length(bytes, i, end)) : 1);

const utf8 = new TextDecoder('utf-8');

// The HTML of the character of `length` bytes at i: a UTF-8 character as itself, a control
// character as its picture, a byte that is no character as a replacement sign.
export function glyph(bytes, i, length) {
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
export function bytesHtml(bytes, from, to, end = to) {
  let html = '';
  for (let i = from; i < to;) {
    const length = charLength(bytes, i, end);
    html += glyph(bytes, i, length);
    i += length;
  }
  return html;
}

// The first byte of each row when the lines of `text` (starting at `lineStarts`; those
// flagged in `wide` hold a byte above 127) are wrapped at `columns` characters, as the
// document view shows them, and the text's length after the last row.
// From `fromLine` on, the rows of the lines before it left out.
export function wrap(text, lineStarts, wide, columns, fromLine = 0) {
  const lines = lineStarts.length;
  // each row after a line's first holds `columns` characters, at least as many bytes
  const from = fromLine < lines ? lineStarts[fromLine] : text.length;
  const starts = new Int32Array(lines - fromLine + Math.floor((text.length - from) / columns) + 2);
  let count = 0;
  for (let line = fromLine; line < lines; ++line) {
    const start = lineStarts[line];
    const end = line + 1 < lines ? lineStarts[line + 1] - 1 : text.length - 1;
    starts[count++] = start;
    // a line of no more bytes than columns has no more characters either
    if (!wide[line] || end - start <= columns) {
      for (let at = start + columns; at < end; at += columns) starts[count++] = at;
      continue;
    }
    let characters = 0;
    for (let i = start; i < end;) {
      if (characters === columns) {
        starts[count++] = i;
        characters = 0;
      }
      i += text[i] < 0x80 ? 1 : charLength(text, i, end);
      ++characters;
    }
  }
  starts[count++] = text.length;
  return starts.subarray(0, count);
}
