// A document shown in parts, from an index of pieces counted on their own: the page is
// served with tiny pieces and parts ("?whole=1&piece=…&part=…"), so that every document
// here is large to it. Whatever stands across a piece's boundary, its saves are the
// program's byte for byte, go to reaches its last record with the program's numbers, and
// Cancel during the index keeps what is indexed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv();
before(env.setUp);
after(env.tearDown);

const piece = 64;
const inParts = (size = piece, workers = 4) => `?whole=1&piece=${size}&part=${4 * size}&workers=${workers}`;

// Text of `length` bytes where a CR LF falls on every offset of a piece in turn, and a CR
// before each '<' of a cut now and then.
function crLfEverywhere(count) {
  let text = '';
  for (let i = 0; text.length < count; ++i) text += `<a>${'t'.repeat(i % (piece + 3))}\r\n</a>${i % 3 ? '\r' : ''}`;
  return Buffer.from(text, 'latin1');
}

const rows = [
  { name: 'a CR LF across every offset of a piece, a CR before a cut', bytes: crLfEverywhere(8 * piece * piece) },
  { name: 'a lexeme longer than several pieces',
    bytes: Buffer.from(`<a x='${'v'.repeat(5 * piece)}'>${'t\n'.repeat(4 * piece)}</a>\r\n<b/>`) },
  { name: 'no < for several pieces, at the start, in the middle and at the end',
    bytes: Buffer.from(`${'s'.repeat(3 * piece)}<a>${' '.repeat(6 * piece)}<b>${'é\r'.repeat(5 * piece)}`) },
  { name: 'a < starting each piece and ending the document', bytes: Buffer.from(`${'<c>'.repeat(40 * piece)}<`) },
  { name: 'a realistic document with CR LF lines', shape: ['realistic-crlf', 256 << 10, 5] },
  { name: 'soup', shape: ['soup', 128 << 10, 6] },
  { name: 'bytes of no UTF-8', shape: ['random', 64 << 10, 7] },
];

// The document `bytes` opened in `page` as the file NAME; resolves once its index is done.
async function openInParts(page, bytes, name = 'parts.xml') {
  const file = path.join(env.dir, name);
  fs.writeFileSync(file, bytes);
  assert.equal(await h.listFile(page, file), 'done', await page.textContent('#message'));
  await page.waitForFunction(() => xmllexPage.state.job && xmllexPage.state.job.doc
    && !xmllexPage.state.job.doc.partial, null, { polling: 20 });
  return file;
}

// The last record of a listing: its lines.
const lastRecord = (listing) => {
  const records = listing.toString('latin1').split('_______________________________________________\n');
  return records.at(-1).trim();
};

describe('a document cut into pieces at every shape of boundary', () => {
  for (const row of rows) {
    test(row.name, async () => {
      const page = await h.openPage(env.browser, env.server.url + inParts());
      await h.ready(page);
      if (row.shape) {
        const file = path.join(env.dir, 'generated.xml');
        h.generate(...row.shape, file);
        row.bytes = fs.readFileSync(file);
      }
      await openInParts(page, row.bytes);
      assert.equal(await page.isVisible('#parts'), true);
      assert.match(await page.textContent('#partNote'), /^Part 1 of \d+: records 1 to /);
      const listing = h.nativeListing(row.bytes);
      for (const [button, expected] of [['#save', listing], ['#saveJson', h.nativeListing(row.bytes, ['--format=json'])]]) {
        const saved = await h.savedDownload(page, undefined, button);
        const difference = h.firstDifference(saved.bytes, expected);
        assert.equal(difference, null, `${button}: ${difference}`);
      }

      // the last record, in its part, with the program's numbers
      const records = await page.evaluate(() => xmllexPage.state.large.index.records);
      await page.fill('#goto', String(records));
      await page.click('#gotoButton');
      await page.waitForFunction((n) => document.querySelector('#listing .record.selected .index')?.textContent
        === `#${n.toLocaleString('en-US')}`, records, { polling: 20 });
      const shown = await page.textContent('#listing .record.selected');
      const lines = lastRecord(listing).split('\n').slice(2);  // the type, position, line and column
      for (const line of lines) assert.ok(shown.includes(line.trim()), `${line} in ${shown}`);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

test('with kinds hidden, the records shown of every part, in either form', async () => {
  const page = await h.openPage(env.browser, env.server.url + inParts(4096));
  await h.ready(page);
  const bytes = rows[0].bytes;
  await openInParts(page, bytes);
  await page.click('#kind3');  // attribute name
  await page.click('#kind5');  // inner text
  await page.selectOption('#saveWhich', 'shown');
  const kinds = '--kind=none,open-tag,close-tag,attribute-value';
  for (const [button, args] of [['#save', [kinds]], ['#saveJson', [kinds, '--format=json']]]) {
    const saved = await h.savedDownload(page, undefined, button);
    const difference = h.firstDifference(saved.bytes, h.nativeListing(bytes, args));
    assert.equal(difference, null, `${button}: ${difference}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A realistic document of 256 KiB (and `more` after it) opened in parts of 4 KiB: the
// page, and the program's records, each its listing's lines.
async function openRealistic(seed, more = '') {
  const page = await h.openPage(env.browser, env.server.url + inParts(1024));
  await h.ready(page);
  const file = path.join(env.dir, `realistic-${seed}.xml`);
  h.generate('realistic', 256 << 10, seed, file);
  fs.appendFileSync(file, more);
  const bytes = fs.readFileSync(file);
  await openInParts(page, bytes);
  return { page, records: h.nativeListing(bytes).toString('latin1').split('_______________________________________________\n').slice(1) };
}

// Waits for record `index` of the document (from 0) to be selected in its part, listed.
const waitForRecord = (page, index) => page.waitForFunction((i) => {
  const { state } = xmllexPage;
  return state.selection >= 0 && !state.job.doc.partial && state.job.doc.base.record + state.selection === i;
}, index, { polling: 20 });

test('go to a line, a position and a record of another part, and the arrows across parts', async () => {
  const { page, records: native } = await openRealistic(9);
  const numbers = native.map((record) => Object.fromEntries(record.split('\n').slice(1, 5).map((line) => line.split(': '))));
  const selectedIndex = () => page.evaluate(() => {
    const { state } = xmllexPage;
    return state.selection < 0 ? -1 : state.job.doc.base.record + state.selection;
  });
  const goTo = async (what, value) => {
    await page.selectOption('#gotoWhat', what);
    await page.fill('#goto', String(value));
    await page.click('#gotoButton');
  };
  const waitFor = (index) => waitForRecord(page, index);

  const far = Math.floor(numbers.length * 0.8);
  const cases = [
    { what: 'record', value: far + 1, expected: far },
    // the first record completed on the line of the one far on
    { what: 'line', value: Number(numbers[far]['Line number']),
      expected: numbers.findIndex((n) => n['Line number'] === numbers[far]['Line number']) },
    { what: 'position', value: Number(numbers[far].Position), expected: far },
    { what: 'record', value: 1, expected: 0 },
  ];
  for (const { what, value, expected } of cases) {
    await goTo(what, value);
    await waitFor(expected);
    assert.equal(await selectedIndex(), expected, `${what} ${value}`);
  }

  // ↑ from the last record of a part selects the one before, ↓ from there the first of the next
  const part = await page.evaluate(() => xmllexPage.state.large.index.part(1));
  await goTo('record', part.firstRecord + 1);
  await waitFor(part.firstRecord);
  await page.focus('#listing');
  await page.keyboard.press('ArrowUp');
  await waitFor(part.firstRecord - 1);
  await page.keyboard.press('ArrowDown');
  await waitFor(part.firstRecord);
  assert.match(await page.textContent('#partNote'), /^Part 2 of/);

  await goTo('record', numbers.length + 1);
  assert.match(await page.textContent('#gotoNote'), new RegExp(`There are records 1 to ${numbers.length.toLocaleString('en-US')}`));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the address keeps the place, and a link to it goes there once the file is opened', async () => {
  const { page } = await openRealistic(12);
  const far = 5000;
  await page.fill('#goto', String(far));
  await page.click('#gotoButton');
  await waitForRecord(page, far - 1);
  // the page was handed the document as parts.xml
  const file = path.join(env.dir, 'parts.xml');
  const { size } = fs.statSync(file);
  const address = page.url();
  assert.ok(address.endsWith(`#file=parts.xml&size=${size}&record=${far}`), address);
  assert.equal(await page.isVisible('#copyLink'), true);
  await page.close();

  const linked = await h.openPage(env.browser, address);
  await h.ready(linked);
  assert.equal(await linked.textContent('#documentHint'), `Open parts.xml to go to record ${far.toLocaleString('en-US')}.`);
  await linked.setInputFiles('#file', file);
  await waitForRecord(linked, far - 1);
  assert.deepEqual(linked.errors, []);
  await linked.close();
});

test('find goes on into the parts after the one shown and before it', async () => {
  const { page, records } = await openRealistic(11, '<w>quetzalcoatl</w>\n');
  const word = records.findIndex((record) => record.startsWith('Text: quetzalcoatl\n'));
  await page.fill('#find', 'QUETZAL');
  await page.waitForFunction(() => document.getElementById('found').textContent === 'no match');
  await page.press('#find', 'Enter');
  await waitForRecord(page, word);
  await page.waitForFunction(() => document.getElementById('found').textContent === '1 of 1');
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'done');
  // none before it but in its own part
  await page.press('#find', 'Shift+Enter');
  await page.waitForFunction(() => document.getElementById('found').textContent === 'no match before this part', null, { polling: 20 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Cancel during the index keeps the parts indexed, and the page goes on', async () => {
  // one worker for pieces of a KiB: the index takes long enough to be cancelled
  const page = await h.openPage(env.browser, env.server.url + inParts(1024, 1));
  await h.ready(page);
  const file = path.join(env.dir, 'cancelled.xml');
  h.generate('realistic', 16 << 20, 3, file);
  await page.setInputFiles('#file', file);
  await page.waitForFunction(() => document.querySelector('#listing .record'), null, { polling: 20 });
  await page.click('#cancel');
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'cancelled');
  const message = await page.textContent('#message');
  assert.match(message, /^Indexing of cancelled\.xml stopped at \d+ %: the first [\d,]+ lexemes can be shown\.$/);
  const indexed = await page.evaluate(() => xmllexPage.state.large.index.records);
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => xmllexPage.state.large.index.records), indexed, 'the index stopped');
  // what is indexed can be gone to; what is not is said to be so
  await page.fill('#goto', String(indexed));
  await page.click('#gotoButton');
  await page.waitForFunction((n) => document.querySelector('#listing .record.selected .index')?.textContent
    === `#${n.toLocaleString('en-US')}`, indexed, { polling: 20 });
  await page.fill('#goto', String(indexed + 1));
  await page.click('#gotoButton');
  assert.match(await page.textContent('#gotoNote'), /the rest is not indexed yet/);

  // a find through the parts before, cancelled: the part shown stays, and goes on
  const part = await page.evaluate(() => xmllexPage.state.large.part);
  await page.fill('#find', 'no such text anywhere');
  await page.waitForFunction(() => document.getElementById('found').textContent === 'no match');
  await page.press('#find', 'Shift+Enter');
  // on a fast machine the search may be through before the press
  await page.evaluate(() => document.getElementById('cancel').click());
  assert.match(await page.textContent('#found'), /^(search cancelled|no match before this part)$/);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'cancelled');
  assert.equal(await page.evaluate(() => xmllexPage.state.large.part), part);
  await page.fill('#goto', '1');
  await page.click('#gotoButton');
  await page.waitForFunction(() => document.querySelector('#listing .record.selected .index')?.textContent === '#1',
                             null, { polling: 20 });

  const small = Buffer.from('<a x="1">text</a>\n');
  const next = path.join(env.dir, 'next.xml');
  fs.writeFileSync(next, small);
  // in parts too, with the page's pieces as small as here
  assert.equal(await h.listFile(page, next), 'done');
  assert.match(await page.textContent('#message'), /^next\.xml: 18 bytes, 5 lexemes, indexed in/);
  assert.equal(h.firstDifference(await h.savedListing(page), h.nativeListing(small)), null);
  assert.deepEqual(page.errors, []);
  await page.close();
});
