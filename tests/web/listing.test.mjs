// The page's listing is the program's, byte for byte: the end-to-end cases, the bytes that
// are hardest to carry through a env.browser, and a few hundred generated documents.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv({ page: true });
before(env.setUp);
after(env.tearDown);

// Lists the bytes in the page and in the program; fails where they differ.
async function assertListedAlike(name, bytes) {
  const file = path.join(env.dir, name);
  fs.writeFileSync(file, bytes);
  assert.equal(await h.listFile(env.page, file), 'done', await env.page.textContent('#message'));
  const listing = await h.savedListing(env.page);
  const difference = h.firstDifference(listing, h.nativeListing(bytes));
  assert.equal(difference, null, `${name}: ${difference}`);
  assert.deepEqual(env.page.errors, []);
  assert.deepEqual(env.page.outside, []);
}

const withCrLf = (bytes) => Buffer.from(bytes.toString('latin1').replace(/\n/g, '\r\n'), 'latin1');

describe('the end-to-end cases', () => {
  const names = fs.readdirSync(h.casesDir()).filter((name) => name.endsWith('.xml')).sort();
  for (const name of names) {
    test(name, async () => {
      const bytes = fs.readFileSync(path.join(h.casesDir(), name));
      await assertListedAlike(name, bytes);
      await assertListedAlike(`crlf-${name}`, withCrLf(bytes));
    });
  }
});

const ascending = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
const rows = [
  { name: 'every byte 0-255', bytes: ascending },
  { name: 'every byte inside a tag', bytes: Buffer.concat([Buffer.from('<a x="'), ascending, Buffer.from('">'), ascending, Buffer.from('</a>')]) },
  { name: 'empty', bytes: Buffer.alloc(0) },
  { name: 'NUL bytes in text, names and values', bytes: Buffer.from('<a\0b x\0="1\0 2">t\0ext</a\0>\0\0', 'latin1') },
  { name: 'only NUL bytes', bytes: Buffer.alloc(64) },
  { name: 'a lone CR and one at the end', bytes: Buffer.from('<a>x\ry</a>\r\n<b>\r', 'latin1') },
  { name: 'CR CR LF', bytes: Buffer.from('<a>\r\r\n</a>', 'latin1') },
  { name: 'UTF-8 names and text', bytes: Buffer.from('<имя атрибут="значение">текст é 😀</имя>\n', 'utf8') },
  { name: 'bytes that are no UTF-8', bytes: Buffer.from([0x3C, 0x61, 0xC3, 0x20, 0xFF, 0x3E, 0xE2, 0x82, 0x3C, 0x2F, 0x61, 0x3E]) },
  { name: 'a text of 100,000 characters', bytes: Buffer.from(`<a>${'x'.repeat(100000)}</a>`) },
];

describe('bytes', () => {
  for (const row of rows) {
    test(row.name, () => assertListedAlike(`${row.name.replace(/\W+/g, '-')}.xml`, row.bytes));
  }
});

// Sizes from a few bytes to 96 KiB, a different size for each seed.
const shapes = ['realistic', 'realistic-crlf', 'one-line', 'blanks', 'dense', 'big-text',
                'quotes', 'soup', 'random'];
const seeds = 34;

describe('generated documents', () => {
  for (const shape of shapes) {
    test(`${shape}, ${seeds} seeds`, async () => {
      for (let seed = 1; seed <= seeds; ++seed) {
        const size = Math.round(16 * 1.3 ** (seed % 30));
        const file = path.join(env.dir, `${shape}-${seed}.xml`);
        h.generate(shape, size, seed, file);
        await assertListedAlike(`${shape}-${seed}.xml`, fs.readFileSync(file));
      }
    });
  }
});

// The worker reads a file a hundredth at a time, 64 KiB at the least, and each piece is
// converted and fed on its own: what stands across a cut lists as it does anywhere else.
const piece = 64 << 10;
const across = (before, after) => Buffer.concat([
  Buffer.from('<a>'), Buffer.alloc(piece - 3 - before.length, 'x'), Buffer.from(before, 'latin1'),
  Buffer.from(after, 'latin1'),
]);
const cutRows = [
  { name: 'CR | LF', bytes: across('y\r', '\nz</a>\r\n') },
  { name: 'a lone CR | text', bytes: across('y\r', 'z</a>') },
  { name: 'inside a value', bytes: across('<b k="ab', 'cd">t</b>') },
  { name: 'blanks after ">" | "<"', bytes: across('<b>   ', '  <c/>') },
  { name: '"<" | "/"', bytes: across('<b><', '/b>') },
];

describe('pieces', () => {
  for (const row of cutRows) {
    test(row.name, () => assertListedAlike(`cut-${row.name.replace(/\W+/g, '-')}.xml`, row.bytes));
  }
});

describe('other ways in', () => {
  test('typed text lists as its UTF-8 bytes', async () => {
    const text = '<a x="é">Привет 😀 "q"</a>\n<b>tab\there</b>\n';
    await env.page.evaluate(() => { document.body.dataset.state = 'handed'; });
    await env.page.fill('#typed', text);
    assert.equal(await h.finished(env.page), 'done');
    const difference = h.firstDifference(await h.savedListing(env.page), h.nativeListing(Buffer.from(text, 'utf8')));
    assert.equal(difference, null, difference);
    await env.page.fill('#typed', '');
  });

  test('a dropped file lists as the program lists it', async () => {
    const bytes = Buffer.from('<drop\r\n k="v">\xff\x00 text</drop>\r', 'latin1');
    await env.page.evaluate(() => { document.body.dataset.state = 'handed'; });
    await env.page.evaluate((data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], 'dropped.xml'));
      for (const type of ['dragenter', 'dragover', 'drop']) {
        document.body.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }
    }, [...bytes]);
    assert.equal(await h.finished(env.page), 'done');
    assert.match(await env.page.textContent('#message'), /^dropped\.xml: /);
    assert.equal(await env.page.isHidden('#drop'), true);
    const difference = h.firstDifference(await h.savedListing(env.page), h.nativeListing(bytes));
    assert.equal(difference, null, difference);
  });
});
