// The page as its users meet it, in headless Chromium: the screen after a
// scan (rows, glyphs, cursor, scrolling), the saved output of captures
// whose framing is hard where the file is read in pieces, a
// capture holding markup, a second file after the first, the same file
// picked again, a file dropped anywhere (and no offer of it on a touch
// screen), the example, the list of reports with its count at 100,000
// reports, "Save reports" against the reports pulled out of the saved
// output, the progress bar on a 50 MB capture, the hint for LF line ends
// and the scan with LF read as CR LF, a phone's narrow window, the page's
// controls and its states, the worker short of memory for its stream's
// room, and that it asks no other host for anything.
//
//   node page_test.mjs SITE_DIR
import {execFileSync} from 'node:child_process';
import {cpSync, readFileSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {pick, press, readScreen, saveOutput, waitDone, waitInPage} from './browser.mjs';
import {Capture} from './capture_builder.mjs';
import {BANNER, REPORT, bytes, check, checkEqual, runCases} from './harness.mjs';
import {serve} from './static_server.mjs';

const BANNER_ROW = 'The Quorvel Locater, courtesy of Tandrick Enterprises';
// The host reads the file in pieces of 8 MiB, each one slice of the file
// that the worker reads from the browser.
const PIECE = 8 * 1024 * 1024;
// The worker reads the file's stream through a room of 1 MiB, or a smaller
// one where the browser is short of memory.
const ROOM = 1024 * 1024;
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
      reportsName: document.getElementById('save-reports').download,
      count: document.getElementById('report-count').textContent,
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
    // The README's picture of the page shows this screen: the terminal's,
    // whose text it is drawn from (tests/picture_test.sh).
    const pictured = readFileSync(fileURLToPath(
        new URL('../../docs/pictures/terminal.txt', import.meta.url)), 'utf8').trimEnd().split('\n');
    checkRows(screen, pictured, 'the pictured screen');
    checkEqual((await shown(page)).count, '3 reports', 'the count');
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
    checkEqual(await page.evaluate(() => document.querySelectorAll('a[download]').length), 2,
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
                 `Done: ${name} scanned`, 'status');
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
    check(/^Done: capture\.txt scanned \(\d+\.\d s\)\.$/.test(now.status),
          `status: ${now.status}`);
    checkEqual(now.count, '3 reports', 'the count');
    checkEqual(now.hint, null, 'a hint');
    check(server.requests.includes('/examples/capture.txt'),
          `the example was not asked for: ${server.requests.join(' ')}`);
  }],

  ['the list of reports and its count, shown once, at 100,000 reports', async ({page, file}) => {
    // 100,000 reports among records that are none, of which the screen
    // keeps the last 24; a sector with a lone LF and one with a high byte
    // in it; none at all.
    const many = new Capture();
    const sectors = [];
    for (let i = 0; i < 110_000; i += 1) {
      const sector = String(i % 10000).padStart(4, '0');
      if (i % 11 === 3) {
        many.record(`${sector} none`);
      } else {
        many.record(`${sector} ${sector}`);
        sectors.push(sector);
      }
    }
    checkEqual(sectors.length, 100_000, 'reports in the capture');
    const listed = () => page.evaluate(() => {
      const list = document.getElementById('report-list');
      const rows = [...document.querySelectorAll('#report-rows li')];
      const inView = rows.filter((row) => {
        const box = row.getBoundingClientRect();
        const view = list.getBoundingClientRect();
        return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
      });
      return {rows: rows.length, shown: !list.hidden,
              first: inView.length ? [Number(inView[0].getAttribute('aria-posinset')),
                                      inView[0].textContent] : null,
              last: inView.length ? [Number(inView.at(-1).getAttribute('aria-posinset')),
                                     inView.at(-1).textContent] : null,
              size: rows.length ? rows[0].getAttribute('aria-setsize') : null,
              text: document.body.innerText};
    });
    const scrollTo = async (where) => {
      await page.evaluate((where) => {
        const list = document.getElementById('report-list');
        list.scrollTop = where === 'end' ? list.scrollHeight : where * (list.scrollHeight - list.clientHeight);
      }, where);
      // The rows are drawn at the scroll, before the next frame.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
      return listed();
    };

    await scan(page, file('many.txt', many.bytes()));
    let now = await listed();
    checkEqual((await shown(page)).count, '100,000 reports', 'the count');
    checkEqual(now.shown, true, 'the list shown');
    checkEqual(now.text.split('100,000 reports').length - 1, 1, 'the count shown once');
    checkEqual(now.text.split('100,000').length - 1, 1, 'the number 100,000 shown once');
    check(now.rows < 100, `${now.rows} rows drawn of 100,000`);
    checkEqual(now.size, '100000', 'aria-setsize');
    checkEqual(JSON.stringify(now.first), JSON.stringify([1, sectors[0]]), 'the first row');
    now = await scrollTo(0.5);
    check(now.first !== null && Math.abs(now.first[0] - 50_000) < 20 &&
          now.first[1] === sectors[now.first[0] - 1], `half way: ${JSON.stringify(now.first)}`);
    now = await scrollTo('end');
    checkEqual(JSON.stringify(now.last), JSON.stringify([100_000, sectors.at(-1)]), 'the last row');
    check(now.rows < 100, `${now.rows} rows drawn at the end`);
    // Every row in view holds its own report's sector.
    const rows = await page.evaluate(() => [...document.querySelectorAll('#report-rows li')].map(
        (row) => [Number(row.getAttribute('aria-posinset')), row.textContent]));
    for (const [n, text] of rows) checkEqual(text, sectors[n - 1], `row ${n}`);

    const odd = new Capture().raw('12\n4 12\n4\r\n', '12\n4' + REPORT + '12\n4\r\n')
        .raw('\xdb\\ab \xdb\\ab\r\n', '\xdb\\ab' + REPORT + '\xdb\\ab\r\n').record('0001 0002');
    for (const [name, capture, count, shownRows] of [
      ['odd.txt', odd, '2 reports', ['12\\x0a4', '\\xdb\\x5cab']],
      ['one.txt', new Capture().record('0042 0042'), '1 report', ['0042']],
      ['none.txt', new Capture().record('0001 0002'), '0 reports', []]]) {
      await scan(page, file(name, capture.bytes()));
      now = await listed();
      checkEqual(now.text.split(count).length - 1, 1, `the count for ${name} shown once`);
      checkEqual(now.shown, shownRows.length > 0, `the list shown for ${name}`);
      const texts = await page.evaluate(() => [...document.querySelectorAll('#report-rows li')]
          .map((row) => row.textContent));
      checkEqual(JSON.stringify(texts), JSON.stringify(shownRows), `the rows for ${name}`);
      const progress = await page.evaluate(() => document.getElementById('progress-text').textContent);
      check(/ \(100%\)$/.test(progress), `progress for ${name}: ${progress}`);
    }
  }],

  ['"Save reports": the report lines alone, as grep pulls them out of the saved output', async ({page, browserState, file, scratch}) => {
    const glyphs = new Capture();
    for (let i = 0; i < 3000; i += 1) {
      const sector = String(i).padStart(4, '0');
      glyphs.record(i % 3 ? `${sector} ${sector}` : `${sector} 9999`);
    }
    glyphs.record('\xdb\xb0\x00\x7f \xdb\xb0\x00\x7f').record('\x1b[2J \x1b[2J').record('.... ....');
    for (const [k, [name, path, expectedOutput]] of [
      ['capture.txt', example, readFileSync(fileURLToPath(new URL('../../examples/capture.expected', import.meta.url)), 'latin1')],
      ['glyphs.txt', file('glyphs.txt', glyphs.bytes()), glyphs.expected()],
      ['none.txt', file('none.txt', '0001 0002\r\n'), BANNER + '0001    ']].entries()) {
      await scan(page, path);
      // Each file is made when its link is first reached for: by the
      // keyboard for one link, by the mouse for the other.
      const [outputBy, reportsBy] = k % 2 ? ['mouse', 'keyboard'] : ['keyboard', 'mouse'];
      const output = await saveOutput(page, browserState, '#save', outputBy);
      checkEqual(output.toString('latin1'), expectedOutput, `"Save output" for ${name}, unchanged`);
      const saved = join(scratch, `${name}.output`);
      writeFileSync(saved, output);
      let pulled = '';
      try {
        pulled = execFileSync('grep', ['-ao', 'Quorvel located in sector ....', saved],
                              {env: {...process.env, LC_ALL: 'C'}}).toString('latin1');
      } catch (error) {
        if (error.status !== 1) throw error;  // 1: no line found
      }
      const lines = (await saveOutput(page, browserState, '#save-reports', reportsBy)).toString('latin1');
      checkEqual(lines, pulled.replace(/\n/g, '\r\n'), `"Save reports" for ${name}`);
      const now = await shown(page);
      checkEqual(now.reportsName, `${name}.reports.txt`, 'the saved reports\' name');
    }
  }],

  ['the progress bar follows the bytes taken in, to 100% only at "Done"', async ({page, file}) => {
    // 50 MB of records, one in 100 a report.
    const block = new Capture();
    for (let i = 0; i < 100; i += 1) block.record(i === 7 ? '0007 0007' : '0001 0002');
    const size = 50_000_000;
    const path = file('fifty.txt', Buffer.alloc(size, block.bytes()));
    await page.evaluate(() => {
      window.seen = [];
      const progress = document.getElementById('progress');
      new MutationObserver(() => {
        window.seen.push([Number(progress.value), Number(progress.max), document.body.dataset.state,
                          document.getElementById('progress-text').textContent]);
      }).observe(progress, {attributes: true, attributeFilter: ['value', 'max']});
    });
    await scan(page, path);
    const seen = await page.evaluate(() => window.seen);
    const running = seen.filter(([, max, state]) => state === 'running' && max === size);
    const values = running.map(([value]) => value);
    check(values.every((v, i) => i === 0 || v >= values[i - 1]), `the bar went back: ${values}`);
    const distinct = [...new Set(values)];
    check(distinct.length >= 5, `${distinct.length} values before the end: ${distinct}`);
    check(values.every((v) => v < size), `100% before the end: ${values}`);
    check(running.every(([, , , text]) => !text.includes('(100%)')), 'the text says 100% before the end');
    const last = seen.at(-1);
    checkEqual(JSON.stringify(last.slice(0, 3)), JSON.stringify([size, size, 'done']), 'the bar at the end');
    check(last[3] === '50.0 MB of 50.0 MB (100%)', `the text at the end: ${last[3]}`);
    console.log(`progress on 50 MB: ${distinct.map((v) => (v / 1e6).toFixed(1)).join(' ')} MB, then 100%`);
  }],

  ['a touch screen with no fine pointer: no drop is offered', async ({page}) => {
    await page.emulate({viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                                   hasTouch: true},
                        userAgent: await page.browser().userAgent()});
    const client = await page.createCDPSession();
    await client.send('Emulation.setEmitTouchEventsForMouse', {enabled: true, configuration: 'mobile'});
    await page.reload({waitUntil: 'load'});
    const offer = await page.evaluate(() => ({
      fine: matchMedia('(any-pointer: fine)').matches,
      text: document.body.innerText,
      border: getComputedStyle(document.body).borderTopStyle,
    }));
    checkEqual(offer.fine, false, 'a fine pointer under touch emulation');
    check(!/drop/i.test(offer.text), `a drop offered: ${offer.text}`);
    checkEqual(offer.border, 'solid', 'the page\'s border');
    checkEqual((await shown(page)).status, 'Pick a capture file or try the example.', 'status');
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
    check(/^Done: lf\.txt scanned \(/.test(now.status), `status: ${now.status}`);
    checkEqual(now.count, '0 reports', 'the count');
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
               'Done: lf.txt scanned with its LF line ends read as CR LF', 'status');
    checkEqual(now.count, '5 reports', 'the count');
    checkEqual(now.hint, null, 'the hint after the scan with LF read as CR LF');
    checkEqual(now.saveName, 'lf.txt.lf-as-crlf.quorvel.txt', 'the saved file\'s name');
    await checkOutput(page, browserState, expected.expected(), 'LF read as CR LF');

    // Picked again, the file is read as it is.
    await scan(page, path);
    now = await shown(page);
    check(now.hint !== null && /^Done: lf\.txt scanned \(/.test(now.status),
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

  ['a phone\'s window: text of 12 px at least, the screen box scrolls sideways, the page does not', async ({page, file}) => {
    const lf = file('narrow.txt', '0001 0001\n0002 0002\n');
    for (const width of [1280, 390, 320]) {
      await page.setViewport({width, height: 900});
      await page.reload({waitUntil: 'load'});
      // The longest texts the page has: the LF hint and its offer.
      await scan(page, lf);
      const fit = await page.evaluate(() => {
        const display = document.getElementById('display');
        const box = display.getBoundingClientRect();
        const screen = document.getElementById('screen');
        const before = display.scrollLeft;
        display.scrollLeft = 1e6;
        const scrolledTo = display.scrollLeft;
        display.scrollLeft = before;
        window.scrollTo(1e6, 0);
        const pageScrolled = window.scrollX;
        // The smallest font of any text shown.
        let smallest = Infinity;
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const element = node.parentElement;
          if (!node.textContent.trim() || element.closest('[hidden], .visually-hidden')) continue;
          smallest = Math.min(smallest, parseFloat(getComputedStyle(element).fontSize));
        }
        return {
          pageWidth: document.documentElement.scrollWidth,
          window: document.documentElement.clientWidth,
          pageScrolled,
          displayRight: box.right,
          screenScrolls: display.scrollWidth - display.clientWidth,
          scrolledTo,
          fontSize: parseFloat(getComputedStyle(screen).fontSize),
          smallest,
          hint: !document.getElementById('hint').hidden,
        };
      });
      check(fit.hint, `no hint at ${width} px`);
      check(fit.pageWidth <= fit.window, `at ${width} px the page is ${fit.pageWidth} px wide`);
      checkEqual(fit.pageScrolled, 0, `at ${width} px the page scrolls sideways by`);
      check(fit.displayRight <= fit.window, `at ${width} px the screen ends at ${fit.displayRight} px`);
      check(fit.smallest >= 12, `at ${width} px text of ${fit.smallest} px`);
      if (width === 1280) {
        checkEqual(fit.fontSize, 16, 'the font size in a wide window');
        checkEqual(fit.screenScrolls, 0, `at ${width} px the screen scrolls sideways by`);
      } else {
        check(fit.fontSize >= 12 && fit.fontSize < 16, `at ${width} px a font of ${fit.fontSize} px`);
        check(fit.screenScrolls > 0 && fit.scrolledTo === fit.screenScrolls,
              `at ${width} px the screen box scrolls by ${fit.scrolledTo} of ${fit.screenScrolls} px`);
      }
      checkRows(await readScreen(page), ['', BANNER_ROW], `the screen at ${width} px`);
      console.log(`at ${width} px: the screen's text ${fit.fontSize.toFixed(1)} px, its box scrolls ` +
                  `${fit.screenScrolls} px`);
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
                          /^link:Save output/, /^link:Save reports/, /^heading:3 reports$/,
                          /^progressbar:Read$/, /^status:/, /^StaticText:Done: capture.txt/,
                          /^region:Screen$/]) {
      check(named.some((n) => wanted.test(n)), `no ${wanted} in ${named.join(' | ')}`);
    }
  }],

  ['the keyboard reaches the picker, the saved output and the screen', async ({page}) => {
    await scan(page, example);
    const order = [];
    for (let i = 0; i < 6; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    // Stop is disabled once the run is over, so Tab passes it by.
    checkEqual(order.join(' '), 'capture example save save-reports screen report-list', 'Tab order');
  }],

  ['short of memory for the stream\'s room, the worker reads through a smaller one', async ({page, browserState, scratch, file}) => {
    // The site with a worker whose browser refuses the room's sizes above
    // the least that the picked file's name gives, as a browser short of
    // memory refuses a new ArrayBuffer, and tells the page each size asked.
    const site = join(scratch, 'short-site');
    cpSync(resolve(process.argv[2]), site, {recursive: true});
    writeFileSync(join(site, 'worker.js'), readFileSync(join(site, 'worker.js'), 'utf8') + `
(function() {
  const Own = self.ArrayBuffer;
  const sizes = new Set();
  for (let size = ${ROOM}; size >= 512; size /= 2) sizes.add(size);
  self.ArrayBuffer = new Proxy(Own, {
    construct: function(target, args) {
      const given = /^above-(\\d+)-/.exec(self.Module ? self.Module.picked.name : '');
      if (given !== null && sizes.has(args[0])) {
        const refused = args[0] > Number(given[1]);
        postMessage({type: 'room-asked', size: args[0], refused: refused});
        if (refused) throw new RangeError('Array buffer allocation failed');
      }
      return Reflect.construct(target, args);
    },
  });
})();
`);
    const short = await serve(site);
    try {
      await page.goto(short.url, {waitUntil: 'load'});
      await page.evaluate(() => {
        window.roomAsked = [];
        const OwnWorker = window.Worker;
        window.Worker = class extends OwnWorker {
          constructor(...args) {
            super(...args);
            this.addEventListener('message', (event) => {
              if (event.data.type === 'room-asked') {
                window.roomAsked.push(`${event.data.size}${event.data.refused ? ' refused' : ''}`);
              }
            });
          }
        };
      });
      // Records one after another, so that one stands across every edge of
      // every room, and more than the whole room.
      const c = new Capture();
      for (let i = 0; c.length < 1.5 * ROOM; i += 1) {
        const sector = String(i % 10000).padStart(4, '0');
        c.record(i % 7 ? `${sector} 9999` : `${sector} ${sector}`);
      }
      // Each size in turn the largest had, and then none.
      for (let least = ROOM; least >= 256; least /= 2) {
        const name = `above-${least}-records.txt`;
        const run = await pick(page, file(name, c.bytes()));
        await waitDone(page, run);
        const ended = await page.evaluate(() => ({
          outcome: document.body.dataset.outcome,
          status: document.getElementById('status').textContent.replace(/ \(\d+\.\d s\)\.$/, ''),
          again: !document.getElementById('again').hidden,
          asked: window.roomAsked.splice(0).join(', '),
        }));
        const asked = [];
        for (let size = ROOM; size > least && size >= 512; size /= 2) asked.push(`${size} refused`);
        if (least >= 512) asked.push(`${least}`);
        checkEqual(ended.asked, asked.join(', '), `the sizes asked with ${least} had`);
        if (least >= 512) {
          checkEqual(ended.outcome, 'complete', `outcome with ${least} had`);
          await checkOutput(page, browserState, c.expected(), `with ${least} had`);
        } else {
          // As any read the browser refuses: the scan of nothing read.
          checkEqual(ended.outcome, 'read-failed', 'outcome with no size had');
          checkEqual(ended.status, `${name} could not be read: it has changed or been removed ` +
                     'since it was picked. The output and the reports up to there are kept. ' +
                     'Pick it again to scan it as it is now', 'status with no size had');
          checkEqual(ended.again, true, '"Pick again" with no size had');
          await checkOutput(page, browserState, new Capture().expected(), 'with no size had');
        }
      }
    } finally {
      await short.close();
    }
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
