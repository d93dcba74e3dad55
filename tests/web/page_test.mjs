// The page as its users meet it, in headless Chromium: the screen after a
// scan (rows, glyphs, cursor, scrolling), the saved output of captures
// whose framing is hard where the file is read in pieces, a
// capture holding markup, a second file after the first, a dropped file,
// the page's controls and its states, and that it asks no other host for
// anything.
//
//   node page_test.mjs SITE_DIR
import {cpSync, readFileSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {pick, readScreen, saveOutput, waitDone} from './browser.mjs';
import {Capture} from './capture_builder.mjs';
import {BANNER, REPORT, bytes, check, checkEqual, runCases} from './harness.mjs';
import {serve} from './static_server.mjs';

const BANNER_ROW = 'The Quorvel Locater, courtesy of Tandrick Enterprises';
// The host reads the file in pieces of 8 MiB, each one slice of the file
// that the worker reads from the browser.
const PIECE = 8 * 1024 * 1024;
const example = fileURLToPath(new URL('../../examples/capture.txt', import.meta.url));

// Picks `path`, waits for the run's end, and gives the screen.
async function scan(page, path) {
  const run = await pick(page, path);
  await waitDone(page, run);
  checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete',
             'how the run ended');
  return readScreen(page);
}

// The screen is 25 rows of 80 cells; `expected` gives the first rows, with
// the blanks at their ends left off, and the rest are blank.
function checkRows(screen, expected, what) {
  checkEqual(screen.rows.length, 25, `${what}: rows`);
  screen.rows.forEach((row, i) => {
    checkEqual(row.length, 80, `${what}: cells of row ${i}`);
    checkEqual(row.trimEnd(), (expected[i] ?? '').trimEnd(), `${what}: row ${i}`);
  });
  checkEqual(screen.elements, 0, `${what}: elements inside the screen`);
}

async function checkOutput(page, browserState, expected, what) {
  const saved = await saveOutput(page, browserState);
  checkEqual(saved.toString('latin1'), expected, `${what}: saved output`);
}

// A capture whose records stand where the host's pieces or the worker's
// slices of the file end: a CR LF split between two, a record split in
// its middle, a record that ends a piece, a lone LF and a ^Z right at one.
function boundaries(size) {
  const c = new Capture();
  c.fillTo(size - 10).record('0001 0001');     // CR last, LF first in the next
  c.fillTo(2 * size - 4).record('0002 0002');  // split inside the record
  c.fillTo(3 * size - 11).record('0003 0003'); // ends the piece exactly
  c.record('0004 0005');                       // starts the next one
  c.fillTo(4 * size - 3).raw('12\n4 12\n4\r\n', '12\n4' + REPORT + '12\n4\r\n');
  c.fillTo(5 * size - 11).record('0006 0006');
  c.raw('\x1a0007 0007\r\n');                  // never read
  return c;
}

const cases = [
  ['the page before a file is picked', async ({page}) => {
    const state = await page.evaluate(() => ({
      state: document.body.dataset.state,
      run: document.body.dataset.run,
      inputs: document.querySelectorAll('input[type=file]').length,
      links: document.querySelectorAll('a[download]:not([hidden])').length,
      stop: document.getElementById('stop').disabled,
    }));
    checkEqual(state.state, 'idle', 'data-state');
    checkEqual(state.run, '0', 'data-run');
    checkEqual(state.inputs, 1, 'file inputs');
    checkEqual(state.links, 0, 'download links shown');
    checkEqual(state.stop, true, 'Stop disabled');
    checkRows(await readScreen(page), [], 'blank screen');
  }],

  ['the example: reports one a row, the last value erased', async ({page, browserState}) => {
    const screen = await scan(page, example);
    checkRows(screen, ['', BANNER_ROW, '', REPORT + '0418', REPORT + '0420', REPORT + '0422'],
              'example');
    checkEqual(JSON.stringify(screen.cursor), '[4,6]', 'cursor after the erase');
    checkEqual(await page.evaluate(() => document.body.dataset.state), 'done', 'data-state');
    await checkOutput(page, browserState, readFileSync(
        fileURLToPath(new URL('../../examples/capture.expected', import.meta.url)), 'latin1'),
        'example');
  }],

  ['a match on the last record: the erase on the row below', async ({page, file}) => {
    const screen = await scan(page, file('last.txt', '0001 0002\r\n0007 0007\r\n'));
    checkRows(screen, ['', BANNER_ROW, '', REPORT + '0007'], 'last match');
    checkEqual(JSON.stringify(screen.cursor), '[4,4]', 'cursor');
  }],

  ['a file whose name starts with a blank is scanned', async ({page, file}) => {
    const screen = await scan(page, file(' lead.txt', '0042 0042\r\n'));
    checkRows(screen, ['', BANNER_ROW, '', REPORT + '0042'], 'leading blank');
  }],

  ['a report on the bottom row scrolls the screen', async ({page, browserState, file}) => {
    const c = new Capture();
    for (let i = 1000; i < 1040; i += 1) c.record(`${i} ${i}`);
    const screen = await scan(page, file('scroll.txt', c.bytes()));
    const expected = [];
    for (let i = 1016; i < 1040; i += 1) expected.push(REPORT + i);
    checkRows(screen, expected, 'scrolled');
    checkEqual(JSON.stringify(screen.cursor), '[4,24]', 'cursor on the bottom row');
    await checkOutput(page, browserState, c.expected(), 'scrolled');
  }],

  ['control and high bytes show as code page 437 glyphs', async ({page, file}) => {
    const screen = await scan(page, file('glyphs.txt', bytes(
        '\x1b[2J \x1b[2J\r\n\x1bc\x07\x01 \x1bc\x07\x01\r\n' +
        '\xdb\xb0\x00\x7f \xdb\xb0\x00\x7f\r\n\x08\x09\x0c\x07 \x08\x09\x0c\x07\r\n')));
    checkRows(screen, ['', BANNER_ROW, '', REPORT + '←[2J', REPORT + '←c•☺', REPORT + '█░ ⌂',
                       REPORT + '◘○♀•'], 'glyphs');
    checkEqual(JSON.stringify(screen.cursor), '[4,7]', 'cursor');
  }],

  ['a lone LF goes one row down and keeps its column', async ({page, file}) => {
    const screen = await scan(page, file('lone-lf.txt', '12\n4 12\n4\r\n'));
    checkRows(screen, ['', BANNER_ROW, '', '12', REPORT + '12', ' '.repeat(28) + '4'], 'lone LF');
    checkEqual(JSON.stringify(screen.cursor), '[4,6]', 'cursor');
  }],

  ['a capture holding markup shows it as text', async ({page, browserState, file}) => {
    const c = new Capture().record('<b>x <b>x').record('&amp &amp').record('<i>< <i><');
    const screen = await scan(page, file('markup.txt', c.bytes()));
    checkRows(screen, ['', BANNER_ROW, '', REPORT + '<b>x', REPORT + '&amp', REPORT + '<i><'],
              'markup');
    const inPage = await page.evaluate(() => ({
      bold: document.querySelectorAll('b, i').length,
      html: document.getElementById('screen').innerHTML,
    }));
    checkEqual(inPage.bold, 0, 'elements made from the capture');
    check(inPage.html.includes('&lt;b&gt;x') && inPage.html.includes('&amp;amp'),
          `the screen's markup escapes the capture: ${inPage.html.slice(0, 400)}`);
    await checkOutput(page, browserState, c.expected(), 'markup');
  }],

  ['records across the pieces the file is read in', async ({page, browserState, file}) => {
    const c = boundaries(PIECE);
    await scan(page, file('pieces.txt', c.bytes()));
    await checkOutput(page, browserState, c.expected(), 'pieces');
  }],

  ['lines longer than the string space has room for', async ({page, browserState, file}) => {
    const c = new Capture();
    c.raw('7'.repeat(40000) + '1234 1234\r\n').record('5678 5678');
    c.fillTo(2 * PIECE - 30000).raw('y'.repeat(100000) + '\r\n').record('0042 0042');
    c.raw('z'.repeat(3 * PIECE / 2) + '0001 0001\r\n').record('0043 0043');
    c.raw('w'.repeat(32766) + '\r\n').raw('v'.repeat(32767) + '\r\n').record('0044 0044');
    await scan(page, file('long-lines.txt', c.bytes()));
    await checkOutput(page, browserState, c.expected(), 'long lines');
  }],

  ['^Z ends the data, lone LF is data, a CR alone ends a line', async ({page, browserState, file}) => {
    const c = new Capture();
    c.record('0001 0001').raw('0002 0002\n0003 0003\r\n').raw('0004 0004\r', '0004' + REPORT + '0004\r\n');
    c.raw('0005\x1a0005 0005\r\n0006 0006\r\n');
    await scan(page, file('framing.txt', c.bytes()));
    await checkOutput(page, browserState, c.expected(), 'framing');
  }],

  ['a second file after the first starts afresh', async ({page, browserState, file}) => {
    await scan(page, example);
    const c = new Capture().record('0001 0002').record('0009 0009');
    const screen = await scan(page, file('second.txt', c.bytes()));
    checkEqual(await page.evaluate(() => document.body.dataset.run), '2', 'data-run');
    checkRows(screen, ['', BANNER_ROW, '', REPORT + '0009'], 'second screen');
    checkEqual(JSON.stringify(screen.cursor), '[4,4]', 'cursor');
    checkEqual(await page.evaluate(() => document.querySelectorAll('a[download]').length), 1,
               'download links');
    await checkOutput(page, browserState, c.expected(), 'second output');
  }],

  ['a file dropped onto the screen is scanned', async ({page, browserState}) => {
    const run = await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['0003 0003\r\n'], 'dropped.txt'));
      const display = document.getElementById('screen');
      for (const type of ['dragover', 'drop']) {
        display.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true,
                                                   cancelable: true}));
      }
      return Number(document.body.dataset.run);
    });
    checkEqual(run, 1, 'data-run after the drop');
    await waitDone(page, 1);
    checkRows(await readScreen(page), ['', BANNER_ROW, '', REPORT + '0003'], 'dropped');
    await checkOutput(page, browserState, BANNER + '0003' + REPORT + '0003\r\n    ', 'dropped');
    checkEqual(await page.evaluate(() => document.getElementById('save').download),
               'dropped.txt.quorvel.txt', 'the saved file\'s name');
  }],

  ['every control has a name a screen reader announces', async ({page}) => {
    await scan(page, example);
    const tree = await page.accessibility.snapshot({interestingOnly: true});
    const named = [];
    const walk = (node) => {
      named.push(`${node.role}:${node.name ?? ''}`);
      for (const child of node.children ?? []) walk(child);
    };
    walk(tree);
    for (const wanted of [/^button:Capture file/, /^button:Stop$/, /^link:Save output/,
                          /^progressbar:Read$/, /^status:/, /^StaticText:Done: capture.txt/,
                          /^region:Screen$/]) {
      check(named.some((n) => wanted.test(n)), `no ${wanted} in ${named.join(' | ')}`);
    }
  }],

  ['the keyboard reaches the picker, the saved output and the screen', async ({page}) => {
    await scan(page, example);
    const order = [];
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    // Stop is disabled once the run is over, so Tab passes it by.
    checkEqual(order.join(' '), 'capture save screen', 'Tab order');
  }],

  ['a program the browser cannot run: the page says so', async ({page, errors, scratch, file}) => {
    // As in a browser without WebAssembly's SIMD, the program does not load.
    const site = join(scratch, 'broken-site');
    cpSync(resolve(process.argv[2]), site, {recursive: true});
    writeFileSync(join(site, 'quorvel.wasm'), 'not a program');
    const broken = await serve(site);
    try {
      await page.goto(broken.url, {waitUntil: 'load'});
      const run = await pick(page, file('any.txt', '0001 0001\r\n'));
      await waitDone(page, run);
      const shown = await page.evaluate(() => ({
        outcome: document.body.dataset.outcome,
        status: document.getElementById('status').textContent,
        stop: document.getElementById('stop').disabled,
      }));
      checkEqual(shown.outcome, 'failed', 'outcome');
      check(shown.status.startsWith('The scan could not run'), `status: ${shown.status}`);
      checkEqual(shown.stop, true, 'Stop disabled');
      // The worker's own report of it, which is expected here.
      check(errors.every((e) => e.includes('CompileError')), `errors: ${errors.join('; ')}`);
      errors.length = 0;
    } finally {
      await broken.close();
    }
  }],

  ['the page asks no other host for anything', async ({page, server}) => {
    const asked = [];
    page.on('request', (request) => asked.push(request.url()));
    await page.reload({waitUntil: 'load'});
    await scan(page, example);
    const foreign = asked.filter((url) => !url.startsWith(server.url) && !url.startsWith('blob:') &&
                                          !url.startsWith('data:'));
    checkEqual(foreign.join(' '), '', 'requests elsewhere');
    const served = new Set(server.requests);
    for (const name of ['/', '/page.js', '/style.css', '/worker.js', '/quorvel.js', '/quorvel.wasm']) {
      check(served.has(name), `${name} was not asked for: ${[...served].join(' ')}`);
    }
  }],
];

await runCases(cases);
