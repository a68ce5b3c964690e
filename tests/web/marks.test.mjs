// The marks: each record's mark stands on the character at the record's position, in its
// kind's colour, and a record and its mark select each other.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv();
before(env.setUp);
after(env.tearDown);

const kindNames = ['none', 'open tag', 'close tag', 'attribute name', 'attribute value', 'inner text'];

// The records of a listing: kind code, position and line.
function parseListing(listing) {
  const records = [];
  const pattern = /\nType: ([a-z ]*)\nPosition: (\d+)\nLine number: (\d+)\n/g;
  for (const match of listing.toString('latin1').matchAll(pattern)) {
    records.push({ kind: kindNames.indexOf(match[1]), position: Number(match[2]), line: Number(match[3]) });
  }
  return records;
}

async function pageWith(bytes, name) {
  const page = await h.openPage(env.browser, env.server.url);
  const file = path.join(env.dir, name);
  fs.writeFileSync(file, bytes);
  assert.equal(await h.listFile(page, file), 'done');
  return page;
}

// Each mark as the page shows it: record, kind, colours, its row's line and the bytes
// before it in that row.
function shownMarks(page) {
  return page.evaluate(() => {
    const swatches = Array.from(document.querySelectorAll('#legend .sample'))
      .map((sample) => getComputedStyle(sample).textDecorationColor);
    return Array.from(document.querySelectorAll('#document .mark')).map((mark) => {
      const code = mark.closest('.code');
      const before = document.createRange();
      before.setStart(code, 0);
      before.setEndBefore(mark);
      return {
        record: Number(mark.dataset.r),
        kind: Number(/\bk(\d)\b/.exec(mark.className)[1]),
        text: mark.textContent,
        shadow: getComputedStyle(mark).boxShadow,
        swatch: swatches[Number(/\bk(\d)\b/.exec(mark.className)[1])],
        line: Number(mark.closest('.row').querySelector('.gutter').textContent),
        before: before.toString(),
      };
    });
  });
}

const document = Buffer.from([
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<catalog xmlns:bk="urn:books">',
  '  <bk:book id="b1" lang=\'ru\'>',
  '    <title>Война и мир</title>',
  '    <price currency="EUR">9.99</price>',
  '    <note é="1" x=2>a > b, "quoted" & \'single\'</note>',
  '    <empty/><!-- a comment -->',
  '  </bk:book>',
  '</catalog>',
  '',
].join('\n'), 'utf8');

describe('a small document', () => {
  test('every record has one mark, on the character at its position, in its colour', async () => {
    const page = await pageWith(document, 'small.xml');
    const records = parseListing(h.nativeListing(document));
    const marks = await shownMarks(page);
    const lineStarts = [0];
    document.forEach((byte, i) => { if (byte === 0x0A) lineStarts.push(i + 1); });
    assert.deepEqual(marks.map((mark) => mark.record), records.map((_, i) => i));
    for (const mark of marks) {
      const record = records[mark.record];
      const where = `record ${mark.record + 1} at ${record.position}`;
      assert.equal(mark.kind, record.kind, where);
      assert.equal(mark.line, record.line, where);
      assert.equal(lineStarts[mark.line] + Buffer.byteLength(mark.before), record.position, where);
      const glyph = document.subarray(record.position).toString('utf8')[0];
      assert.equal(mark.text, glyph, where);
      assert.ok(mark.shadow.includes(mark.swatch), `${where}: ${mark.shadow} is not ${mark.swatch}`);
    }
    await page.close();
  });

  test('clicking a record selects its mark, clicking a mark its record', async () => {
    const page = await pageWith(document, 'small.xml');
    const count = parseListing(h.nativeListing(document)).length;
    for (const record of [0, 7, count - 1]) {
      // the listing's scroll bar moved to the record, as a person would
      await page.$eval('#listing', (scroller, top) => { scroller.scrollTop = top; }, record * 7 * 18);
      await page.click(`#listing .record[data-r="${record}"] .text`);
      const selected = await page.$$eval('#document .mark.selected', (all) => all.map((m) => m.dataset.r));
      assert.deepEqual(selected, [String(record)]);
    }
    for (const record of [3, 12, 1]) {
      await page.click(`#document .mark[data-r="${record}"]`);
      const selected = await page.$$eval('#listing .record.selected', (all) => all.map((r) => r.dataset.r));
      assert.deepEqual(selected, [String(record)]);
      const marks = await page.$$eval('#document .mark.selected', (all) => all.map((m) => m.dataset.r));
      assert.deepEqual(marks, [String(record)]);
    }
    // the arrow keys step from the selected record to its neighbours, in both views
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    const stepped = await page.$$eval('.mark.selected, .record.selected', (all) => all.map((e) => e.dataset.r));
    assert.deepEqual(stepped, ['2', '2']);
    await page.close();
  });

  test('hovering a mark shows its record', async () => {
    const page = await pageWith(document, 'small.xml');
    const listing = h.nativeListing(document).toString('latin1');
    await page.hover('#document .mark[data-r="2"]');
    await page.waitForSelector('#tooltip:not([hidden])');
    const shown = await page.textContent('#tooltip');
    const third = listing.split('\n\n')[2].split('\n').slice(1).join('');
    assert.equal(shown.replace(/_+/, ''), third);
    await page.close();
  });
});

// Taller than the scroll bar can move through pixel by pixel: the listing of the first,
// the document view of the second.
const longDocuments = [
  { shape: 'realistic', size: 4 << 20, scaled: 'listingView' },
  { shape: 'one-line', size: 32 << 20, scaled: 'documentView' },
];

describe('documents of many screens', () => {
  for (const { shape, size, scaled } of longDocuments) {
    test(`${shape}: a record far down the listing brings its mark into view, and back`, async () => {
      const file = path.join(env.dir, `${shape}.xml`);
      h.generate(shape, size, 3, file);
      const bytes = fs.readFileSync(file);
      const page = await h.openPage(env.browser, env.server.url, { width: 1000, height: 700 });
      assert.equal(await h.listFile(page, file), 'done');
      assert.ok(await page.evaluate((view) => xmllexPage[view].view.scaled, scaled),
                `${scaled} is scrolled by proportion`);
      const records = parseListing(h.nativeListing(bytes));
      // to the end of the listing by its scroll bar, then a click on the last record
      await page.$eval('#listing', (scroller) => { scroller.scrollTop = scroller.scrollHeight; });
      const last = records.length - 1;
      await page.waitForSelector(`#listing .record[data-r="${last}"] .text`);
      await page.click(`#listing .record[data-r="${last}"]`);
      const mark = page.locator(`#document .mark.selected[data-r="${last}"]`);
      await mark.waitFor();
      const inside = async (selector, element) => {
        const outer = await page.locator(selector).boundingBox();
        const inner = await element.boundingBox();
        return inner.y >= outer.y && inner.y + inner.height <= outer.y + outer.height;
      };
      assert.ok(await inside('#document', mark), 'the mark is in view');
      assert.equal(await mark.textContent(), bytes.subarray(records[last].position).toString('utf8')[0]);
      // where the mark stands: its row's first byte and the bytes before it in the row
      const where = await mark.evaluate((m) => {
        const row = m.closest('.row');
        const before = document.createRange();
        before.setStart(row.querySelector('.code'), 0);
        before.setEndBefore(m);
        return { from: Number(row.dataset.from), before: before.toString() };
      });
      assert.equal(where.from + Buffer.byteLength(where.before), records[last].position);

      // back to the top of the document, and a click on its first mark
      await page.$eval('#document', (scroller) => { scroller.scrollTop = 0; });
      await page.click('#document .mark[data-r="0"]');
      const record = page.locator('#listing .record.selected[data-r="0"]');
      await record.waitFor();
      assert.ok(await inside('#listing', record), 'the record is in view');
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

// The listing view shows the start of a long text and how long it is; what the listing
// prints of a text ends at its first NUL.
const longTexts = [
  { name: 'a text of 100,000 characters', bytes: Buffer.from(`<a>${'x'.repeat(100000)}</a>`), shown: 'x'.repeat(400), note: '… 100,000 characters in all' },
  { name: 'a long text after a NUL', bytes: Buffer.from(`<a>ab\0${'y'.repeat(1000)}</a>`), shown: 'ab', note: null },
  { name: 'a text just as long as is shown', bytes: Buffer.from(`<a>${'z'.repeat(400)}</a>`), shown: 'z'.repeat(400), note: null },
];

describe('the listing view', () => {
  for (const row of longTexts) {
    test(row.name, async () => {
      const page = await pageWith(row.bytes, 'long-text.xml');
      const text = page.locator('#listing .record[data-r="1"] .text');
      await text.waitFor();
      assert.equal(await text.locator('b').textContent(), row.shown);
      const notes = await text.locator('.more').allTextContents();
      assert.deepEqual(notes.map((note) => note.trim()), row.note ? [row.note] : []);
      await page.close();
    });
  }
});
