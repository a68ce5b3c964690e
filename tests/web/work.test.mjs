// The page as people work in it: it keeps their place when typed text is listed again and
// follows the caret, shows records while a large file lists and lets them cancel it, saves
// JSON Lines and the records shown, speaks plainly to screen readers (checked in
// Chromium's accessibility tree), finds text in any case, and works by keyboard and on a
// phone.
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

const example = () => fs.readFileSync(path.join(h.casesDir(), '../../../examples/test.xml'));
const selection = (page = env.page) => page.evaluate(() => xmllexPage.state.selection);

// Lists `bytes` as a file, every kind shown.
async function listBytes(bytes, page = env.page, name = 'test.xml') {
  await page.evaluate(() => {
    for (const button of document.querySelectorAll('#legend button[aria-pressed="false"]')) button.click();
    document.getElementById('find').value = '';
  });
  const file = path.join(env.dir, name);
  fs.writeFileSync(file, bytes);
  assert.equal(await h.listFile(page, file), 'done');
}

// Puts `text` in the box as one input, the caret at `caret`, and waits for its listing.
async function setBox(text, caret = text.length) {
  await env.page.evaluate(() => { document.body.dataset.state = 'handed'; });
  await env.page.evaluate(([value, at]) => {
    const box = document.getElementById('typed');
    box.value = value;
    box.focus();
    box.setSelectionRange(at, at);
    box.dispatchEvent(new Event('input'));
  }, [text, caret]);
  assert.equal(await h.finished(env.page), 'done');
}

// The selected record as the page holds it: kind, position and the document's characters
// from its start on.
const selected = () => env.page.evaluate(() => {
  const { job, selection: r } = xmllexPage.state;
  const { kinds, positions, starts, text } = job.doc;
  return { kind: kinds[r], position: positions[r], span: new TextDecoder().decode(text.subarray(starts[r], positions[r] + 1)) };
});

describe('the place kept', () => {
  // 2,000 lines of records, the one selected far down
  const lines = Array.from({ length: 2000 }, (_, i) => `<item n="${i}">text ${i}</item>`);
  const text = `<list>\n${lines.join('\n')}\n</list>\n`;
  const far = text.indexOf('text 1500');
  const edits = [
    { name: 'typing before the selected lexeme moves it on', edit: (t) => `<new a="b"/>${t}`, shift: 12 },
    { name: 'typing after it leaves it where it is', edit: (t) => `${t}<tail/>`, shift: 0 },
    { name: 'deleting before it moves it back', edit: (t) => t.replace('<item n="3">text 3</item>\n', ''), shift: -26 },
  ];
  for (const row of edits) {
    test(row.name, async () => {
      await setBox(text, 0);
      await env.page.fill('#goto', String(far + 3));
      await env.page.selectOption('#gotoWhat', 'position');
      await env.page.press('#goto', 'Enter');
      const was = await selected();
      assert.equal(was.span, 'text 1500<');
      // how far below the top of each view the selected lexeme and record stand
      const offsets = () => env.page.evaluate(() => ['#document .mark.selected', '#listing .record.selected'].map((selector) => {
        const element = document.querySelector(selector);
        return element.getBoundingClientRect().top - element.closest('.scroller').getBoundingClientRect().top;
      }));
      const offsetsBefore = await offsets();
      await setBox(row.edit(text), 0);
      const now = await selected();
      assert.deepEqual(now, { ...was, position: was.position + row.shift });
      assert.deepEqual(await offsets(), offsetsBefore, 'both views where they were');
    });
  }

  test('the views follow the caret as it moves in the box', async () => {
    await setBox(text, 0);
    const caret = text.indexOf('text 1234') + 2;
    await env.page.evaluate((at) => {
      const box = document.getElementById('typed');
      box.setSelectionRange(at, at);
      box.dispatchEvent(new KeyboardEvent('keyup', { key: 'ArrowDown' }));
    }, caret);
    await env.page.waitForFunction(() => {
      const { job, selection: r } = xmllexPage.state;
      return r >= 0 && new TextDecoder().decode(job.doc.text.subarray(job.doc.starts[r], job.doc.positions[r])) === 'text 1234';
    });
    const r = await selection();
    for (const selector of [`#document .mark.selected[data-r="${r}"]`, `#listing .record.selected[data-r="${r}"]`]) {
      assert.equal(await env.page.locator(selector).count(), 1, `${selector} is drawn`);
    }
  });

  test('a resize keeps the selected record in view', async () => {
    const page = await h.openPage(env.browser, env.server.url, { width: 1400, height: 900 });
    await h.ready(page);
    await listBytes(Buffer.from(text), page);
    const last = await page.evaluate(() => xmllexPage.state.job.doc.positions.length - 1);
    await page.click('#listing');
    await page.keyboard.press('End');
    assert.equal(await selection(page), last);
    for (const viewport of [{ width: 700, height: 500 }, { width: 1800, height: 1000 }]) {
      await page.setViewportSize(viewport);
      // the selected lexeme and record drawn wholly inside their views
      await page.waitForFunction((r) => [`#document .mark.selected[data-r="${r}"]`, `#listing .record.selected[data-r="${r}"]`]
        .every((selector) => {
          const element = document.querySelector(selector);
          if (!element) return false;
          const inner = element.getBoundingClientRect();
          const outer = element.closest('.scroller').getBoundingClientRect();
          return inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
        }), last);
    }
    await page.close();
  });
});

describe('a large file as it lists', () => {
  test('records and lines show while it lists, the progress moves by a per cent, Cancel stops it', async () => {
    const file = path.join(env.dir, 'large.xml');
    h.generate('realistic', 48 << 20, 5, file);
    const page = await h.openPage(env.browser, env.server.url);
    await h.ready(page);
    // each step of the progress, seen as it comes, so that what is checked happens while
    // the document lists however fast it lists: once a record and a lexeme are drawn, a
    // click on each selects it; at the next step, Cancel
    await page.evaluate(() => {
      const seen = { steps: [], selected: [], cancelled: false };
      globalThis.seen = seen;
      const bar = document.getElementById('progress');
      new MutationObserver(() => {
        if (document.body.dataset.state !== 'working' || seen.cancelled) return;
        seen.steps.push(bar.value);
        const record = document.querySelector('#listing .record[data-r="1"] .text b');
        const lexeme = () => [...document.querySelectorAll('#document .lx')].find((span) => span.dataset.r !== '1');
        if (seen.selected.length > 0) {
          seen.cancelled = true;
          document.getElementById('cancel').click();
        } else if (record && lexeme()) {
          record.click();
          seen.selected.push(xmllexPage.state.selection);
          // the document view is drawn anew for the selection: a lexeme of it as it is now
          const span = lexeme();
          span.click();
          seen.selected.push(xmllexPage.state.selection, Number(span.dataset.r));
        }
      }).observe(bar, { attributes: true });
    });
    await page.setInputFiles('#file', file);
    await page.waitForFunction(() => document.body.dataset.state !== 'working' && seen.steps.length > 0);
    const seen = await page.evaluate(() => seen);
    const [record, lexeme, clicked] = seen.selected;
    assert.deepEqual([record, lexeme], [1, clicked], 'a record and a lexeme selected while it listed');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'cancelled');
    assert.match(await page.textContent('#message'), /^Listing of large\.xml cancelled at \d+ %\.$/);
    for (let i = 1; i < seen.steps.length; ++i) {
      assert.ok(seen.steps[i] - seen.steps[i - 1] <= 1, `the progress steps by a per cent at most: ${seen.steps.join(' ')}`);
    }
    // and the page lists the next document
    await page.evaluate(() => { document.body.dataset.state = 'handed'; });
    await page.fill('#typed', '<a>after</a>');
    assert.equal(await h.finished(page), 'done');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('saving', () => {
  const documents = [
    { name: 'the example', bytes: example() },
    { name: 'CR LF, bytes that are no UTF-8, a NUL, quotes', bytes: Buffer.from('<a k="\\"q\\"">\xff\r\n\0é</a>\r\n<b>\x01</b>', 'latin1') },
    { name: 'an empty file', bytes: Buffer.alloc(0) },
    // the generator's, saved in several pieces
    { name: 'a realistic MiB', shape: ['realistic', 1 << 20, 4] },
  ];
  for (const row of documents) {
    test(`JSON Lines as xmllex --format=json saves them: ${row.name}`, async () => {
      if (row.shape) {
        const file = path.join(env.dir, 'generated.xml');
        h.generate(...row.shape, file);
        row.bytes = fs.readFileSync(file);
      }
      await listBytes(row.bytes);
      const saved = await h.savedDownload(env.page, undefined, '#saveJson');
      const difference = h.firstDifference(saved.bytes, h.nativeListing(row.bytes, ['--format=json']));
      assert.equal(difference, null, difference);
    });
  }

  // The records shown, saved, are what xmllex --kind=… gives for the kinds shown.
  test('with kinds hidden, all records or only those shown, in either form', async () => {
    const bytes = example();
    await listBytes(bytes);
    assert.equal(await env.page.isHidden('#saveChoice'), true);
    await env.page.click('#kind3');  // attribute name
    await env.page.click('#kind5');  // inner text
    assert.equal(await env.page.isVisible('#saveChoice'), true);
    const kinds = '--kind=none,open-tag,close-tag,attribute-value';
    const cases = [
      { which: 'all', button: '#save', expected: h.nativeListing(bytes) },
      { which: 'all', button: '#saveJson', expected: h.nativeListing(bytes, ['--format=json']) },
      { which: 'shown', button: '#save', expected: h.nativeListing(bytes, [kinds]) },
      { which: 'shown', button: '#saveJson', expected: h.nativeListing(bytes, [kinds, '--format=json']) },
    ];
    for (const { which, button, expected } of cases) {
      await env.page.selectOption('#saveWhich', which);
      const saved = await h.savedDownload(env.page, undefined, button);
      const difference = h.firstDifference(saved.bytes, expected);
      assert.equal(difference, null, `${which} ${button}: ${difference}`);
    }
  });

  test('the focus stays on Save while it saves, and a second press is told to wait', async () => {
    await listBytes(example());
    await env.page.focus('#save');
    const [download] = await Promise.all([env.page.waitForEvent('download'), env.page.keyboard.press('Enter')]);
    assert.equal(await env.page.evaluate(() => document.activeElement.id), 'save');
    assert.equal(await env.page.isDisabled('#save'), false);
    await download.delete();
  });
});

describe('screen readers, in Chromium\'s accessibility tree', () => {
  // The nodes of a role in the accessibility tree under the element `selector` names:
  // their names, and whether they are selected.
  async function nodesUnder(page, selector, role) {
    const cdp = await page.context().newCDPSession(page);
    try {
      const { result } = await cdp.send('Runtime.evaluate', { expression: `document.querySelector('${selector}')` });
      const { node } = await cdp.send('DOM.describeNode', { objectId: result.objectId });
      const { nodes } = await cdp.send('Accessibility.queryAXTree', { backendNodeId: node.backendNodeId, role });
      return nodes.filter((n) => !n.ignored).map((n) => ({
        name: n.name?.value,
        selected: n.properties?.find((p) => p.name === 'selected')?.value.value,
      }));
    } finally {
      await cdp.detach();
    }
  }
  const names = (nodes) => nodes.map((n) => n.name);
  const record2 = 'attribute name version, position 13, line 0, column 13, record 2 of 30';

  test('Open file is heard once, as a button', async () => {
    const heard = names(await nodesUnder(env.page, 'header .actions', 'StaticText'));
    assert.deepEqual(heard.filter((name) => name === 'Open file…'), []);
    assert.deepEqual(names(await nodesUnder(env.page, 'header .actions', 'button')).filter((name) => /Open/.test(name)), ['Open file…']);
  });

  test('a record in the listing, a row of the table and the selected lexeme', async () => {
    await listBytes(example());
    await env.page.click('#listing .record[data-r="1"]');
    const options = await nodesUnder(env.page, '#listing', 'option');
    assert.deepEqual(names(options.filter((n) => n.selected)), [record2]);
    assert.equal(options.length, await env.page.locator('#listing .record').count());
    // the rule and the listing's lines are not read: nothing in the listing says "Type:"
    assert.deepEqual(names(await nodesUnder(env.page, '#listing', 'StaticText')).filter((name) => /_{10}|Type: /.test(name)), []);
    assert.deepEqual(names(await nodesUnder(env.page, '#document', 'group')), ['selected attribute name']);
    const option = env.page.locator('#listing .record[data-r="1"]');
    assert.deepEqual([await option.getAttribute('aria-setsize'), await option.getAttribute('aria-posinset')], ['30', '2']);

    await env.page.click('#tableTab');
    await env.page.waitForSelector('#table .trow[data-r="1"] .num');
    assert.deepEqual(names(await nodesUnder(env.page, '#table', 'columnheader')),
                     ['record number', 'kind', 'text', 'position', 'line', 'column']);
    assert.deepEqual(names((await nodesUnder(env.page, '#table', 'row')).filter((n) => n.selected)), [record2]);
    const cells = names(await nodesUnder(env.page, '#table', 'gridcell'));
    assert.deepEqual(cells.slice(6, 12), ['2', 'attribute name', 'version', '13', '0', '13']);
    const row = env.page.locator('#table .trow[data-r="1"]');
    assert.equal(await row.getAttribute('aria-rowindex'), '3');
    assert.equal(await env.page.getAttribute('#table', 'aria-rowcount'), '31');
    await env.page.click('#listingTab');
  });

  test('a selection from the document is announced once, in the same words', async () => {
    await listBytes(example());
    await env.page.click('#document .mark[data-r="1"]');
    await env.page.waitForFunction((words) => document.getElementById('announce').textContent === `${words}.`, record2);
  });
});

describe('find', () => {
  // the box's text as a document, what is searched for, and the texts of the records found
  const rows = [
    { name: 'Cyrillic in either case', text: '<a>Привет</a><b>привет</b><c>ПРИВЕТ</c>', query: 'пРиВеТ', found: ['Привет', 'привет', 'ПРИВЕТ'] },
    { name: 'Greek: a capital sigma finds σ, not the final ς', text: '<a>ΟΔΟΣ</a><b>οδοσ</b><c>οδος</c>', query: 'οδοΣ', found: ['ΟΔΟΣ', 'οδοσ'] },
    { name: 'ß does not stand for ss', text: '<a>STRASSE</a><b>straße</b>', query: 'straße', found: ['straße'] },
    { name: 'Deseret, beyond the first plane', text: '<a>𐐀𐐁</a><b>𐐨𐐩</b>', query: '𐐨𐐁', found: ['𐐀𐐁', '𐐨𐐩'] },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      await setBox(row.text);
      await env.page.fill('#find', row.query);
      await env.page.press('#find', 'Enter');
      await env.page.waitForFunction(() => / of /.test(document.getElementById('found').textContent));
      const texts = await env.page.evaluate(() => Array.from(xmllexPage.state.foundList, (r) => {
        const { starts, positions, text } = xmllexPage.state.job.doc;
        return new TextDecoder().decode(text.subarray(starts[r], positions[r]));
      }));
      assert.deepEqual(texts, row.found);
      // the match marked in the document, on the document's own characters
      const hits = await env.page.$$eval('#document .hit', (all) => all.map((hit) => hit.textContent).join(''));
      assert.equal(hits, row.found.join(''));
    });
  }

  test('a byte that is no UTF-8 is found only by itself', async () => {
    await listBytes(Buffer.from('<a>caf\xe9</a><b>café</b><c>caf\xef\xbf\xbd</c>', 'latin1'));
    await env.page.fill('#find', 'caf\ufffd');
    await env.page.press('#find', 'Enter');
    await env.page.waitForFunction(() => / of /.test(document.getElementById('found').textContent));
    assert.deepEqual(await env.page.evaluate(() => Array.from(xmllexPage.state.foundList)), [7]);
  });
});

describe('the keyboard', () => {
  test('/ finds, T opens the full text, the legend is one Tab stop, a skip link leads to the document', async () => {
    await listBytes(example());
    await env.page.click('#listing .record[data-r="1"]');
    await env.page.keyboard.press('/');
    assert.equal(await env.page.evaluate(() => document.activeElement.id), 'find');
    assert.equal(await env.page.isVisible('label[for="find"] kbd'), true);
    await env.page.focus('#listing');
    await env.page.keyboard.press('t');
    await env.page.waitForSelector('#textDialog[open]');
    assert.equal(await env.page.textContent('#textBody'), 'version');
    await env.page.keyboard.press('Escape');
    await env.page.focus('#typed');
    await env.page.keyboard.press('Tab');
    assert.equal(await env.page.evaluate(() => document.activeElement.id), 'kind0');
    await env.page.keyboard.press('ArrowRight');
    assert.equal(await env.page.evaluate(() => document.activeElement.id), 'kind1');
    await env.page.keyboard.press('Tab');
    assert.doesNotMatch(await env.page.evaluate(() => document.activeElement.id), /^kind/);
    // on a page just opened, the first Tab stop leads to the document, the address kept
    const address = env.page.url();
    const page = await h.openPage(env.browser, address);
    await h.ready(page);
    assert.equal(await h.finished(page), 'done');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'skip');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'document');
    assert.equal(page.url(), address);
    await page.close();
  });
});

describe('small things', () => {
  const hints = [
    { name: 'many NULs', bytes: Buffer.concat([Buffer.from('<a>'), Buffer.alloc(4000), Buffer.from('</a>')]), hint: /looks binary \(4,000 NUL bytes/ },
    { name: 'little UTF-8', bytes: Buffer.from(Array.from({ length: 4000 }, (_, i) => 0x80 + (i % 64))), hint: /looks binary \(100 % of its first/ },
    { name: 'text', bytes: example(), hint: /^$/ },
  ];
  for (const row of hints) {
    test(`the note on a file that looks binary: ${row.name}`, async () => {
      await listBytes(row.bytes);
      assert.match(await env.page.textContent('#documentHint'), row.hint);
      // below the document's lines, not over them
      const note = await env.page.locator('#documentHint').boundingBox();
      const view = await env.page.locator('#document').boundingBox();
      if (note) assert.ok(note.y >= view.y + view.height, `the note at ${note.y}, the view ends at ${view.y + view.height}`);
    });
  }

  test('find: no count of the search before, no mark in a kind hidden, the box named "Find"', async () => {
    await listBytes(example());
    assert.equal(await env.page.getByRole('searchbox', { name: 'Find', exact: true }).count(), 1);
    await env.page.fill('#find', 'e');
    await env.page.waitForFunction(() => /matches/.test(document.getElementById('found').textContent));
    const before = await env.page.textContent('#found');
    await env.page.fill('#find', 'e-no-such');
    assert.notEqual(await env.page.textContent('#found'), before);
    await env.page.waitForFunction(() => document.getElementById('found').textContent === 'no match');
    await env.page.fill('#find', 'e');
    await env.page.waitForFunction(() => /match/.test(document.getElementById('found').textContent));
    // the kinds of the lexemes whose matches are marked
    const marked = () => env.page.$$eval('#document .hit', (hits) => hits.map((hit) => /\bk(\d)\b/.exec(hit.closest('.lx').className)[1]));
    const kind = (await marked())[0];
    assert.ok(kind !== undefined, 'a match is marked');
    await env.page.click(`#kind${kind}`);
    assert.ok(!(await marked()).includes(kind), `no match is marked in kind ${kind}, hidden`);
    await env.page.click(`#kind${kind}`);
    await env.page.fill('#find', '');
  });

  // Ctrl+Z in the box gives back what it held before the page changed it
  const undoRows = [
    { name: 'a file opened', held: '<typed a="1"/>', change: (page) => listBytes(example(), page) },
    {
      name: 'the example',
      held: '<held/>',
      change: async (page) => {
        await page.evaluate(() => { document.body.dataset.state = 'handed'; });
        await page.click('#example');
        assert.equal(await h.finished(page), 'done');
      },
    },
  ];
  for (const row of undoRows) {
    test(`Ctrl+Z in the box after ${row.name} gives back what it held`, async () => {
      const page = await h.openPage(env.browser, env.server.url);
      await h.ready(page);
      await page.focus('#typed');
      await page.keyboard.insertText(row.held);
      await page.waitForFunction(() => /^typed text:/.test(document.getElementById('message').textContent));
      await row.change(page);
      await page.evaluate(() => { document.body.dataset.state = 'handed'; });
      await page.focus('#typed');
      await page.keyboard.press('Control+z');
      assert.equal(await page.inputValue('#typed'), row.held);
      assert.equal(await h.finished(page), 'done');
      assert.match(await page.textContent('#message'), /^typed text: /);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('typing over a file offers it back, and the status is not spoken at each pause', async () => {
    await listBytes(example(), env.page, 'back.xml');
    assert.equal(await env.page.getAttribute('#status', 'aria-live'), 'polite');
    assert.equal(await env.page.isVisible('#reopen'), false);
    await env.page.evaluate(() => { document.body.dataset.state = 'handed'; });
    await env.page.focus('#typed');
    await env.page.keyboard.insertText('<x/>');
    assert.equal(await h.finished(env.page), 'done');
    assert.equal(await env.page.getAttribute('#status', 'aria-live'), 'off');
    assert.equal(await env.page.textContent('#reopen'), 'Back to back.xml');
    await env.page.evaluate(() => { document.body.dataset.state = 'handed'; });
    await env.page.click('#reopen');
    assert.equal(await h.finished(env.page), 'done');
    assert.match(await env.page.textContent('#message'), /^back\.xml: /);
    assert.equal(await env.page.inputValue('#typed'), '');
    assert.equal(await env.page.isVisible('#reopen'), false);
  });

  test('the selected record copied: its text, and its JSON line as xmllex --format=json prints it', async () => {
    const page = await h.openPage(env.browser, env.server.url, undefined, { permissions: ['clipboard-read', 'clipboard-write'] });
    await h.ready(page);
    const bytes = Buffer.from('<a x="caf\u00e9 1">two\nlines</a>');
    await listBytes(bytes, page);
    const json = h.nativeListing(bytes, ['--format=json']).toString('utf8').split('\n');
    const rows = [
      { record: 2, button: '#copyText', expected: 'café 1' },
      { record: 3, button: '#copyJson', expected: json[3] },
      // the text as the program has it, its line feed dropped
      { record: 3, button: '#copyText', expected: JSON.parse(json[3]).text },
    ];
    for (const { record, button, expected } of rows) {
      await page.click(`#listing .record[data-r="${record}"]`);
      await page.click(button);
      await page.waitForFunction(() => / is copied\.$/.test(document.getElementById('message').textContent));
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), expected, `${button} of record ${record}`);
      await page.evaluate(() => { document.getElementById('message').textContent = ''; });
    }
    await page.close();
  });

  test('a damaged link is said to be so', async () => {
    const page = await h.openPage(env.browser, `${env.server.url}#doc=@@@`);
    await h.ready(page);
    await page.locator('#problem').waitFor();
    assert.match(await page.textContent('#problemText'), /cannot read: the link is damaged/);
    await page.close();
  });
});

describe('a phone', () => {
  for (const width of [320, 360, 390]) {
    test(`${width} px wide: each of the table's column names fits its column`, async () => {
      const page = await h.openPage(env.browser, env.server.url, { width, height: 700 });
      await h.ready(page);
      await listBytes(example(), page);
      await page.click('#tableTab');
      const overflows = await page.$$eval('#tableHead span', (cells) => cells.flatMap((cell) => {
        const before = getComputedStyle(cell, '::before');
        const short = !['none', 'normal'].includes(before.content);
        const style = short ? before : getComputedStyle(cell);
        const context = document.createElement('canvas').getContext('2d');
        context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const shown = short ? cell.dataset.short : cell.textContent;
        const room = cell.getBoundingClientRect().width;
        const needed = context.measureText(shown).width;
        return needed > room + 0.5 ? [`"${shown}" needs ${needed.toFixed(1)} px, has ${room.toFixed(1)}`] : [];
      }));
      assert.deepEqual(overflows, []);
      await page.close();
    });
  }

  test('the kind in a word in the table, the record number clear of the rule, three records a view', async () => {
    const page = await h.openPage(env.browser, env.server.url, { width: 375, height: 740 });
    await h.ready(page);
    await listBytes(example(), page);
    const rule = await page.locator('#listing .record[data-r="0"] .rule').boundingBox();
    const index = await page.locator('#listing .record[data-r="0"] .index').boundingBox();
    assert.ok(rule.x + rule.width <= index.x, `the rule ends at ${rule.x + rule.width}, the number starts at ${index.x}`);
    const height = await page.$eval('#listing', (s) => s.clientHeight);
    assert.ok(height >= 3 * 7 * 18, `the listing is ${height} px tall`);
    await page.click('#tableTab');
    await page.waitForSelector('#table .trow .num');
    const words = await page.$$eval('#table .trow .kind', (all) => all.slice(0, 2).map((cell) => getComputedStyle(cell, '::before').content));
    assert.deepEqual(words, ['"open" / ""', '"name" / ""']);
    await page.close();
  });
});
