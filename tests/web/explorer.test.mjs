// The page as an explorer: each lexeme shaded from its start to its completing character,
// the table of records, find, filter and go to, the keyboard, typing and the address.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv({ page: true });
before(async () => {
  await env.setUp();
  await h.ready(env.page);
});
after(env.tearDown);

const kindNames = ['none', 'open tag', 'close tag', 'attribute name', 'attribute value', 'inner text'];

// The records of a listing, as its fields.
function parseListing(listing) {
  const records = [];
  const pattern = /Text: ([^\n]*)\nType: ([a-z ]*)\nPosition: (\d+)\nLine number: (\d+)\nSymbol number: (\d+)\n/g;
  for (const match of listing.toString('latin1').matchAll(pattern)) {
    records.push({
      text: Buffer.from(match[1], 'latin1').toString('utf8'), kind: kindNames.indexOf(match[2]),
      position: Number(match[3]), line: Number(match[4]), column: Number(match[5]),
    });
  }
  return records;
}

// Lists `bytes` as a file in the page and waits for it, the page as a test before may
// have left it put back: the listing shown, every kind, no search.
async function listBytes(bytes, name = 'test.xml') {
  await env.page.evaluate(() => {
    document.getElementById('listingTab').click();
    for (const button of document.querySelectorAll('#legend button[aria-pressed="false"]')) button.click();
    document.getElementById('find').value = '';
    document.getElementById('textDialog').close();
  });
  const file = path.join(env.dir, name);
  fs.writeFileSync(file, bytes);
  assert.equal(await h.listFile(env.page, file), 'done');
}

const selection = () => env.page.evaluate(() => xmllexPage.state.selection);

// Types into the box as a person would and waits for the listing of what it holds.
async function typeDocument(text) {
  await env.page.evaluate(() => { document.body.dataset.state = 'handed'; });
  await env.page.fill('#typed', '');
  await env.page.focus('#typed');
  await env.page.keyboard.type(text, { delay: 5 });
  await listedAsTyped();
}

// Waits until the page has listed the box's text as it is now, not a text that typing
// went past.
function listedAsTyped() {
  return env.page.waitForFunction(() => document.body.dataset.state === 'done'
    && xmllexPage.state.job.size === new TextEncoder().encode(document.getElementById('typed').value).length);
}

// Each span as [kind, start, position], the completing character last; where spans meet,
// the character belongs to the shorter, then to the later.
const spanRows = [
  { name: 'a tag, an attribute, a text', text: '<a x="1">hi</a>', spans: [[1, 1, 3], [3, 3, 4], [4, 6, 7], [5, 9, 11], [2, 13, 14]] },
  { name: 'a name cut by a slash, blanks round "=", an empty none', text: '<a/b c = "x y" d>', spans: [[1, 1, 5], [3, 5, 7], [4, 10, 13], [0, 15, 15], [3, 15, 16]] },
  { name: 'a text over line feeds', text: '<a>\n  text \n</a>', spans: [[1, 1, 2], [5, 4, 12], [2, 14, 15]] },
  { name: 'a value over a line feed, a name completed by one', text: '< a >x<b\nc="1\n2">', spans: [[1, 2, 4], [5, 5, 6], [1, 7, 9], [3, 9, 10], [4, 12, 15]] },
  { name: 'texts cut by ">"', text: '<p>a > b</p>', spans: [[1, 1, 2], [5, 3, 5], [5, 6, 8], [2, 10, 11]] },
];

// The record whose span holds each character, by the rule above.
function expectedOwners(length, spans) {
  const owners = new Array(length).fill(-1);
  const order = spans.map((span, i) => i)
    .sort((a, b) => (spans[b][2] - spans[b][1]) - (spans[a][2] - spans[a][1]) || a - b);
  for (const i of order) {
    for (let c = spans[i][1]; c <= spans[i][2]; ++c) owners[c] = i;
  }
  return owners;
}

describe('whole lexemes', () => {
  for (const row of spanRows) {
    test(row.name, async () => {
      await listBytes(Buffer.from(row.text));
      const doc = await env.page.evaluate(() => {
        const { kinds, starts, positions } = xmllexPage.state.job.doc;
        return Array.from(positions, (position, i) => [kinds[i], starts[i], position]);
      });
      assert.deepEqual(doc, row.spans, 'the records\' kinds, starts and positions');
      // the record that each character drawn is shaded for, and the marks: the text is
      // ASCII, so each character drawn is a byte, and a line feed shows only as a mark
      const shown = await env.page.evaluate(() => {
        const owners = [];
        const marks = [];
        for (const row of document.querySelectorAll('#document .row')) {
          let at = Number(row.dataset.from);
          const walker = document.createTreeWalker(row.querySelector('.code'), NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const span = node.parentElement.closest('.lx');
            const mark = node.parentElement.closest('.mark');
            for (let k = 0; k < node.data.length; ++k, ++at) {
              owners[at] = span ? Number(span.dataset.r) : -1;
              if (mark) marks.push([Number(mark.dataset.r), at]);
            }
          }
        }
        return { owners, marks };
      });
      const text = row.text + '\n';
      const expected = expectedOwners(text.length, row.spans);
      for (let c = 0; c < text.length; ++c) {
        if (text[c] === '\n' && shown.owners[c] === undefined) continue;  // not drawn
        assert.equal(shown.owners[c], expected[c], `character ${c} (${JSON.stringify(text[c])})`);
      }
      assert.deepEqual(shown.marks, row.spans.map(([, , position], i) => [i, position]));

      // a click on any character of a span selects its owner
      for (let c = 0; c < text.length; ++c) {
        if (expected[c] < 0 || text[c] === '\n') continue;
        const [kind, start] = row.spans[expected[c]];
        const lx = env.page.locator(`#document .lx[data-r="${expected[c]}"]`).first();
        await lx.click({ position: { x: 2, y: 4 } });
        assert.equal(await selection(), expected[c], `a click at ${start} (${kindNames[kind]})`);
      }
    });
  }

  test('a mark on a multi-byte character stands on the whole character', async () => {
    const bytes = Buffer.from('<a é="ü">日本</a>\n', 'utf8');
    await listBytes(bytes);
    const marks = await env.page.$$eval('#document .mark', (all) => all.map((mark) => mark.textContent));
    assert.deepEqual(marks, ['é', '=', '"', '<', '>']);
  });
});

describe('lines wrap at characters', () => {
  test('a long line of two-byte characters wraps into rows of as many characters as one of ASCII', async () => {
    const ascii = 'x'.repeat(300);
    const wide = 'é'.repeat(300);
    await listBytes(Buffer.from(`${ascii}\n${wide}\n`));
    const rows = await env.page.$$eval('#document .row .code', (all) => all.map((code) => code.textContent));
    const asciiRows = rows.filter((row) => row.startsWith('x'));
    const wideRows = rows.filter((row) => row.startsWith('é'));
    assert.ok(asciiRows.length > 0 && wideRows.length > 0);
    assert.equal(wideRows[0].length, asciiRows[0].length);
    assert.ok(!wideRows.some((row) => row.includes('�')), 'no character is split');
  });
});

// a document with records of every kind on several lines
const sample = Buffer.from([
  '<?xml version="1.0"?>',
  '<catalog xmlns:bk="urn:books">',
  '  <bk:book id="b1" lang="en">',
  '    <title>Book of Bk</title>',
  '    <price currency="EUR">9.99</price>',
  '  </bk:book>',
  '</catalog>',
  '',
].join('\n'));

describe('the table', () => {
  test('one row a record, with the listing\'s fields', async () => {
    const example = Buffer.concat([sample, Buffer.from('<a x="1">  two  blanks  </a>\n<ü>ä</ü>\n')]);
    await listBytes(example);
    const records = parseListing(h.nativeListing(example));
    await env.page.click('#tableTab');
    assert.equal(await env.page.isVisible('#table'), true);
    assert.equal(await env.page.isVisible('#listing'), false);
    const rows = new Map();
    for (let top = 0; ; top += 200) {
      await env.page.$eval('#table', (scroller, y) => { scroller.scrollTop = y; }, top);
      // once the view has followed the scroll bar, each row drawn has its record's fields
      // when its block has come
      await env.page.waitForFunction(() => {
        const scroller = document.getElementById('table');
        return Math.abs(xmllexPage.tableView.view.expected - scroller.scrollTop) < 1
          && [...scroller.querySelectorAll('.trow')].every((row) => row.children[3].textContent !== '');
      });
      const seen = await env.page.$$eval('#table .trow', (all) => all.map((row) => [...row.children].map((cell) => cell.textContent)));
      for (const cells of seen) rows.set(cells[0], cells);
      const end = await env.page.$eval('#table', (s) => s.scrollTop + s.clientHeight >= s.scrollHeight - 1);
      if (end) break;
    }
    assert.equal(rows.size, records.length);
    records.forEach((record, i) => {
      const cells = rows.get((i + 1).toLocaleString('en-US'));
      assert.deepEqual(cells, [(i + 1).toLocaleString('en-US'), kindNames[record.kind], record.text,
        record.position.toLocaleString('en-US'), record.line.toLocaleString('en-US'),
        record.column.toLocaleString('en-US')], `record ${i + 1}`);
    });
    await env.page.click('#listingTab');
  });
});

describe('find, filter and go to', () => {
  test('find selects each record whose text holds the search, in either case, Enter and F3 to the next', async () => {
    await listBytes(sample);
    const records = parseListing(h.nativeListing(sample));
    const matching = records.map((r, i) => (r.text.toLowerCase().includes('bk') ? i : -1)).filter((i) => i >= 0);
    assert.ok(matching.length >= 4);
    await env.page.fill('#find', 'BK');
    await env.page.waitForFunction(() => /matches/.test(document.getElementById('found').textContent));
    assert.equal(await env.page.textContent('#found'), `${matching.length} matches`);
    await env.page.press('#find', 'Enter');
    await env.page.waitForFunction((first) => xmllexPage.state.selection === first, matching[0]);
    assert.equal(await env.page.textContent('#found'), `1 of ${matching.length}`);
    await env.page.keyboard.press('F3');
    await env.page.waitForFunction((second) => xmllexPage.state.selection === second, matching[1]);
    await env.page.keyboard.press('Shift+F3');
    await env.page.waitForFunction((first) => xmllexPage.state.selection === first, matching[0]);
    // the rows found are marked, and the selected one's mark is in the document view
    const found = await env.page.$$eval('#listing .record.found', (all) => all.map((r) => Number(r.dataset.r)));
    assert.ok(found.length > 0 && found.every((i) => matching.includes(i)));
    assert.equal(await env.page.locator(`#document .mark.selected[data-r="${matching[0]}"]`).count(), 1);
    await env.page.fill('#find', 'no such text');
    await env.page.waitForFunction(() => document.getElementById('found').textContent === 'no match');
    await env.page.fill('#find', '');
  });

  test('the legend filters the records of both views, and find keeps to the kinds shown', async () => {
    await listBytes(sample);
    const records = parseListing(h.nativeListing(sample));
    const names = 3;  // attribute name
    await env.page.click(`#kind${names}`);
    assert.equal(await env.page.getAttribute(`#kind${names}`, 'aria-pressed'), 'false');
    const rows = await env.page.evaluate(() => Array.from(xmllexPage.state.rows));
    assert.deepEqual(rows, records.map((r, i) => (r.kind === names ? -1 : i)).filter((i) => i >= 0));
    const listed = await env.page.$$eval('#listing .record', (all) => all.map((r) => Number(r.dataset.r)));
    assert.ok(listed.length > 0 && listed.every((i) => records[i].kind !== names));
    assert.equal(await env.page.locator(`#document .mark.k${names}`).count(), 0);
    await env.page.click('#tableTab');
    const tabled = await env.page.$$eval('#table .trow', (all) => all.map((r) => Number(r.dataset.r)));
    assert.deepEqual(tabled, rows.slice(0, tabled.length));
    await env.page.click('#listingTab');
    // "bk" is in names too: find now steps over them
    await env.page.fill('#find', 'bk');
    const shownMatches = records.map((r, i) => (r.kind !== names && r.text.toLowerCase().includes('bk') ? i : -1)).filter((i) => i >= 0);
    await env.page.waitForFunction((n) => document.getElementById('found').textContent === `${n} matches`, shownMatches.length);
    for (const expected of shownMatches) {
      await env.page.press('#find', 'Enter');
      await env.page.waitForFunction((i) => xmllexPage.state.selection === i, expected);
    }
    // the arrow keys in the listing step over them as well
    await env.page.focus('#listing');
    await env.page.keyboard.press('Home');
    for (let k = 1; k < rows.length; ++k) {
      await env.page.keyboard.press('ArrowDown');
      assert.equal(await selection(), rows[k]);
    }
    await env.page.fill('#find', '');
    await env.page.click(`#kind${names}`);
    assert.equal(await env.page.evaluate(() => xmllexPage.state.rows), null);
  });

  const gotoRows = [
    { what: 'record', value: '5', record: 4 },
    { what: 'record', value: '999', record: null, note: /records 1 to/ },
    // record N of N, the last, and the one after it
    { what: 'record', value: 'N', record: 'the last' },
    { what: 'record', value: 'N+1', record: null, note: /records 1 to/ },
    { what: 'line', value: '3', record: 'first on line 3' },
    { what: 'line', value: '99', record: null, note: /lines 0 to 7/ },
    { what: 'position', value: '60', record: 'holding 60' },
    { what: 'position', value: 'ten', record: null, note: /whole number/ },
  ];

  test('go to a record number, a line or a position', async () => {
    await listBytes(sample);
    const records = parseListing(h.nativeListing(sample));
    const doc = await env.page.evaluate(() => {
      const { starts, positions } = xmllexPage.state.job.doc;
      return { starts: Array.from(starts), positions: Array.from(positions) };
    });
    const numbers = { N: String(records.length), 'N+1': String(records.length + 1) };
    for (const row of gotoRows) {
      await env.page.selectOption('#gotoWhat', row.what);
      await env.page.fill('#goto', numbers[row.value] ?? row.value);
      await env.page.evaluate(() => { xmllexPage.state.selection = -1; });
      await env.page.press('#goto', 'Enter');
      let expected = row.record;
      if (expected === 'the last') expected = records.length - 1;
      if (expected === 'first on line 3') expected = records.findIndex((r) => r.line === 3);
      if (expected === 'holding 60') {
        const holding = doc.positions.map((p, i) => i).filter((i) => doc.starts[i] <= 60 && 60 <= doc.positions[i]);
        assert.equal(holding.length, 1);
        [expected] = holding;
      }
      const where = `${row.what} ${row.value}`;
      if (expected === null) {
        assert.match(await env.page.textContent('#gotoNote'), row.note, where);
        assert.equal(await selection(), -1, where);
      } else {
        await env.page.waitForFunction((i) => xmllexPage.state.selection === i, expected);
        assert.equal(await env.page.locator(`#listing .record.selected[data-r="${expected}"]`).count(), 1, where);
        assert.equal(await env.page.locator(`#document .mark.selected[data-r="${expected}"]`).count(), 1, where);
      }
    }
  });

  test('a record\'s whole text, blanks shown', async () => {
    const text = `  ${'long '.repeat(200)}\tend  `;
    const bytes = Buffer.from(`<a>${text}</a>`);
    await listBytes(bytes);
    await env.page.click('#listing .record[data-r="1"]');
    await env.page.click('#fullText');
    await env.page.waitForSelector('#textDialog[open]');
    assert.equal(await env.page.textContent('#textBody'), text.replace('\t', '→'));
    assert.match(await env.page.textContent('#textNote'), new RegExp(`^${text.length.toLocaleString('en-US')} characters`));
    const blanks = await env.page.$$eval('#textBody .blank', (all) => all.map((b) => b.textContent));
    assert.equal(blanks.join(''), text.replace(/[^ ]/g, ''));
    await env.page.keyboard.press('Escape');
    assert.equal(await env.page.isVisible('#textDialog'), false);

    // a text of more than a mebibyte: its first mebibyte, and how long it is
    await listBytes(Buffer.from(`<a>${'z'.repeat(1.5 * 2 ** 20)}</a>`));
    await env.page.click('#listing .record[data-r="1"]');
    await env.page.click('#fullText');
    await env.page.waitForSelector('#textDialog[open]');
    // drawn a piece at a time
    await env.page.waitForFunction(() => document.getElementById('textBody').textContent.length >= 2 ** 20);
    assert.equal((await env.page.textContent('#textBody')).length, 2 ** 20);
    assert.match(await env.page.textContent('#textNote'), /^1,572,864 characters.* The first 1,048,576 are shown\.$/);
    await env.page.keyboard.press('Escape');
  });
});

describe('the keyboard', () => {
  test('Tab reaches the listing, the arrows select at once, Enter shows the mark; a mark is reached and followed', async () => {
    await listBytes(sample);
    const count = parseListing(h.nativeListing(sample)).length;
    await env.page.evaluate(() => { xmllexPage.state.selection = -1; });
    // a click on the heading, which takes no focus, starts the Tab order from the top
    await env.page.click('h1');
    const focused = () => env.page.evaluate(() => document.activeElement.id);
    const reached = [];
    for (let tab = 0; tab < 40 && (await focused()) !== 'listing'; ++tab) {
      await env.page.keyboard.press('Tab');
      reached.push(await focused());
    }
    assert.equal(await focused(), 'listing', `reached ${reached.join(', ')}`);
    for (const id of ['file', 'example', 'save', 'typed', 'find', 'goto', 'document', 'listingTab']) {
      assert.ok(reached.includes(id), `Tab reaches #${id}: ${reached.join(', ')}`);
    }
    // its focus is drawn round its pane
    const outline = await env.page.$eval('#listing', (s) => getComputedStyle(s.closest('.pane')).outlineStyle);
    assert.equal(outline, 'solid');

    await env.page.keyboard.press('ArrowDown');
    assert.equal(await selection(), 0, 'the first record in view, with no click first');
    await env.page.keyboard.press('ArrowDown');
    await env.page.keyboard.press('ArrowDown');
    assert.equal(await selection(), 2);
    await env.page.keyboard.press('ArrowUp');
    assert.equal(await selection(), 1);
    await env.page.keyboard.press('End');
    assert.equal(await selection(), count - 1);
    await env.page.keyboard.press('Home');
    assert.equal(await selection(), 0);
    await env.page.keyboard.press('PageDown');
    assert.ok(await selection() > 0);
    await env.page.keyboard.press('Home');
    // Enter shows the record's mark in the document, goes there, and says which it is
    await env.page.keyboard.press('Enter');
    assert.equal(await env.page.locator('#document .mark.selected[data-r="0"]').count(), 1);
    assert.equal(await env.page.getAttribute('#listing', 'aria-activedescendant'), 'l0');
    assert.equal(await focused(), 'document');
    await env.page.waitForFunction((n) => document.getElementById('announce').textContent.endsWith(`, record 1 of ${n}.`), count);

    // in the document view, a mark reached with the arrows and followed with Enter
    await env.page.keyboard.press('ArrowRight');
    await env.page.keyboard.press('ArrowRight');
    assert.equal(await selection(), 2);
    assert.equal(await env.page.locator('#document .mark.selected[data-r="2"]').count(), 1);
    await env.page.keyboard.press('Enter');
    assert.equal(await focused(), 'listing');
    assert.equal(await env.page.locator('#listing .record.selected[data-r="2"]').count(), 1);
    // the listing reads its selected record itself: the live region says nothing more
    assert.equal(await env.page.getAttribute('#listing', 'aria-activedescendant'), 'l2');
    assert.equal(await env.page.textContent('#announce'), '');
  });
});

describe('messages', () => {
  test('the views keep their place when the counts and the message come', async () => {
    const page = await h.openPage(env.browser, env.server.url);
    await h.ready(page);
    const tops = () => page.$$eval('.pane', (all) => all.map((pane) => pane.getBoundingClientRect().top));
    const before = await tops();
    await page.evaluate(() => { document.body.dataset.state = 'handed'; });
    await page.setInputFiles('#file', {
      name: 'a-document-with-a-long-name-of-its-own.xml', mimeType: 'text/xml',
      buffer: Buffer.concat([sample, Buffer.from(`<a>${'x'.repeat(1 << 20)}</a>`)]),
    });
    assert.equal(await h.finished(page), 'done');
    assert.deepEqual(await tops(), before);
    await page.close();
  });
});

describe('typing, the example and the address', () => {
  test('typing re-lists the box\'s text as the program lists its UTF-8 bytes', async () => {
    const text = '<a x="é">Привет\t"q"</a>\n<b  >x</b>';
    await typeDocument(text);
    const difference = h.firstDifference(await h.savedListing(env.page), h.nativeListing(Buffer.from(text, 'utf8')));
    assert.equal(difference, null, difference);
    await env.page.focus('#typed');
    await env.page.keyboard.press('Control+End');
    await env.page.keyboard.press('Backspace');
    await env.page.keyboard.type('c>');
    await listedAsTyped();
    const edited = `${text.slice(0, -1)}c>`;
    const again = h.firstDifference(await h.savedListing(env.page), h.nativeListing(Buffer.from(edited, 'utf8')));
    assert.equal(again, null, again);
  });

  test('opening a file empties the box', async () => {
    await typeDocument('<typed/>');
    await listBytes(Buffer.from('<file/>'));
    assert.equal(await env.page.inputValue('#typed'), '');
  });

  test('the example lists as the program lists examples/test.xml', async () => {
    await env.page.evaluate(() => { document.body.dataset.state = 'handed'; });
    await env.page.click('#example');
    assert.equal(await h.finished(env.page), 'done');
    const bytes = fs.readFileSync(path.join(h.casesDir(), '../../../examples/test.xml'));
    assert.equal(await env.page.inputValue('#typed'), bytes.toString('utf8'));
    const difference = h.firstDifference(await h.savedListing(env.page), h.nativeListing(bytes));
    assert.equal(difference, null, difference);
  });

  const addressRows = [
    { name: 'typed text, back in the box', bytes: Buffer.from('<a x="ü">text</a>\n'), inBox: true },
    { name: 'bytes that are no UTF-8, with CR LF', bytes: Buffer.from('<a>\xff\r\n\0</a>\r', 'latin1'), inBox: false },
    { name: '16 KiB, the most it holds', bytes: Buffer.from(`<a>${'x'.repeat((16 << 10) - 7)}</a>`), inBox: true },
  ];

  for (const row of addressRows) {
    test(`the address reopens a document: ${row.name}`, async () => {
      await listBytes(row.bytes);
      const url = env.page.url();
      assert.match(url, /#doc=[\w-]+&name=test\.xml$/);
      const page = await h.openPage(env.browser, url);
      await h.ready(page);
      assert.equal(await h.finished(page), 'done');
      assert.equal(await page.inputValue('#typed'), row.inBox ? row.bytes.toString('utf8') : '');
      const difference = h.firstDifference(await h.savedListing(page), h.nativeListing(row.bytes));
      assert.equal(difference, null, difference);
      assert.deepEqual(page.outside, []);
      await page.close();
    });
  }

  test('a document over 16 KiB is not put in the address', async () => {
    await listBytes(Buffer.from(`<a>${'x'.repeat(16 << 10)}</a>`));
    assert.equal(new URL(env.page.url()).hash, '');
  });
});
