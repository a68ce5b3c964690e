// Makes the README's picture of the page: node screenshot.mjs PAGE_DIR DOCUMENT OUT.png
// lists DOCUMENT in the page, selects a record and hovers over another's lexeme.
import * as h from './harness.mjs';

const [pageDir, documentFile, out] = process.argv.slice(2);
const server = await h.serve(pageDir);
const browser = await h.launch();
try {
  const page = await h.openPage(browser, server.url, { width: 1120, height: 640 });
  await h.ready(page);
  if (await h.listFile(page, documentFile) !== 'done') throw new Error('the page did not list it');
  await page.fill('#find', 'bk');
  await page.click('#document .mark[data-r="9"]');
  await page.hover('#document .mark[data-r="19"]');
  await page.waitForSelector('#tooltip:not([hidden])');
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  await server.close();
}
