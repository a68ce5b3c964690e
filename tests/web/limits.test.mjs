// A document larger than the lexer module can hold gets a clear message, and the page
// lists the next document as usual. The module served here is the page's own, built to
// grow to 64 MiB only.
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
  { name: 'its text alone would not fit', shape: 'realistic', size: 32 << 20, says: /too large for the page: its text and records would not fit/ },
  // four bytes a record, which the text itself leaves room for
  { name: 'its records use up the memory', shape: 'dense', size: 16 << 20, says: /too large for the page: the lexer ran out of memory/ },
];

for (const row of rows) {
  test(`a document too large for the module: ${row.name}`, async () => {
    const page = await h.openPage(env.browser, env.server.url);
    const file = path.join(env.dir, `${row.size}.xml`);
    h.generate(row.shape, row.size, 1, file);
    assert.equal(await h.listFile(page, file), 'failed');
    const message = await page.textContent('#problemText');
    assert.match(message, row.says);
    assert.match(message, /it can have 64 MiB at most|the 64 MiB of memory/);
    // what to do about it, in the same place
    assert.match(await page.textContent('#problemHelp'), /xmllex program/);
    assert.ok(await page.isVisible('#problem[role="alert"]'));
    assert.match(await page.textContent('#documentHint'), /the message above says why/);
    assert.equal(await page.isDisabled('#save'), true);

    const small = Buffer.from('<a x="1">text</a>\n');
    const next = path.join(env.dir, 'next.xml');
    fs.writeFileSync(next, small);
    assert.equal(await h.listFile(page, next), 'done');
    assert.equal(await page.isVisible('#problem'), false);
    assert.equal(h.firstDifference(await h.savedListing(page), h.nativeListing(small)), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
