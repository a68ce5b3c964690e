// A realistic document of 64 MiB: the page answers input while the worker lists it, and
// its listing of some 600 MB, more than the browser always lets a page hold in a blob, is
// saved whole and is the program's. The times are reported, never asserted.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv();
before(env.setUp);
after(env.tearDown);

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;

test('a 64 MiB realistic document, with the page answering input meanwhile', async (t) => {
  const file = path.join(env.dir, 'large.xml');
  h.generate('realistic', 64 << 20, 1, file);
  const page = await h.openPage(env.browser, env.server.url);

  await page.evaluate(() => { document.body.dataset.state = 'handed'; });
  const started = Date.now();
  await page.setInputFiles('#file', file);

  // while the worker lists it, a legend button is pressed again and again; each press
  // must change the button, and one at least must do so before the listing is done
  const legend = page.locator('#legend button').nth(3);
  const answers = [];
  let pressedWhileWorking = 0;
  const messages = new Set();
  for (;;) {
    const state = await page.evaluate(() => document.body.dataset.state);
    if (state !== 'working' && state !== 'handed') break;
    const shown = await page.evaluate(() => ({
      message: document.getElementById('message').textContent,
      bar: document.getElementById('progress').value,
      working: document.body.dataset.state === 'working',
    }));
    messages.add(shown.message.replace(/\d+ %/, 'N %'));
    // the bar and the figure beside it show the same share
    const figure = /(\d+) %$/.exec(shown.message);
    if (shown.working && figure) assert.equal(Number(figure[1]), shown.bar, shown.message);
    const before = await legend.getAttribute('aria-pressed');
    const pressed = Date.now();
    await legend.click();
    const after = await legend.getAttribute('aria-pressed');
    answers.push(Date.now() - pressed);
    assert.notEqual(after, before);
    if (await page.evaluate(() => document.body.dataset.state === 'working')) ++pressedWhileWorking;
  }
  assert.equal(await h.finished(page, 600000), 'done', await page.textContent('#message'));
  const listed = Date.now() - started;
  assert.ok(pressedWhileWorking > 0, 'the page answered input while it worked');

  const saving = Date.now();
  const { bytes: listing, url } = await h.savedDownload(page, 600000);
  const saved = Date.now() - saving;
  // streamed by the page's service worker, not held whole in a blob
  assert.match(url, /\/save\/[\w-]+$/);
  const native = h.nativeListing(fs.readFileSync(file));
  assert.equal(listing.length, native.length);
  assert.equal(sha256(listing), sha256(native));
  assert.deepEqual(page.errors, []);

  t.diagnostic(`listed in ${(listed / 1000).toFixed(2)} s, saved in ${(saved / 1000).toFixed(2)} s; `
    + `${answers.length} presses answered while working, median ${median(answers)} ms, `
    + `longest ${Math.max(...answers)} ms`);
  t.diagnostic(`phases seen: ${[...messages].join(' | ')}`);
  const memory = await page.evaluate(() => xmllexPage.state.job.doc.memory);
  t.diagnostic(`the lexer module holds ${(memory / 2 ** 20).toFixed(1)} MiB`);
  await page.close();
});

// Without a service worker to stream it, the page gathers the listing's pieces into one
// blob: a document of a few pieces comes out whole, in order.
test('a 20 MiB document saved without a service worker', async () => {
  const file = path.join(env.dir, 'blob.xml');
  h.generate('realistic', 20 << 20, 2, file);
  const page = await h.openPage(env.browser, env.server.url, undefined, { serviceWorkers: 'block' });
  assert.equal(await h.listFile(page, file, 600000), 'done', await page.textContent('#message'));
  const { bytes: listing, url } = await h.savedDownload(page, 600000);
  assert.match(url, /^blob:/);
  const native = h.nativeListing(fs.readFileSync(file));
  assert.equal(listing.length, native.length);
  assert.equal(sha256(listing), sha256(native));
  assert.deepEqual(page.errors, []);
  await page.close();
});
