// A document larger than the lexer module can hold shows in parts, a few MiB at a time,
// and its saves are still the program's; the page lists the next document as usual. The
// module served here is the page's own, built to grow to 64 MiB only.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv({
  replaced: () => {
    const small = h.smallModuleDir();
    return {
      'lexer.js': path.join(small, 'lexer.js'),
      'lexer.wasm': path.join(small, 'lexer.wasm'),
    };
  },
});
before(env.setUp);
after(env.tearDown);

const rows = [
  { name: 'its text alone would not fit', shape: 'realistic', size: 32 << 20 },
  // four bytes a record, which the text itself leaves room for: the module runs out of
  // memory listing it whole
  { name: 'its records use up the memory', shape: 'dense', size: 16 << 20 },
];

for (const row of rows) {
  test(`a document too large for the module: ${row.name}`, async () => {
    const page = await h.openPage(env.browser, env.server.url);
    const file = path.join(env.dir, `${row.size}.xml`);
    h.generate(row.shape, row.size, 1, file);
    assert.equal(await h.listFile(page, file, 600000), 'done', await page.textContent('#message'));
    assert.equal(await page.isVisible('#problem'), false);
    assert.match(await page.textContent('#partNote'), /^Part 1 of \d+: records 1 to/);
    const difference = h.firstDifference(await h.savedListing(page, 600000), h.nativeListing(fs.readFileSync(file)));
    assert.equal(difference, null, difference);

    const small = Buffer.from('<a x="1">text</a>\n');
    const next = path.join(env.dir, 'next.xml');
    fs.writeFileSync(next, small);
    assert.equal(await h.listFile(page, next), 'done');
    assert.equal(await page.isVisible('#parts'), false);
    assert.equal(h.firstDifference(await h.savedListing(page), h.nativeListing(small)), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
