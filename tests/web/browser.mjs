// The installed headless Chromium, driven by puppeteer-core, and what the
// tests do on the page as a user would: pick a file, wait for the run,
// read the screen and save the output.
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import puppeteer from 'puppeteer-core';

export const CHROMIUM = process.env.QUORVEL_CHROMIUM ?? '/usr/bin/chromium';
// The longest a run or a step is waited for; the machine may be loaded.
export const PATIENCE_MS = 300_000;

// Fails, naming the Debian package, when the browser is missing.
export function requireChromium() {
  if (!existsSync(CHROMIUM)) {
    console.log(`FAIL: this test needs ${CHROMIUM}, which is missing: ` +
                'install the Debian package chromium (apt-get install chromium)');
    process.exit(1);
  }
}

// A fresh browser with a profile of its own, removed when it closes. The
// closed network refuses Chromium's own background connections, so they
// are turned off.
export async function launch() {
  requireChromium();
  const profile = mkdtempSync(join(tmpdir(), 'quorvel-chromium-'));
  const downloads = mkdtempSync(join(tmpdir(), 'quorvel-downloads-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update',
    '--disable-sync', `--user-data-dir=${profile}`,
    // A desktop's mouse (a fine pointer that hovers): headless Chromium on
    // a machine without one has no pointer at all. A test emulates a touch
    // screen where it wants one.
    '--blink-settings=primaryPointerType=4,availablePointerTypes=4,primaryHoverType=2,availableHoverTypes=2',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args,
    protocolTimeout: PATIENCE_MS, dumpio: Boolean(process.env.QUORVEL_DUMPIO),
  });
  // Downloads are saved under their id, whatever the page names them.
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior',
                     {behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true});
  const begun = [];               // download ids, in order
  const finished = new Map();     // download id -> state
  session.on('Browser.downloadWillBegin', (event) => begun.push(event.guid));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state !== 'inProgress') finished.set(event.guid, event.state);
  });
  const close = async () => {
    await browser.close().catch(() => {});
    rmSync(profile, {recursive: true, force: true});
    rmSync(downloads, {recursive: true, force: true});
  };
  return {browser, session, downloads, begun, finished, close};
}

// Waits until `test` (a function of no arguments run in the page) is true.
export function waitInPage(page, test, ...args) {
  return page.waitForFunction(test, {timeout: PATIENCE_MS, polling: 'raf'}, ...args);
}

// A page on the site at `url`, loaded.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.setDefaultTimeout(PATIENCE_MS);
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url, {waitUntil: 'load'});
  return {page, errors};
}

// Picks `path` in the page's file input, as a user does, whatever was
// picked before; resolves once the run it starts is running (or over
// already).
export async function pick(page, path) {
  const before = await page.evaluate(() => Number(document.body.dataset.run));
  const input = await page.$('input[type=file]');
  await input.uploadFile(resolve(path));
  await waitInPage(page, (n) => Number(document.body.dataset.run) > n, before);
  return before + 1;
}

// Presses the button `selector` (by the keyboard, as Enter on it) and gives
// the run it starts, once that run is running (or over already): the run
// number read before the key, not after, so a run that starts late is not
// mistaken for the one before it.
export async function press(page, selector) {
  const before = await page.evaluate(() => Number(document.body.dataset.run));
  await page.focus(selector);
  await page.keyboard.press('Enter');
  await waitInPage(page, (n) => Number(document.body.dataset.run) > n, before);
  return before + 1;
}

// Waits until run `run` is done and its last screen and output are shown.
export async function waitDone(page, run) {
  await waitInPage(page, (n) => document.body.dataset.state === 'done' &&
                     Number(document.body.dataset.run) === n, run);
}

// The screen's rows and the cursor, as the page shows them.
export function readScreen(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const cursor = document.getElementById('cursor');
    return {
      text: screen.textContent,
      rows: screen.textContent.split('\n'),
      elements: screen.childElementCount,
      cursor: cursor.hidden ? null : [Number(cursor.dataset.column), Number(cursor.dataset.row)],
    };
  });
}

// The bytes "Save output" (or the download link `selector`) gives, saved
// as a user would: the link followed, by the keyboard or by the mouse
// (`how`), the file it downloads read back.
export async function saveOutput(page, browserState, selector = '#save', how = 'keyboard') {
  const link = await page.$(`${selector}[download]:not([hidden])`);
  if (link === null) throw new Error(`no download link ${selector} shown`);
  const before = browserState.begun.length;
  if (how === 'mouse') {
    await link.click();
  } else {
    // By the keyboard: a user's own action, at no place on the screen that
    // could move.
    await link.focus();
    await page.keyboard.press('Enter');
  }
  const deadline = Date.now() + PATIENCE_MS;
  const done = () => browserState.begun.length > before &&
                     browserState.finished.has(browserState.begun[before]);
  while (!done()) {
    if (Date.now() > deadline) throw new Error('the download did not finish');
    await new Promise((r) => setTimeout(r, 10));
  }
  const id = browserState.begun[before];
  if (browserState.finished.get(id) !== 'completed') throw new Error('the download failed');
  const file = join(browserState.downloads, id);
  const bytes = readFileSync(file);
  rmSync(file);
  return bytes;
}

// What "Save output" holds, fetched in the page as a SHA-256 digest, a
// size and its last 64 bytes, for outputs too large to carry out of the
// page.
export function outputDigest(page) {
  return page.evaluate(async () => {
    const link = document.getElementById('save');
    // Reached for, as a user would before saving: the page makes the file
    // only then.
    link.focus();
    const bytes = await (await fetch(link.href)).arrayBuffer();
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return {size: bytes.byteLength,
            sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''),
            tail: String.fromCharCode(...new Uint8Array(bytes, Math.max(0, bytes.byteLength - 64)))};
  });
}

