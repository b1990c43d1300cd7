import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { example, haveProgram, runProgram, temporaryFolder, top } from '../test/support.mjs';
import { Browser, findChromium, packageFolder, serveFolder } from './chromium.mjs';

const chromium = findChromium();
const skip = chromium ? false : 'chromium is missing: install Debian\'s chromium, or set CHROMIUM';
// The screenshot the README shows is kept here; docs/make-pictures.sh asks
// for it in docs/.
const screenshot = process.env.FAX2GIF_SCREENSHOT ?? join(top, 'build-js/demo.png');

let browser, server, tab, work;
before(async () => {
  if (skip) return;
  work = temporaryFolder();
  ({ server, base: globalThis.base } = await serveFolder(packageFolder));
  browser = new Browser(chromium);
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: work, eventsEnabled: true });
  tab = await browser.openTab(`${globalThis.base}demo/index.html`);
  await tab('Emulation.setDeviceMetricsOverride', { width: 1280, height: 900, deviceScaleFactor: 1, mobile: false });
}, { timeout: 60000 });
after(async () => {
  // The server is closed whatever the browser does, so that the test ends.
  try {
    await browser?.close();
  } finally {
    server?.closeAllConnections();
    server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  }
}, { timeout: 30000 });

async function evaluate(expression) {
  const { result, exceptionDetails } = await tab('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
  if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  return result.value;
}

async function until(expression, timeout = 20000) {
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
    if (await evaluate(expression)) return;
  throw new Error(`not true within ${timeout} ms: ${expression}`);
}

// Opens the file as a person does, through the page's file input.
async function openFile(path) {
  const { root } = await tab('DOM.getDocument');
  const { nodeId } = await tab('DOM.querySelector', { nodeId: root.nodeId, selector: '#file' });
  await tab('DOM.setFileInputFiles', { nodeId, files: [path] });
}

const sizesOf = (selector) =>
  evaluate(`[...document.querySelectorAll('${selector}')].map((i) => i.complete && [i.naturalWidth, i.naturalHeight])`);

test('the example fax shows its pages and thumbnails, and each page downloads as the program writes it', { skip, timeout: 120000 }, async () => {
  await openFile(join(top, 'examples/fax.tif'));
  await until(`[...document.querySelectorAll('img')].filter((i) => i.complete && i.naturalWidth).length === 6`);
  assert.deepEqual(await sizesOf('img.page'), Array(3).fill([1728, 2200]));
  assert.deepEqual(await sizesOf('img.thumbnail'), Array(3).fill([216, 275]));
  mkdirSync(dirname(screenshot), { recursive: true });
  const { data } = await tab('Page.captureScreenshot', { format: 'png' });
  writeFileSync(screenshot, Buffer.from(data, 'base64'));

  // A thumbnail leads to its page.
  await evaluate(`document.querySelectorAll('#thumbnails a')[2].click()`);
  await until(`location.hash === '#page-3' && Math.abs(document.getElementById('page-3').getBoundingClientRect().top) < 200`);

  const expected = haveProgram ? runProgram(example, 'fax.gif').files : null;
  for (let page = 0; page < 3; page++) {
    // Both awaited from before the click: a small download may end in the
    // same message batch as it begins. One download runs at a time.
    const started = browser.waitFor('Browser.downloadWillBegin');
    const completed = browser.waitFor('Browser.downloadProgress', (p) => p.state === 'completed');
    await evaluate(`document.querySelectorAll('a.download')[${page}].click()`);
    const { guid, suggestedFilename } = await started;
    assert.equal((await completed).guid, guid);
    assert.equal(suggestedFilename, `fax${page + 1}.gif`);
    const bytes = readFileSync(join(work, guid));
    if (expected) assert.ok(bytes.equals(expected.get(suggestedFilename)), `${suggestedFilename} as the program writes it`);
    else assert.equal(bytes.subarray(0, 6).toString(), 'GIF87a');
  }
});

test('a file that is no fax shows the failure report', { skip, timeout: 120000 }, async () => {
  const bad = join(work, 'bad.tif');
  const bytes = Buffer.from('II*\0\x08\0\0\0\x01\0\x03\x01\x03\0\x01\0\0\0\x07\0\0\0\0\0\0\0', 'latin1');
  writeFileSync(bad, bytes);
  await openFile(bad);
  await until(`!document.getElementById('report').hidden`);
  const report = await evaluate(`document.getElementById('report').textContent`);
  const [first, message] = report.split('\n');
  if (haveProgram) {
    const { failure } = runProgram(bytes);
    assert.equal(first, `Exception ${failure.name}`);
    assert.equal(message, failure.message);
  } else {
    assert.match(first, /^Exception E\w+$/);
  }
  assert.equal(await evaluate(`document.querySelectorAll('img').length`), 0, 'the pages of the file before are gone');
});
