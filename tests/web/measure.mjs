// Times the page against the program on one generated document, in turns, and prints the
// median of the paired ratios: node measure.mjs PAGE_DIR SHAPE SIZE [ROUNDS]
// "listed" is the page from handing it the file to showing the records, "saved" adds
// making the whole listing file; the program's time is its whole run, listing written.
//
// With "actions", times what a user does instead, on each page in turns (the page before a
// change, say, and after): node measure.mjs actions PAGE_DIR [OTHER_PAGE_DIR] [ROUNDS]
// For a 64 MiB document: the time to the first record drawn, to the end of the listing,
// the longest wait between moves of the progress and its largest step, the time a Cancel
// takes; and the longest task on the page's thread in each action (listing, selecting,
// the full text of a 2 M-character record, a find with millions of matches and a step
// through them, typing, resizing, saving). The figures are reported, not judged.
//
// With "index", times a large document shown in parts: node measure.mjs index PAGE_DIR
// SIZE [ROUNDS] [FILE], a realistic document of SIZE bytes or FILE. The first records on
// screen, the whole index against `xmllex --count --jobs=0` on the same file (paired, in
// turns), going to the last record, the most resident memory of the page's renderer
// processes (where its workers run) sampled meanwhile, and the longest task on the page's
// thread.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as h from './harness.mjs';

// the program and the generator the web preset builds beside the page, unless named
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const native = path.join(root, 'build/web/tests/web/native');
process.env.XMLLEX_PROGRAM ||= path.join(native, 'app/xmllex');
process.env.XMLLEX_GENERATOR ||= path.join(native, 'generator/xmllex-gen');

if (process.argv[2] === 'index') {
  const { measureIndex } = await import('./index-measure.mjs');
  await measureIndex(process.argv.slice(3));
  process.exit(0);
}

if (process.argv[2] === 'actions') {
  const { measureActions } = await import('./actions.mjs');
  await measureActions(process.argv.slice(3));
  process.exit(0);
}

const [pageDir, shape, size, rounds = '5'] = process.argv.slice(2);
const dir = h.tempDir();
const file = path.join(dir, 'test.xml');
h.generate(shape, size, 1, file);
const server = await h.serve(pageDir);
const browser = await h.launch();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function runProgram() {
  const started = process.hrtime.bigint();
  execFileSync(process.env.XMLLEX_PROGRAM, [], { cwd: dir, stdio: ['ignore', 'ignore', 'inherit'] });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

async function runPage() {
  const page = await h.openPage(browser, server.url);
  const started = Date.now();
  if (await h.listFile(page, file, 600000) !== 'done') throw new Error('not listed');
  const listed = Date.now() - started;
  await h.savedListing(page, 600000);
  const saved = Date.now() - started;
  await page.close();
  return { listed, saved };
}

const listedRatios = [];
const savedRatios = [];
try {
  for (let round = 0; round < Number(rounds); ++round) {
    // each timed run right after an untimed one of the same kind, the order alternating
    const first = round % 2 === 0 ? 'program' : 'page';
    let program;
    let pageTimes;
    for (const which of first === 'program' ? ['program', 'page'] : ['page', 'program']) {
      if (which === 'program') {
        runProgram();
        program = runProgram();
      } else {
        await runPage();
        pageTimes = await runPage();
      }
    }
    listedRatios.push(pageTimes.listed / program);
    savedRatios.push(pageTimes.saved / program);
    console.log(`round ${round + 1}: listed/program ${listedRatios.at(-1).toFixed(2)}, `
      + `saved/program ${savedRatios.at(-1).toFixed(2)}`);
  }
  console.log(`${shape} ${size}: median of ${rounds} paired ratios: listed/program `
    + `${median(listedRatios).toFixed(2)}, saved/program ${median(savedRatios).toFixed(2)}`);
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
