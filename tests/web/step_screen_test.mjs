// The page's screen after a scan that takes the lines at hand many at a
// time, against the page whose program goes line by line (built with the
// step switched off), on the same captures, in headless Chromium: every
// cell and the cursor as the page shows them, and the saved output, must
// be the same, and the step must have taken lines (the count the worker's
// batches carry), so that a step switched off, or one that takes a line
// whose field the screen does not show one cell a byte, fails here.
//
//   node step_screen_test.mjs SITE_DIR LINE_BY_LINE_PROGRAM_DIR
import {copyFileSync, cpSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {openPage, outputDigest, pick, readScreen, waitDone} from './browser.mjs';
import {Capture} from './capture_builder.mjs';
import {check, checkEqual, runCases} from './harness.mjs';
import {serve} from './static_server.mjs';

// The page with the line-by-line program in place of its own.
const lineByLineSite = mkdtempSync(join(tmpdir(), 'quorvel-line-by-line-site-'));
cpSync(resolve(process.argv[2]), lineByLineSite, {recursive: true});
for (const name of ['quorvel.js', 'quorvel.wasm']) {
  copyFileSync(join(resolve(process.argv[3]), name), join(lineByLineSite, name));
}
const lineByLine = await serve(lineByLineSite);
// The harness ends the process itself.
process.on('exit', () => rmSync(lineByLineSite, {recursive: true, force: true}));

// Before the page's own script runs: the last count of lines taken that
// the worker's batches carried, kept where the test can read it.
function countLinesTaken() {
  const PageWorker = window.Worker;
  window.linesTaken = null;
  window.Worker = class extends PageWorker {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        if (event.data.type === 'batch') window.linesTaken = event.data.linesTaken;
      });
    }
  };
}

// Scans `path` in `page` (loaded afresh with the count kept): the screen,
// the saved output's digest and the lines the scan took many at a time.
async function scanned(page, path) {
  await page.evaluateOnNewDocument(countLinesTaken);
  await page.reload({waitUntil: 'load'});
  const run = await pick(page, path);
  await waitDone(page, run);
  checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete',
             'how the run ended');
  const screen = await readScreen(page);
  const {sha256} = await outputDigest(page);
  const linesTaken = await page.evaluate(() => window.linesTaken);
  return {rows: screen.rows, cursor: screen.cursor, elements: screen.elements, sha256, linesTaken};
}

// The two pages' screens, cell by cell, the cursors and the saved outputs
// the same; the step took at least `least` lines.
async function compare({page, browserState}, path, least, what) {
  const step = await scanned(page, path);
  const {page: other} = await openPage(browserState.browser, lineByLine.url);
  let reference;
  try {
    reference = await scanned(other, path);
  } finally {
    await other.close();
  }
  checkEqual(reference.linesTaken, 0, `${what}: lines the line-by-line page took at once`);
  checkEqual(step.rows.length, 25, `${what}: rows`);
  step.rows.forEach((row, i) => {
    checkEqual(row, reference.rows[i], `${what}: row ${i}, against line by line`);
  });
  checkEqual(step.elements, 0, `${what}: elements inside the screen`);
  checkEqual(JSON.stringify(step.cursor), JSON.stringify(reference.cursor),
             `${what}: the cursor, against line by line`);
  checkEqual(step.sha256, reference.sha256, `${what}: the saved output, against line by line`);
  check(step.linesTaken >= least,
        `${what}: the step took ${step.linesTaken} lines, expected ${least} at least`);
  console.log(`${what}: the same screen; the step took ${step.linesTaken} lines`);
}

// The 4 bytes of a field with `byte` at place `at` among digits.
const fieldWith = (byte, at, digits) => {
  const field = digits.split('');
  field[at] = String.fromCharCode(byte);
  return field.join('');
};

// A seeded generator, so that a failure can be run again.
function generator(seed) {
  let s = seed >>> 0;
  return (n) => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (((t ^ (t >>> 14)) >>> 0) % n);
  };
}

// Lines of records (a quarter of them matches), others, controls and high
// bytes in both, lone LFs, CR alone, and long lines, from seed `seed`.
function randomCapture(seed) {
  const random = generator(seed);
  // Mostly digits; now and then any byte but CR and ^Z, LF among them.
  const byte = () => {
    if (random(8) !== 0) return String.fromCharCode(0x30 + random(10));
    const b = random(256);
    return b === 0x0d || b === 0x1a ? '\n' : String.fromCharCode(b);
  };
  const field = () => byte() + byte() + byte() + byte();
  const c = new Capture();
  let text = '';
  for (let i = 0; i < 3000; i += 1) {
    const kind = random(10);
    let line;
    if (kind < 7) {
      const first = field();
      line = first + byte() + (random(4) === 0 ? first : field());
    } else if (kind < 9) {
      line = '';
      for (let n = random(120); n > 0; n -= 1) line += byte();
    } else {
      line = 'l'.repeat(random(2) ? 300 + random(5000) : 40000);
    }
    text += line + (random(6) === 0 ? '\r' : '\r\n');
  }
  c.raw(text);
  return c;
}

const cases = [
  ['30,000 records, one in 9 a match, across the pieces the file is read in', async (context) => {
    const c = new Capture();
    for (let i = 0; i < 30_000; i += 1) {
      const sector = String(i % 10000).padStart(4, '0');
      c.record(i % 9 === 4 ? `${sector} ${sector}` : `${sector} x${sector.slice(1)}`);
    }
    // Across the first piece of 8 MiB, then records again.
    c.fillTo(8 * 1024 * 1024 + 5000);
    for (let i = 0; i < 3000; i += 1) c.record(i % 7 ? '0001 0002' : '0042 0042');
    await compare(context, context.file('records.txt', c.bytes()), 30_000, 'records');
  }],

  ['fields holding each byte 00h-FFh at each place', async (context) => {
    // Each byte but ^Z, which ends the data and so comes last, at each place
    // of the field, in a record that is no match and is followed by another
    // (so that its value is covered), and in a match; the LF is last of all
    // but the ^Z, so that the rows it moves are still on the screen.
    const bytesInOrder = [];
    for (let b = 0; b < 256; b += 1) if (b !== 0x0a && b !== 0x1a) bytesInOrder.push(b);
    bytesInOrder.push(0x0a);
    const c = new Capture();
    for (const b of bytesInOrder) {
      for (let at = 0; at < 4; at += 1) {
        const first = fieldWith(b, at, '1234');
        c.raw(`${first} 9999\r\n`);
        c.record('0001 0002');
        c.raw(`${first} ${first}\r\n`);
      }
    }
    c.raw('1\x1a34 1\x1a34\r\n0042 0042\r\n');
    await compare(context, context.file('bytes.txt', c.bytes()), 1000, 'every field byte');
  }],

  ['lone LFs in fields, in matches and in lines that are no records', async (context) => {
    const c = new Capture();
    for (let i = 0; i < 200; i += 1) c.record(i % 5 ? '0001 0002' : '0005 0005');
    for (const line of ['12\n4 9999', '0001 0002', '12\n4 12\n4', '\n234 0000', '0001 0002',
                        '123\n 123\n', '0003 0004', 'ab\ncd\nef\ngh', '0007 0007', '\n\n\n\n 1111',
                        '0008 0009', '0010 0010', '1\n\n4 5678', '0011 0012']) {
      c.raw(line + '\r\n');
    }
    await compare(context, context.file('lone-lf.txt', c.bytes()), 200, 'lone LFs');
  }],

  ['long lines among records, and lines the string space cannot hold whole', async (context) => {
    const c = new Capture();
    for (let i = 0; i < 100; i += 1) c.record(i % 3 ? '0100 0200' : '0300 0300');
    c.raw('7'.repeat(40000) + '1234 1234\r\n').record('5678 5678').record('0001 0002');
    c.raw('y'.repeat(100000) + '\r\n').record('0042 0042');
    c.raw('w'.repeat(32766) + '\r\n').raw('v'.repeat(32767) + '\r\n').record('0044 0045');
    for (let i = 0; i < 100; i += 1) c.record(i % 4 ? '0100 0200' : '0400 0400');
    c.raw('z'.repeat(2000) + '\r\n').record('0046 0047');
    await compare(context, context.file('long.txt', c.bytes()), 200, 'long lines');
  }],

  ['a match on the last line, and a last line with no line end', async (context) => {
    const last = new Capture();
    for (let i = 0; i < 500; i += 1) last.record(i % 10 ? '0001 0002' : '0003 0003');
    last.record('0777 0777');
    await compare(context, context.file('last-match.txt', last.bytes()), 500, 'a last-line match');
    const open = new Capture();
    for (let i = 0; i < 500; i += 1) open.record(i % 10 ? '0001 0002' : '0003 0003');
    open.raw('0888 0888');
    await compare(context, context.file('no-line-end.txt', open.bytes()), 499,
                  'a last line with no line end');
  }],

  ['random captures', async (context) => {
    for (const seed of [1, 2, 3, 4]) {
      await compare(context, context.file(`random-${seed}.txt`, randomCapture(seed).bytes()), 100,
                    `random capture ${seed}`);
    }
  }],
];

await runCases(cases);
