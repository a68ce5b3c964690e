// What the page's tests share: a static server for the built page, the system's Chromium
// driven by Playwright, the page's listing of a file (through its Save button) and the
// native program's listing of the same bytes.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const { chromium } = await import('playwright-core').catch(() => {
  throw new Error('playwright-core is missing: run npm ci --prefix tests/web');
});

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest --preset web`);
  return value;
}

export const pageDir = () => required('XMLLEX_PAGE_DIR');
export const smallModuleDir = () => required('XMLLEX_SMALL_MODULE_DIR');
export const casesDir = () => required('XMLLEX_CASES_DIR');

function existing(name, hint) {
  const file = required(name);
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: ${hint}`);
  return file;
}
const program = () => existing('XMLLEX_PROGRAM', 'build it with cmake --workflow --preset web');
const generator = () => existing('XMLLEX_GENERATOR', 'build it with cmake --workflow --preset web');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves `root` on 127.0.0.1 at a free port; `replaced` maps a file name to another file
// served in its place. Resolves to { url, close }.
export function serve(folder, replaced = {}) {
  const root = path.resolve(folder);
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(1) || 'index.html';
    const file = replaced[name] || path.join(root, path.normalize(name));
    if (!file.startsWith(root) && !replaced[name]) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// The chromium on the path; Playwright downloads no browser of its own.
function systemChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('no chromium on the path');
}

export function launch() {
  // Chromium's sandbox cannot start as root
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: systemChromium(), args });
}

// A browser page on the served page, with every error on it collected in `errors` and
// every request for anything but the served page's own files in `outside`: the page works
// offline. `options` go to the browser context (`serviceWorkers: 'block'`, say).
export async function openPage(browser, url, viewport = { width: 1400, height: 900 }, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport, ...options });
  const page = await context.newPage();
  page.errors = [];
  page.outside = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  const { origin } = new URL(url);
  page.on('request', (request) => {
    if (!/^(data|blob):/.test(request.url()) && new URL(request.url()).origin !== origin) {
      page.outside.push(request.url());
    }
  });
  await page.goto(url);
  return page;
}

// Waits for the page to have its lexer module loaded, and with it the legend.
export async function ready(page) {
  await page.waitForFunction(() => document.body.dataset.ready === 'true', null, { polling: 20 });
}

// Waits for the page to finish with the document it was just given: 'done' or 'failed'.
export async function finished(page, timeout = 120000) {
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state),
                             null, { timeout, polling: 20 });
  return page.evaluate(() => document.body.dataset.state);
}

// Hands the file to the page's file picker; resolves to the state it ends in.
export async function listFile(page, file, timeout) {
  await page.evaluate(() => { document.body.dataset.state = 'handed'; });
  await page.setInputFiles('#file', file);
  return finished(page, timeout);
}

// The listing the page saves (or what another of its Save buttons saves): its bytes and
// the address they were downloaded from.
export async function savedDownload(page, timeout = 120000, button = '#save') {
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout }),
    page.click(button),
  ]);
  const file = await download.path();
  const bytes = fs.readFileSync(file);
  await download.delete();
  return { bytes, url: download.url() };
}

// The listing the page saves, as bytes.
export async function savedListing(page, timeout = 120000) {
  return (await savedDownload(page, timeout)).bytes;
}

export function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'xmllex-web-'));
}

// What a test file works with: the page served, a browser and a scratch folder. The file
// hands `setUp` and `tearDown` to its before and after hooks. `replaced()` names files
// served in place of the page's own; with `page`, one browser page on it is opened for all
// the file's tests.
export function browserEnv({ replaced = () => ({}), page = false } = {}) {
  const env = {};
  env.setUp = async () => {
    env.server = await serve(pageDir(), replaced());
    env.browser = await launch();
    env.dir = tempDir();
    if (page) env.page = await openPage(env.browser, env.server.url);
  };
  env.tearDown = async () => {
    await env.browser?.close();
    await env.server?.close();
    if (env.dir) fs.rmSync(env.dir, { recursive: true, force: true });
  };
  return env;
}

// What the native program prints for these bytes, as test.xml in a folder of its own,
// given the options `args`.
export function nativeListing(bytes, args = []) {
  const dir = tempDir();
  try {
    fs.writeFileSync(path.join(dir, 'test.xml'), bytes);
    return execFileSync(program(), args, {
      cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 4 << 30,
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The generator's document of this shape, size and seed, written to `file`.
export function generate(shape, size, seed, file) {
  const out = fs.openSync(file, 'w');
  try {
    execFileSync(generator(), [shape, String(size), String(seed)], { stdio: ['ignore', out, 'inherit'] });
  } finally {
    fs.closeSync(out);
  }
}

// Where two listings first differ, shown with the records around it.
export function firstDifference(actual, expected) {
  const length = Math.min(actual.length, expected.length);
  let i = 0;
  while (i < length && actual[i] === expected[i]) ++i;
  if (i === length && actual.length === expected.length) return null;
  const from = Math.max(0, i - 200);
  return `they differ at byte ${i} (page ${actual.length} bytes, program ${expected.length}):\n`
    + `page:    ${JSON.stringify(actual.subarray(from, i + 100).toString('latin1'))}\n`
    + `program: ${JSON.stringify(expected.subarray(from, i + 100).toString('latin1'))}`;
}
