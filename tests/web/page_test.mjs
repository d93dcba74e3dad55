// The page as its users meet it, in headless Chromium: the screen after a
// scan (rows, glyphs, cursor, scrolling), the saved output of captures
// whose framing is hard where the file is read in pieces, a
// capture holding markup, a second file after the first, the same file
// picked again, a file dropped anywhere, the example, the count of records
// located, the hint for LF line ends and the scan with LF read as CR LF, a
// narrow window, the page's controls and its states, and that it asks no
// other host for anything.
//
//   node page_test.mjs SITE_DIR
import {cpSync, readFileSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {pick, readScreen, saveOutput, waitDone, waitInPage} from './browser.mjs';
import {Capture} from './capture_builder.mjs';
import {BANNER, REPORT, bytes, check, checkEqual, runCases} from './harness.mjs';
import {serve} from './static_server.mjs';

const BANNER_ROW = 'The Quorvel Locater, courtesy of Tandrick Enterprises';
// The host reads the file in pieces of 8 MiB, each one slice of the file
// that the worker reads from the browser.
const PIECE = 8 * 1024 * 1024;
const example = fileURLToPath(new URL('../../examples/capture.txt', import.meta.url));

// Waits for run `run`'s end, checks that it was complete, and gives the
// screen.
async function completed(page, run) {
  await waitDone(page, run);
  checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete',
             'how the run ended');
  return readScreen(page);
}

// Picks `path`, waits for the run's end, and gives the screen.
async function scan(page, path) {
  return completed(page, await pick(page, path));
}

// Clicks the button `selector` (by the keyboard, as Enter on it) and gives
// the run it starts.
async function press(page, selector) {
  const before = await page.evaluate(() => Number(document.body.dataset.run));
  await page.focus(selector);
  await page.keyboard.press('Enter');
  await waitInPage(page, (n) => Number(document.body.dataset.run) > n, before);
  return before + 1;
}

// What the page says, and what it offers, outside the screen.
function shown(page) {
  return page.evaluate(() => {
    const visible = (id) => !document.getElementById(id).hidden;
    return {
      status: document.getElementById('status').textContent,
      hint: visible('hint') ? document.getElementById('hint-text').textContent : null,
      again: visible('again'),
      save: visible('save') ? document.getElementById('save').textContent : null,
      saveName: document.getElementById('save').download,
    };
  });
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
    checkEqual((await shown(page)).status,
               'Pick a capture file, drop one anywhere on this page, or try the example.',
               'status');
  }],

  ['the whole page is shown as a drop zone until a file is picked', async ({page, file}) => {
    const zone = () => page.evaluate(() => {
      const style = getComputedStyle(document.body);
      const box = document.body.getBoundingClientRect();
      return {border: style.borderTopStyle, left: box.left, top: box.top,
              right: box.right - innerWidth, below: box.bottom >= innerHeight};
    });
    const before = await zone();
    checkEqual(before.border, 'dashed', 'border before a pick');
    checkEqual(JSON.stringify([before.left, before.top, before.right, before.below]),
               '[0,0,0,true]', 'the drop zone\'s edges against the window\'s');
    await scan(page, file('zone.txt', '0001 0001\r\n'));
    checkEqual((await zone()).border, 'solid', 'border after a pick');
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

  ['a file dropped anywhere on the page is scanned', async ({page, browserState}) => {
    const targets = ['screen', 'status', 'h1', 'body'];
    for (const [i, target] of targets.entries()) {
      const sector = String(i + 1).padStart(4, '0');
      const during = await page.evaluate((target, sector) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([`${sector} ${sector}\r\n`], `dropped-${target}.txt`));
        const element = target === 'body' || target === 'h1' ? document.querySelector(target) :
                                                                document.getElementById(target);
        const send = (type) => element.dispatchEvent(
            new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
        const accepted = !send('dragover');  // refused by default
        const shownAsZone = document.body.classList.contains('dropping');
        send('drop');
        return {accepted, shownAsZone,
                dropping: document.body.classList.contains('dropping'),
                run: Number(document.body.dataset.run)};
      }, target, sector);
      checkEqual(JSON.stringify(during),
                 JSON.stringify({accepted: true, shownAsZone: true, dropping: false,
                                 run: i + 1}),
                 `a drop onto ${target}`);
      await waitDone(page, i + 1);
      checkRows(await readScreen(page), ['', BANNER_ROW, '', REPORT + sector], `dropped on ${target}`);
      await checkOutput(page, browserState, BANNER + sector + REPORT + sector + '\r\n    ',
                        `dropped on ${target}`);
      checkEqual((await shown(page)).saveName, `dropped-${target}.txt.quorvel.txt`,
                 'the saved file\'s name');
    }
  }],

  ['the same file picked again, changed, starts a new scan', async ({page, browserState, file}) => {
    const path = file('again.txt', '0001 0001\r\n');
    await scan(page, path);
    // Picked again without anything cleared, as a user picks it: once
    // edited, once as it is.
    for (const [run, contents] of [[2, '0002 0002\r\n'], [3, '0002 0002\r\n']]) {
      file('again.txt', contents);
      const screen = await scan(page, path);
      checkEqual(await page.evaluate(() => document.body.dataset.run), String(run), 'data-run');
      checkRows(screen, ['', BANNER_ROW, '', REPORT + '0002'], `screen of run ${run}`);
      await checkOutput(page, browserState, BANNER + '0002' + REPORT + '0002\r\n    ',
                        `output of run ${run}`);
    }
  }],

  ['a file whose name is only blanks is scanned', async ({page, file}) => {
    for (const name of [' ', '   ']) {
      const screen = await scan(page, file(name, '0042 0042\r\n'));
      checkRows(screen, ['', BANNER_ROW, '', REPORT + '0042'], `a file named "${name}"`);
      checkEqual((await shown(page)).status.replace(/ \(\d+\.\d s\)\.$/, ''),
                 `Done: ${name} scanned, 1 record located`, 'status');
    }
  }],

  ['"Try the example" scans the example capture', async ({page, browserState, server}) => {
    const screen = await completed(page, await press(page, '#example'));
    checkRows(screen, ['', BANNER_ROW, '', REPORT + '0418', REPORT + '0420', REPORT + '0422'],
              'example');
    await checkOutput(page, browserState, readFileSync(
        fileURLToPath(new URL('../../examples/capture.expected', import.meta.url)), 'latin1'),
        'example');
    const now = await shown(page);
    check(/^Done: capture\.txt scanned, 3 records located \(\d+\.\d s\)\.$/.test(now.status),
          `status: ${now.status}`);
    checkEqual(now.hint, null, 'a hint');
    check(server.requests.includes('/examples/capture.txt'),
          `the example was not asked for: ${server.requests.join(' ')}`);
  }],

  ['the count of records located, outside the screen', async ({page, file}) => {
    // Thousands of reports, of which the screen keeps the last 24; a field
    // with a lone LF in it; none at all.
    const many = new Capture();
    for (let i = 0; i < 7000; i += 1) {
      const sector = String(i % 10000).padStart(4, '0');
      many.record(i % 7 === 3 ? `${sector} 9999` : `${sector} ${sector}`);
    }
    const lf = new Capture().raw('12\n4 12\n4\r\n', '12\n4' + REPORT + '12\n4\r\n').record('0001 0002');
    for (const [name, capture, count] of [['many.txt', many, '6,000 records'],
                                          ['lf-field.txt', lf, '1 record'],
                                          ['none.txt', new Capture().record('0001 0002'), '0 records']]) {
      await scan(page, file(name, capture.bytes()));
      const now = await shown(page);
      checkEqual(now.status.replace(/ \(\d+\.\d s\)\.$/, ''), `Done: ${name} scanned, ${count} located`,
                 `status for ${name}`);
      const progress = await page.evaluate(() => document.getElementById('progress-text').textContent);
      check(progress.endsWith(`(100%), ${count} located`), `progress for ${name}: ${progress}`);
    }
    const rows = (await readScreen(page)).rows;
    checkEqual(rows.filter((row) => row.startsWith(REPORT)).length, 0, 'reports on the last screen');
  }],

  ['LF line ends but no CR: a hint, and a scan with LF read as CR LF', async ({page, browserState, file}) => {
    // The file with CR LF line ends that a scan with LF read as CR LF
    // frames alike: lines that end where a piece of the file ends, a CR LF
    // split between two pieces, empty lines.
    const expected = new Capture();
    let lfOnly = '';
    const line = (text, output = '', end = '\n') => {
      expected.raw(text + '\r\n', output);
      lfOnly += text + end;
    };
    const record = (text) => {
      expected.record(text);
      lfOnly += text + '\n';
    };
    const fillTo = (offset) => {
      while (offset - lfOnly.length > 200) line('x'.repeat(99));
      line('y'.repeat(offset - lfOnly.length - 1));
    };
    record('0001 0001');
    record('0002 0003');
    line('');
    line('');
    fillTo(PIECE);                                   // an LF last in a piece
    record('0004 0004');
    fillTo(2 * PIECE - 41);
    line('z'.repeat(40), '', '\r\n');                // CR last, LF first in the next
    record('0005 0005');
    fillTo(3 * PIECE - 10);
    line('w'.repeat(10));                            // an LF first in a piece
    record('0006 0006');
    record('0007 0007');
    check(lfOnly.indexOf('\r') === 2 * PIECE - 1 && lfOnly[PIECE - 1] === '\n' &&
          lfOnly[3 * PIECE] === '\n', 'line ends where the pieces end');
    const path = file('lf.txt', bytes(lfOnly));

    // As it is: one line, no record, and a hint.
    await scan(page, path);
    let now = await shown(page);
    check(/^Done: lf\.txt scanned, 0 records located/.test(now.status), `status: ${now.status}`);
    checkEqual(now.hint, 'lf.txt has LF line ends but no CR. quorvel expects the CR LF line ' +
               'ends of DOS (or a CR alone), and takes an LF alone as part of a line: it read ' +
               'this file as one long line, which is no record.', 'hint');
    await checkOutput(page, browserState, BANNER + '    ', 'as it is');

    // With LF read as CR LF: the output of the file with CR LF, and the
    // page and the saved file's name say how it was read.
    const run = await press(page, '#lf-as-crlf');
    checkEqual((await shown(page)).status, 'Scanning lf.txt with its LF line ends read as CR LF.',
               'status while scanning');
    await completed(page, run);
    now = await shown(page);
    checkEqual(now.status.replace(/ \(\d+\.\d s\)\.$/, ''),
               'Done: lf.txt scanned with its LF line ends read as CR LF, 5 records located',
               'status');
    checkEqual(now.hint, null, 'the hint after the scan with LF read as CR LF');
    checkEqual(now.saveName, 'lf.txt.lf-as-crlf.quorvel.txt', 'the saved file\'s name');
    await checkOutput(page, browserState, expected.expected(), 'LF read as CR LF');

    // Picked again, the file is read as it is.
    await scan(page, path);
    now = await shown(page);
    check(now.hint !== null && /^Done: lf\.txt scanned, 0 records/.test(now.status),
          `status: ${now.status}; hint: ${now.hint}`);
    checkEqual(now.saveName, 'lf.txt.quorvel.txt', 'the saved file\'s name');
  }],

  ['a capture with CR LF or CR line ends gets no hint', async ({page, file}) => {
    for (const [name, contents] of [['crlf.txt', '0001 0002\r\n0003 0004\r\n'],
                                    ['cr.txt', '0001 0002\r0003 0004\r'],
                                    ['one-line.txt', 'no line end at all'],
                                    ['empty.txt', '']]) {
      await scan(page, file(name, contents));
      checkEqual((await shown(page)).hint, null, `a hint for ${name}`);
    }
  }],

  ['a narrow window: the screen scales down, nothing scrolls sideways', async ({page, file}) => {
    const lf = file('narrow.txt', '0001 0001\n0002 0002\n');
    for (const width of [1280, 420, 320]) {
      await page.setViewport({width, height: 900});
      await page.reload({waitUntil: 'load'});
      // The longest texts the page has: the LF hint and its offer.
      await scan(page, lf);
      const fit = await page.evaluate(() => {
        const display = document.getElementById('display').getBoundingClientRect();
        const screen = document.getElementById('screen');
        return {
          pageWidth: document.documentElement.scrollWidth,
          window: document.documentElement.clientWidth,
          displayRight: display.right,
          screenScrolls: document.getElementById('display').scrollWidth -
                         document.getElementById('display').clientWidth,
          cells: screen.getBoundingClientRect().width / parseFloat(getComputedStyle(screen).fontSize),
          fontSize: parseFloat(getComputedStyle(screen).fontSize),
          hint: !document.getElementById('hint').hidden,
        };
      });
      check(fit.hint, `no hint at ${width} px`);
      check(fit.pageWidth <= fit.window, `at ${width} px the page is ${fit.pageWidth} px wide`);
      check(fit.displayRight <= fit.window, `at ${width} px the screen ends at ${fit.displayRight} px`);
      checkEqual(fit.screenScrolls, 0, `at ${width} px the screen scrolls sideways by`);
      if (width === 1280) checkEqual(fit.fontSize, 16, 'the font size in a wide window');
      else check(fit.fontSize < 16 && fit.fontSize > 5, `at ${width} px a font of ${fit.fontSize} px`);
      checkRows(await readScreen(page), ['', BANNER_ROW], `the screen at ${width} px`);
    }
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
    for (const wanted of [/^button:Capture file/, /^button:Try the example$/, /^button:Stop$/,
                          /^link:Save output/,
                          /^progressbar:Read$/, /^status:/, /^StaticText:Done: capture.txt/,
                          /^region:Screen$/]) {
      check(named.some((n) => wanted.test(n)), `no ${wanted} in ${named.join(' | ')}`);
    }
  }],

  ['the keyboard reaches the picker, the saved output and the screen', async ({page}) => {
    await scan(page, example);
    const order = [];
    for (let i = 0; i < 4; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    // Stop is disabled once the run is over, so Tab passes it by.
    checkEqual(order.join(' '), 'capture example save screen', 'Tab order');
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
      const ended = await page.evaluate(() => ({
        outcome: document.body.dataset.outcome,
        status: document.getElementById('status').textContent,
        stop: document.getElementById('stop').disabled,
        save: document.getElementById('save').hidden,
      }));
      checkEqual(ended.outcome, 'failed', 'outcome');
      check(ended.status.startsWith('The scan could not run'), `status: ${ended.status}`);
      checkEqual(ended.stop, true, 'Stop disabled');
      checkEqual(ended.save, true, '"Save output" hidden');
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
