// The page with the network off, in headless Chromium: after one visit its
// service worker has kept the page's files, so that with the browser
// offline and the site's server gone the page loads, scans a picked file
// and the example, and saves the output; a change of the site's files
// reaches the page at the next visit online, and is kept for the next one
// offline. The page asks no other host for anything, ever.
//
//   node offline_test.mjs SITE_DIR
import {cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {launch, openPage, pick, press, readScreen, saveOutput, waitDone} from './browser.mjs';
import {check, checkEqual} from './harness.mjs';
import {serve} from './static_server.mjs';

const example = fileURLToPath(new URL('../../examples/capture.txt', import.meta.url));
const expected = readFileSync(fileURLToPath(new URL('../../examples/capture.expected',
                                                    import.meta.url)));

// The site is served from a copy, which the test changes; the server
// stays on one port, one origin, from visit to visit.
const copy = mkdtempSync(join(tmpdir(), 'quorvel-offline-site-'));
cpSync(resolve(process.argv[2] ?? ''), copy, {recursive: true});
const server = await serve(copy);
const browserState = await launch();
const asked = [];
let failure = null;
try {
  const {page, errors} = await openPage(browserState.browser, server.url);
  page.on('request', (request) => asked.push(`${request.method()} ${request.url()}`));
  // Any file of the page that could not be had, kept or not.
  const missed = [];
  page.on('requestfailed', (request) => missed.push(request.url()));
  page.on('response', (response) => response.ok() || missed.push(response.url()));
  // The first visit, online: the service worker keeps the files.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
  await page.reload({waitUntil: 'load'});
  check(await page.evaluate(() => navigator.serviceWorker.controller !== null),
        'the page is not under its service worker after the first visit');

  // Offline: the browser's network off, and no answer from the site either.
  const online = server.requests.length;
  await page.setOfflineMode(true);
  server.refuse(true);
  const offlineVisit = async (what) => {
    await page.reload({waitUntil: 'load'});
    const title = await page.title();
    // The manifest is read after the load, when the browser gets round to it.
    await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
    checkEqual(missed.join(' '), '', `${what}: files that could not be had`);
    check(await page.evaluate(() => document.getElementById('screen').textContent.length > 0),
          `${what}: the page's script did not run`);
    const run = await pick(page, example);
    await waitDone(page, run);
    checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete',
               `${what}: how the run ended`);
    check((await readScreen(page)).text.includes('Quorvel located in sector 0418'),
          `${what}: the screen shows no report`);
    check(Buffer.compare(await saveOutput(page, browserState), expected) === 0,
          `${what}: the saved output is not the example's`);
    return title;
  };
  const before = await offlineVisit('offline');
  await waitDone(page, await press(page, '#example'));
  checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete',
             'offline, the example: how the run ended');
  checkEqual(server.requests.length, online, 'requests that reached the site while offline');

  // The site changes; the next visit online shows the change at once.
  const changed = `${before} (changed)`;
  const indexFile = join(copy, 'index.html');
  const index = readFileSync(indexFile, 'utf8');
  check(index.includes(`<title>${before}</title>`), `index.html has no title ${before}`);
  writeFileSync(indexFile, index.replace(`<title>${before}</title>`, `<title>${changed}</title>`));
  server.refuse(false);
  await page.setOfflineMode(false);
  await page.reload({waitUntil: 'load'});
  checkEqual(await page.title(), changed, 'the title at the next visit online');
  // And the change is what is kept.
  await page.setOfflineMode(true);
  server.refuse(true);
  checkEqual(await offlineVisit('offline after the change'), changed,
             'the title offline after the change');

  const foreign = asked.filter((entry) => {
    const [method, url] = entry.split(' ');
    return method !== 'GET' || !(url.startsWith(server.url) || url.startsWith('blob:') ||
                                 url.startsWith('data:'));
  });
  checkEqual(foreign.join(' '), '', 'requests other than the site\'s files');
  check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
} catch (error) {
  failure = error;
} finally {
  await browserState.close();
  await server.close();
  rmSync(copy, {recursive: true, force: true});
}
if (failure) {
  console.log(`FAIL ${failure.message ?? failure}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}
console.log('1 passed, 0 failed');
