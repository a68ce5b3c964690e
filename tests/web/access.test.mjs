// What keyboard, zoom, screen reader and colour-blind users need of the page: axe-core finds
// no violation in any state in either theme, every kind's colour has 4.5:1 against what it
// stands on, each view keeps ten lines when the window is small or zoomed, and the kinds
// stay apart under Chromium's colour-vision emulation. axe-core comes from the lock file.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import * as h from './harness.mjs';

const env = h.browserEnv();
before(env.setUp);
after(env.tearDown);

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const example = () => fs.readFileSync(path.join(h.casesDir(), '../../../examples/test.xml'));
const themes = ['light', 'dark'];

async function pageIn(theme, viewport = { width: 1366, height: 768 }, options = {}) {
  const page = await h.openPage(env.browser, env.server.url, viewport, { colorScheme: theme, ...options });
  await h.ready(page);
  return page;
}

async function listExample(page) {
  await page.evaluate(() => { document.body.dataset.state = 'handed'; });
  await page.click('#example');
  assert.equal(await h.finished(page), 'done');
  await page.waitForSelector('#listing .record .text b');
}

// The violations axe-core finds on the page as it is, one line each.
async function violations(page) {
  if (!(await page.evaluate(() => 'axe' in globalThis))) await page.addScriptTag({ path: axePath });
  const results = await page.evaluate(() => globalThis.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// The states a user sees, each reached from the one before.
const states = [
  { name: 'empty', reach: async () => {} },
  { name: 'listed', reach: listExample },
  { name: 'selected', reach: (page) => page.click('#listing .record[data-r="2"]') },
  {
    name: 'hovered',
    reach: async (page) => {
      await page.hover('#document .lx[data-r="7"]');
      await page.waitForSelector('#tooltip:not([hidden])');
    },
  },
  { name: 'table', reach: (page) => page.click('#tableTab') },
  {
    name: 'kinds hidden, the choice of what to save',
    reach: async (page) => {
      await page.click('#kind3');
      await page.waitForSelector('#saveChoice:not([hidden])');
    },
  },
  {
    name: 'found',
    reach: async (page) => {
      await page.fill('#find', 'bk');
      await page.press('#find', 'Enter');
      await page.waitForFunction(() => / of /.test(document.getElementById('found').textContent));
    },
  },
  {
    name: 'full text',
    reach: async (page) => {
      await page.click('#fullText');
      await page.waitForSelector('#textDialog[open]');
    },
  },
  {
    name: 'error',
    reach: async (page) => {
      await page.keyboard.press('Escape');
      // a stretch without a '<' larger than the module can hold (a sparse file): refused
      // before its part is read
      const file = path.join(env.dir, 'huge.xml');
      fs.closeSync(fs.openSync(file, 'w'));
      fs.truncateSync(file, 1536 << 20);
      assert.equal(await h.listFile(page, file), 'failed');
    },
  },
];

describe('axe-core', () => {
  for (const theme of themes) {
    test(`no violations in any state, ${theme} theme`, async (t) => {
      const page = await pageIn(theme);
      const found = [];
      for (const state of states) {
        await state.reach(page);
        for (const violation of await violations(page)) found.push(`${state.name}: ${violation}`);
      }
      t.diagnostic(`${states.length} states checked`);
      assert.deepEqual(found, []);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

// "rgb(1, 2, 3)" as its relative luminance.
function luminance(colour) {
  const channels = /^rgba?\(([\d.]+), ([\d.]+), ([\d.]+)/.exec(colour);
  if (!channels) throw new Error(`not an sRGB colour: ${colour}`);
  const [r, g, b] = channels.slice(1).map((c) => {
    const v = Number(c) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrast = (a, b) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
};

// The colour of each element's text, and of the ground behind it: the backgrounds of it
// and its ancestors laid over each other, down to the first opaque one.
function inks(page, selector) {
  return page.$$eval(selector, (all) => all.filter((element) => element.isConnected).map((element) => {
    // "rgb(1, 2, 3)", "rgba(1, 2, 3, 0.5)" or "color(srgb 0.1 0.2 0.3 / 0.5)" as [r, g, b, a]
    const parse = (colour) => {
      const srgb = /^color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)(?: \/ ([\d.]+))?\)$/.exec(colour);
      if (srgb) return [255 * srgb[1], 255 * srgb[2], 255 * srgb[3], srgb[4] === undefined ? 1 : Number(srgb[4])];
      const rgb = /^rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)$/.exec(colour);
      if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3]), rgb[4] === undefined ? 1 : Number(rgb[4])];
      throw new Error(`a colour not understood: ${colour}`);
    };
    const layers = [];
    for (let ground = element; ground; ground = ground.parentElement) {
      const layer = parse(getComputedStyle(ground).backgroundColor);
      if (layer[3] > 0) layers.push(layer);
      if (layer[3] === 1) break;
    }
    let [r, g, b] = [255, 255, 255];
    for (const [lr, lg, lb, la] of layers.reverse()) {
      [r, g, b] = [lr * la + r * (1 - la), lg * la + g * (1 - la), lb * la + b * (1 - la)];
    }
    const [ir, ig, ib] = parse(getComputedStyle(element).color);
    return { ink: `rgb(${ir}, ${ig}, ${ib})`, ground: `rgb(${r}, ${g}, ${b})` };
  }));
}

describe('contrast', () => {
  for (const theme of themes) {
    test(`every kind's text and the page's quieter text reach 4.5:1, ${theme} theme`, async (t) => {
      const page = await pageIn(theme);
      await listExample(page);
      const checks = [];
      const add = async (what, selector) => {
        for (const { ink, ground } of await inks(page, selector)) checks.push({ what, ink, ground, ratio: contrast(ink, ground) });
      };
      const kinds = await page.$$eval('#legend button', (all) => all.length);
      for (let kind = 0; kind < kinds; ++kind) {
        await add(`kind ${kind} in the listing`, `#listing .record.k${kind}:not(.selected) .text b`);
      }
      await add('line numbers', '#document .gutter');
      await add('the document\'s text on a mark', '#document .mark:not(.selected)');
      await add('the document\'s text in a shaded lexeme', '#document .lx');
      await add('a legend button', '#legend button');
      await page.click(`#kind3`);
      await add('a legend button switched off', '#kind3');
      await page.click(`#kind3`);
      // each kind selected and found, and in the table
      const firstOfKind = await page.evaluate((count) => {
        const { kinds: of } = xmllexPage.state.job.doc;
        return Array.from({ length: count }, (_, kind) => of.indexOf(kind));
      }, kinds);
      await page.fill('#find', 'e');
      await page.waitForFunction(() => /match/.test(document.getElementById('found').textContent));
      for (const [kind, index] of firstOfKind.entries()) {
        if (index < 0) continue;
        await page.fill('#goto', String(index + 1));
        await page.press('#goto', 'Enter');
        await page.waitForSelector(`#listing .record.selected[data-r="${index}"]`);
        await add(`kind ${kind} selected`, `#listing .record.selected .text b`);
        await add(`kind ${kind}'s mark selected`, `#document .mark.selected`);
        await add(`kind ${kind} found`, `#listing .record.found.k${kind}:not(.selected) .text b`);
      }
      // a hovered and a found row, which the pointer and the search give any record
      const hex = (value) => `rgb(${[1, 3, 5].map((i) => parseInt(value.trim().slice(i, i + 2), 16)).join(', ')})`;
      const variables = await page.evaluate((count) => {
        const style = getComputedStyle(document.documentElement);
        return { hover: style.getPropertyValue('--hover'), found: style.getPropertyValue('--found'),
                 kinds: Array.from({ length: count }, (_, kind) => style.getPropertyValue(`--k${kind}`)) };
      }, kinds);
      variables.kinds.forEach((colour, kind) => {
        for (const row of ['hover', 'found']) {
          checks.push({ what: `kind ${kind} on a ${row} row`, ink: hex(colour), ground: hex(variables[row]),
                        ratio: contrast(hex(colour), hex(variables[row])) });
        }
      });
      await page.click('#tableTab');
      for (let kind = 0; kind < kinds; ++kind) await add(`kind ${kind} in the table`, `#table .trow.k${kind} .text b`);
      await add('the table\'s kinds and counts', '#table .trow:not(.selected) .kind');
      const weakest = new Map();
      for (const check of checks) {
        if (!weakest.has(check.what) || check.ratio < weakest.get(check.what).ratio) weakest.set(check.what, check);
      }
      t.diagnostic([...weakest.values()].map((c) => `${c.what} ${c.ratio.toFixed(2)}`).join('; '));
      const low = [...weakest.values()].filter((c) => c.ratio < 4.5).map((c) => `${c.what}: ${c.ink} on ${c.ground}, ${c.ratio.toFixed(2)}:1`);
      assert.deepEqual(low, []);
      for (let kind = 0; kind < kinds; ++kind) assert.ok(weakest.has(`kind ${kind} selected`), `kind ${kind} was checked selected`);
      await page.close();
    });
  }
});

// 200 % zoom halves the window's CSS pixels and doubles the device's
const windows = [
  { name: '1366×768 at 200 % zoom', viewport: { width: 683, height: 384 }, deviceScaleFactor: 2 },
  { name: '700×420', viewport: { width: 700, height: 420 }, deviceScaleFactor: 1 },
  { name: '360×640', viewport: { width: 360, height: 640 }, deviceScaleFactor: 1 },
];

describe('layout', () => {
  for (const window of windows) {
    test(`${window.name}: every view at least 10 lines, the page scrolls and is no wider than the window`, async () => {
      const page = await pageIn('light', window.viewport, { deviceScaleFactor: window.deviceScaleFactor });
      await listExample(page);
      const heights = async () => page.$$eval('.scroller:not([hidden])', (all) => all
        .filter((s) => s.offsetParent !== null).map((s) => [s.id, s.clientHeight]));
      const shown = [...await heights()];
      await page.click('#tableTab');
      shown.push(...(await heights()).filter(([id]) => id === 'table'));
      assert.deepEqual(shown.map(([id]) => id).sort(), ['document', 'listing', 'table']);
      for (const [id, height] of shown) assert.ok(height >= 10 * 18, `#${id} is ${height} px tall`);
      const page_ = await page.evaluate(() => ({
        scrollHeight: document.scrollingElement.scrollHeight, scrollWidth: document.scrollingElement.scrollWidth,
        width: innerWidth, height: innerHeight,
      }));
      assert.ok(page_.scrollHeight > page_.height, 'the page scrolls');
      assert.ok(page_.scrollWidth <= page_.width, `the page is ${page_.scrollWidth} px wide`);
      // the records view is reached by scrolling the page, and still selects
      await page.locator('#table').scrollIntoViewIfNeeded();
      await page.click('#table .trow[data-r="1"]');
      assert.equal(await page.evaluate(() => xmllexPage.state.selection), 1);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

// Which pixels of a PNG differ from its first one, the ground: decoded by a blank page.
async function inkMask(decoder, png) {
  return decoder.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    const mask = [];
    for (let i = 0; i < data.length; i += 4) {
      mask.push(Math.abs(data[i] - data[0]) + Math.abs(data[i + 1] - data[1]) + Math.abs(data[i + 2] - data[2]) > 60 ? 1 : 0);
    }
    return mask;
  }, png.toString('base64'));
}

describe('colour vision', () => {
  for (const deficiency of ['deuteranopia', 'protanopia', 'tritanopia', 'achromatopsia']) {
    test(`${deficiency}: each kind's lexemes are drawn in a shape of their own`, async () => {
      const page = await pageIn('light');
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Emulation.setEmulatedVisionDeficiency', { type: deficiency });
      // a lexeme of each kind drawn with blanks only, so that only its own cue shows
      const kinds = await page.$$eval('#legend button', (all) => all.length);
      await page.evaluate((count) => {
        const box = document.createElement('div');
        box.id = 'cues';
        box.style.cssText = 'position:fixed;top:0;left:0;z-index:99;padding:8px;background:#fff;font:13px/18px monospace';
        for (let kind = 0; kind < count; ++kind) {
          box.insertAdjacentHTML('beforeend', `<div style="height:24px;padding:3px" id="cue${kind}"><span class="lx k${kind}" style="background:none">${'\u00a0'.repeat(8)}</span></div>`);
        }
        document.body.append(box);
      }, kinds);
      const decoder = await env.browser.newPage();
      const masks = [];
      for (let kind = 0; kind < kinds; ++kind) {
        masks.push(await inkMask(decoder, await page.locator(`#cue${kind}`).screenshot()));
      }
      for (let a = 0; a < kinds; ++a) {
        assert.ok(masks[a].some((v) => v), `kind ${a} shows a cue`);
        for (let b = a + 1; b < kinds; ++b) {
          let differ = 0;
          let either = 0;
          const length = Math.min(masks[a].length, masks[b].length);
          for (let i = 0; i < length; ++i) {
            differ += masks[a][i] !== masks[b][i];
            either += masks[a][i] || masks[b][i];
          }
          assert.ok(differ > 0.2 * either, `kinds ${a} and ${b}: ${differ} of ${either} pixels differ`);
        }
      }
      await decoder.close();
      await page.close();
    });
  }
});
