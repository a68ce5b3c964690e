// What measure.mjs times of a large document shown in parts: see measure.mjs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The processes below `pid`, with their command lines.
function descendants(pid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  const found = [];
  const walk = (at) => {
    for (const child of children.get(at) || []) {
      found.push(child);
      walk(child);
    }
  };
  walk(pid);
  return found;
}

// The resident memory, in bytes, of this run's renderer processes, where the page and its
// workers run.
function rendererMemory() {
  let bytes = 0;
  for (const pid of descendants(process.pid)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      bytes += Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
    } catch { /* gone meanwhile */ }
  }
  return bytes;
}

function runProgram(file) {
  const started = process.hrtime.bigint();
  execFileSync(process.env.XMLLEX_PROGRAM, ['--count', '--jobs=0', file], { stdio: ['ignore', 'ignore', 'inherit'] });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

// One run of the page on `file`: the first record on screen, the whole index, the most
// memory sampled meanwhile and while the last record is gone to, and the longest task.
async function runPage(browser, url, file, word) {
  // the page's sizes may be set, as the tests set them: XMLLEX_PAGE_QUERY="?workers=4"
  const page = await h.openPage(browser, url + (process.env.XMLLEX_PAGE_QUERY || ''));
  await page.evaluate(() => {
    globalThis.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) globalThis.longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
  });
  await h.ready(page);
  let most = rendererMemory();
  const sampler = setInterval(() => { most = Math.max(most, rendererMemory()); }, 100);
  const started = Date.now();
  await page.setInputFiles('#file', file);
  await page.waitForFunction(() => document.querySelector('#listing .record .text b'), null, { polling: 10, timeout: 600000 });
  const first = Date.now() - started;
  await page.waitForFunction(() => xmllexPage.state.large && xmllexPage.state.large.index.done, null, { polling: 10, timeout: 600000 });
  const indexed = Date.now() - started;
  const records = await page.evaluate(() => xmllexPage.state.large.index.records);
  await page.fill('#goto', String(records));
  await page.click('#gotoButton');
  await page.waitForFunction((n) => document.querySelector('#listing .record.selected .index')?.textContent
    === `#${n.toLocaleString('en-US')}`, records, { polling: 20, timeout: 600000 });
  const last = Date.now() - started - indexed;
  // from the first part, a find that matches only at the end
  let found = NaN;
  if (word) {
    await page.fill('#goto', '1');
    await page.click('#gotoButton');
    await page.waitForFunction(() => {
      const { large, job, selection } = xmllexPage.state;
      return large.part === 0 && job && job.doc && !job.doc.partial && selection === 0;
    }, null, { polling: 20, timeout: 600000 });
    await page.fill('#find', word);
    await page.waitForFunction(() => document.getElementById('found').textContent === 'no match', null, { polling: 10 });
    const finding = Date.now();
    await page.press('#find', 'Enter');
    await page.waitForFunction(() => document.getElementById('found').textContent === '1 of 1', null, { polling: 10, timeout: 600000 });
    found = Date.now() - finding;
  }
  clearInterval(sampler);
  most = Math.max(most, rendererMemory());
  const longest = await page.evaluate(() => Math.max(0, ...globalThis.longTasks));
  const longTasks = await page.evaluate(() => globalThis.longTasks.length);
  await page.close();
  return { first, indexed, last, found, most, longest, longTasks, records };
}

// node measure.mjs index PAGE_DIR SIZE [ROUNDS] [FILE]: a realistic document of SIZE bytes
// (or FILE), the page's index against `xmllex --count --jobs=0`, in turns. A document made
// here ends in a word found nowhere else, which a find from its first part looks for.
export async function measureIndex([pageDir, size, rounds = '3', given = '']) {
  const dir = h.tempDir();
  const file = given || path.join(dir, 'large.xml');
  const word = given ? '' : 'quetzalcoatl';
  if (!given) {
    h.generate('realistic', size, 1, file);
    fs.appendFileSync(file, `<w>${word}</w>\n`);
  }
  const server = await h.serve(pageDir);
  const browser = await h.launch();
  const ratios = [];
  try {
    for (let round = 0; round < Number(rounds); ++round) {
      let program;
      let run;
      for (const which of round % 2 === 0 ? ['program', 'page'] : ['page', 'program']) {
        if (which === 'program') {
          runProgram(file);
          program = runProgram(file);
        } else {
          run = await runPage(browser, server.url, file, word);
        }
      }
      ratios.push(run.indexed / program);
      console.log(`round ${round + 1}: first records ${run.first} ms, index ${run.indexed} ms `
        + `(${ratios.at(-1).toFixed(2)} of xmllex --count --jobs=0, ${program.toFixed(0)} ms), `
        + `the last record ${run.last} ms later; the find at the end ${run.found} ms `
        + `(${(run.found / run.indexed).toFixed(2)} of the index); renderer memory at most ${(run.most / 2 ** 20).toFixed(0)} MiB; `
        + `${run.longTasks} long tasks, the longest ${run.longest.toFixed(0)} ms; ${run.records} records`);
    }
    console.log(`${fs.statSync(file).size} bytes: median of ${rounds} paired ratios, index/program `
      + `${median(ratios).toFixed(2)}`);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
