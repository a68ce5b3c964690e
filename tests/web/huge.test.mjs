// The slow part of the page's tests: a realistic document of 5 GiB, past what 32 bits
// count, made once for the run and removed after, shown in parts with the program's
// numbers; and the JSON Lines of a 64 MiB one saved in parts, byte for byte the program's.
// The times and the memory are reported, never asserted.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv();
before(env.setUp);
after(env.tearDown);

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const said = (n) => n.toLocaleString('en-US');
const waitForSelected = (page, n) => page.waitForFunction((i) => document.querySelector('#listing .record.selected .index')
  ?.textContent === `#${i.toLocaleString('en-US')}`, n, { polling: 50, timeout: 600000 });

// The records the program lists first and last, as their listing's lines.
function programEnds(file) {
  const shell = (command) => execFileSync('sh', ['-c', command], { maxBuffer: 1 << 20 }).toString('latin1');
  const program = JSON.stringify(process.env.XMLLEX_PROGRAM);
  return {
    first: shell(`${program} --jobs=0 '${file}' | head -n 7`).split('\n').slice(1, 6),
    last: shell(`${program} --jobs=0 '${file}' | tail -n 7`).split('\n').slice(1, 6),
    count: Number(/(\d+)\ttotal/.exec(shell(`${program} --count --jobs=0 '${file}'`))[1]),
  };
}

test('a 5 GiB realistic document: its first and last records, its last line, a word near its end', async (t) => {
  const file = path.join(env.dir, 'huge.xml');
  h.generate('realistic', 5 * 2 ** 30, 4, file);
  // a word found nowhere else, near the end
  fs.appendFileSync(file, '<note>quetzalcoatl</note>\n<end/>\n');
  const { size } = fs.statSync(file);
  assert.ok(size > 2 ** 32);
  const ends = programEnds(file);

  const page = await h.openPage(env.browser, env.server.url);
  await h.ready(page);
  const started = Date.now();
  await page.setInputFiles('#file', file);
  await page.waitForFunction(() => document.querySelector('#listing .record .text b'), null, { polling: 20, timeout: 600000 });
  const first = Date.now() - started;
  const firstShown = await page.textContent('#listing .record');
  for (const line of ends.first) assert.ok(firstShown.includes(line.trim()), `${line} in ${firstShown}`);
  await page.waitForFunction(() => xmllexPage.state.large.index.done, null, { polling: 50, timeout: 1800000 });
  const indexed = Date.now() - started;
  assert.equal(await page.evaluate(() => xmllexPage.state.large.index.records), ends.count);

  // the last record, with the program's numbers past 2^32
  await page.fill('#goto', String(ends.count));
  await page.click('#gotoButton');
  await waitForSelected(page, ends.count);
  const lastShown = await page.textContent('#listing .record.selected');
  for (const line of ends.last) assert.ok(lastShown.includes(line.trim()), `${line} in ${lastShown}`);

  // its last line, and the word near the end
  const lastLine = Number(ends.last.find((line) => line.startsWith('Line number: ')).slice(13));
  await page.selectOption('#gotoWhat', 'line');
  await page.fill('#goto', String(lastLine));
  await page.click('#gotoButton');
  await page.waitForFunction((line) => document.querySelector('#listing .record.selected')?.textContent
    .includes(`Line number: ${line}`), lastLine, { polling: 50, timeout: 600000 });
  await page.fill('#find', 'quetzalcoatl');
  await page.press('#find', 'Enter');
  await page.waitForFunction(() => / of 1$/.test(document.getElementById('found').textContent), null, { polling: 50 });
  assert.match(await page.textContent('#listing .record.selected'), /Text: quetzalcoatl/);
  assert.deepEqual(page.errors, []);
  t.diagnostic(`${said(size)} bytes, ${said(ends.count)} records: the first on screen after ${first} ms, `
    + `indexed in ${indexed} ms`);
  await page.close();
  fs.rmSync(file);
});

test('the JSON Lines of a 64 MiB document saved in parts are the program\'s', async () => {
  const file = path.join(env.dir, 'parts.xml');
  h.generate('realistic', 64 << 20, 5, file);
  // in parts at the page's own sizes, as a document past 128 MiB is shown
  const page = await h.openPage(env.browser, `${env.server.url}?whole=1`);
  await h.ready(page);
  assert.equal(await h.listFile(page, file, 600000), 'done', await page.textContent('#message'));
  assert.match(await page.textContent('#partNote'), /^Part 1 of \d+: /);
  const { bytes } = await h.savedDownload(page, 600000, '#saveJson');
  const native = h.nativeListing(fs.readFileSync(file), ['--format=json']);
  assert.equal(bytes.length, native.length);
  assert.equal(sha256(bytes), sha256(native));
  assert.deepEqual(page.errors, []);
  await page.close();
});
