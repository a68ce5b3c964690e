// What measure.mjs times of a user's actions on the page: see measure.mjs.
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Starts counting on the page: the long tasks (each start and length) and the moves of the
// progress bar, from now on.
async function watch(page) {
  await page.evaluate(() => {
    globalThis.watched = { t0: performance.now(), long: [], progress: [] };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) watched.long.push(entry.duration);
    }).observe({ entryTypes: ['longtask'] });
    new MutationObserver(() => {
      watched.progress.push([performance.now(), document.getElementById('progress').value]);
    }).observe(document.getElementById('progress'), { attributes: true });
  });
}
// The longest task since the last call (0 when none took 50 ms), after the page has had
// `settle` ms to finish what the action started.
async function longest(page, settle = 300) {
  await page.waitForTimeout(settle);
  return page.evaluate(() => {
    const most = Math.max(0, ...watched.long);
    watched.long = [];
    return Math.round(most);
  });
}
const since = (page) => page.evaluate(() => Math.round(performance.now() - watched.t0));
const restart = (page) => page.evaluate(() => { watched.t0 = performance.now(); });

async function load(page, file) {
  await page.evaluate(() => { document.body.dataset.state = 'handed'; });
  await restart(page);
  await page.setInputFiles('#file', file);
}

// One round of actions on the page at `url`: what it measured, by name.
async function round(browser, url, files) {
  const page = await h.openPage(browser, url);
  await h.ready(page);
  await watch(page);
  const out = {};

  await load(page, files.large);
  await page.waitForFunction(() => document.querySelector('#listing .record .text b'), null, { polling: 'raf', timeout: 600000 });
  out['first record, ms'] = await since(page);
  await h.finished(page, 600000);
  out['listed, ms'] = await since(page);
  out['longest task listing, ms'] = await longest(page);
  const progress = await page.evaluate(() => watched.progress);
  let wait = 0;
  let step = 0;
  for (let i = 1; i < progress.length; ++i) {
    wait = Math.max(wait, progress[i][0] - progress[i - 1][0]);
    step = Math.max(step, progress[i][1] - progress[i - 1][1]);
  }
  out['longest wait of the progress, ms'] = Math.round(wait);
  out['largest step of the progress, %'] = step;

  // a record's selection, by a click
  await page.click('#listing .record[data-r="3"]');
  out['longest task selecting, ms'] = await longest(page);
  // a find with millions of matches, and a step through them
  await page.fill('#find', 'e');
  await page.press('#find', 'Enter');
  await page.waitForFunction(() => / of /.test(document.getElementById('found').textContent), null, { timeout: 600000 });
  out['longest task finding, ms'] = await longest(page);
  await restart(page);
  for (let i = 0; i < 5; ++i) await page.keyboard.press('F3');
  out['longest task of a find step, ms'] = await longest(page);
  await page.fill('#find', '');
  // resizing
  await page.setViewportSize({ width: 900, height: 700 });
  out['longest task resizing, ms'] = await longest(page, 500);
  await page.setViewportSize({ width: 1400, height: 900 });
  await longest(page, 500);
  // saving, and the focus after it
  if (await page.$('#save')) {
    await page.focus('#save');
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 600000 }), page.keyboard.press('Enter')]);
    out['focus while saving'] = await page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    await download.path();
    await download.delete();
    out['longest task saving, ms'] = await longest(page);
  }

  // a Cancel, where the page has one
  await load(page, files.large);
  await page.waitForFunction(() => Number(document.getElementById('progress').value) >= 20, null, { polling: 'raf', timeout: 600000 });
  if (await page.isVisible('#cancel')) {
    await restart(page);
    await page.evaluate(() => document.getElementById('cancel').click());
    await page.waitForFunction(() => document.body.dataset.state === 'cancelled');
    out['Cancel, ms'] = await since(page);
  }
  await longest(page, 0);

  // the full text of a record of 2 M characters
  await load(page, files.long);
  await h.finished(page, 600000);
  await page.click('#listing .record[data-r="1"]');
  await longest(page);
  await page.click('#fullText');
  await page.waitForSelector('#textDialog[open]');
  out['longest task of a 2 M-character full text, ms'] = await longest(page, 2000);
  await page.keyboard.press('Escape');

  // typing in a box of 1 MB
  await page.evaluate((text) => {
    const box = document.getElementById('typed');
    box.value = text;
    box.dispatchEvent(new Event('input'));
  }, files.typed);
  await h.finished(page, 600000);
  await longest(page);
  await page.focus('#typed');
  await page.keyboard.press('Control+End');
  await page.evaluate(() => { document.body.dataset.state = 'handed'; });
  await page.keyboard.type('<z/>');
  await h.finished(page, 600000);
  out['longest task re-listing typed text, ms'] = await longest(page, 1000);
  await page.close();
  return out;
}

export async function measureActions([pageDir, otherDir, rounds = '3']) {
  const dir = h.tempDir();
  const files = { large: path.join(dir, 'large.xml'), long: path.join(dir, 'long.xml') };
  h.generate('realistic', 64 << 20, 1, files.large);
  fs.writeFileSync(files.long, `<a>${'x'.repeat(2 << 20)}</a>`);
  files.typed = Array.from({ length: 30000 }, (_, i) => `<item n="${i}">text ${i}</item>`).join('\n');
  const dirs = otherDir ? [pageDir, otherDir] : [pageDir];
  const servers = await Promise.all(dirs.map((d) => h.serve(d)));
  const browser = await h.launch();
  const results = dirs.map(() => []);
  try {
    for (let r = 0; r < Number(rounds); ++r) {
      // the pages in turns, the order alternating
      const order = r % 2 === 0 ? dirs.map((_, k) => k) : dirs.map((_, k) => k).reverse();
      for (const k of order) results[k].push(await round(browser, servers[k].url, files));
    }
  } finally {
    await browser.close();
    await Promise.all(servers.map((s) => s.close()));
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const names = [...new Set(results.flatMap((runs) => runs.flatMap((run) => Object.keys(run))))];
  console.log(`medians of ${rounds} rounds\t${dirs.join('\t')}`);
  for (const name of names) {
    const cells = results.map((runs) => {
      const values = runs.map((run) => run[name]).filter((v) => v !== undefined);
      if (values.length === 0) return '—';
      return typeof values[0] === 'number' ? String(median(values)) : values[0];
    });
    console.log(`${name}\t${cells.join('\t')}`);
  }
}
