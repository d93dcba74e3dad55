// Long scans in the page, in headless Chromium: Stop in the middle of 5
// copies of a 20 M-record capture keeps the output the worker had sent (a prefix of
// the whole, offered as partial), ends the worker, leaves the keyboard on
// the controls, and a file picked next runs cleanly; a file appended to,
// cut short or removed while it is scanned is a read that failed, which
// the page says, offering to pick the file again; the
// worker's batches come a few times a second and the page draws at most
// once a frame; a 1 GiB capture with no CR is scanned with the memory of
// the browser's processes bounded, as the system counts it, and with that
// of the page and of its worker bounded as the browser itself counts it
// (each isolate's JavaScript heap and the ArrayBuffers' backing store,
// the WebAssembly memory among them); a 20 M-record capture takes little
// memory beyond the output kept for "Save output", and so does an output
// larger than the page keeps in its own memory, which is saved whole.
// Prints the figures it measured.
//
//   node long_runs_test.mjs SITE_DIR
import {createHash} from 'node:crypto';
import {once} from 'node:events';
import {appendFileSync, createReadStream, createWriteStream, existsSync, readFileSync,
        truncateSync, unlinkSync, writeFileSync} from 'node:fs';
import {fileURLToPath} from 'node:url';
import {PATIENCE_MS, outputDigest, pick, readScreen, saveOutput, waitDone, waitInPage}
  from './browser.mjs';
import {Capture} from './capture_builder.mjs';
import {BANNER, REPORT, check, checkEqual, runCases} from './harness.mjs';
import {watchMemory} from './process_memory.mjs';

const MiB = 1024 * 1024;
const GiB = 1024 * MiB;
const example = fileURLToPath(new URL('../../examples/capture.txt', import.meta.url));
const expectedExample = fileURLToPath(new URL('../../examples/capture.expected', import.meta.url));

// Record k of the long capture: sector k mod 10000, a match every 1000th.
function record(k) {
  const first = String(k % 10000).padStart(4, '0');
  const match = k % 1000 === 0;
  const second = match ? first : String((k + 1) % 10000).padStart(4, '0');
  return {line: `${first} ${second}\r\n`, output: first + (match ? REPORT + first + '\r\n' : '')};
}

// Writes `count` blocks that `block(i)` makes (strings of code units 0 to
// 255) to `path`.
async function writeBlocks(path, count, block) {
  const out = createWriteStream(path);
  for (let i = 0; i < count; i += 1) {
    if (!out.write(Buffer.from(block(i), 'latin1'))) await once(out, 'drain');
  }
  out.end();
  await once(out, 'finish');
}

const RECORDS = 20_000_000;
const PER_BLOCK = 100_000;
function recordBlock(i) {
  let text = '';
  for (let k = i * PER_BLOCK; k < (i + 1) * PER_BLOCK; k += 1) text += record(k).line;
  return text;
}

// SHA-256 of the first `size` bytes of the output of the whole long
// capture, or of `copies` of it one after another (the scan stopped before
// its end, so no erase), and the number of reports whose line end they
// hold.
function outputPrefix(size, copies = 1) {
  const hash = createHash('sha256');
  let left = size;
  let reports = 0;
  const take = (text) => {
    const piece = text.slice(0, left);
    hash.update(Buffer.from(piece, 'latin1'));
    left -= piece.length;
    return piece.endsWith('\r\n');
  };
  take(BANNER);
  for (let k = 0; k < copies * RECORDS && left > 0; k += 1) {
    if (take(record(k % RECORDS).output)) reports += 1;
  }
  return {sha256: hash.digest('hex'), reports};
}

// SHA-256 and size of the whole long capture's output, the erase included.
function wholeOutput() {
  const hash = createHash('sha256');
  let size = 0;
  const take = (text) => {
    hash.update(Buffer.from(text, 'latin1'));
    size += text.length;
  };
  take(BANNER);
  for (let k = 0; k < RECORDS; k += 1) take(record(k).output);
  take('    ');
  return {size, sha256: hash.digest('hex')};
}

// Counts, in the page, the messages from workers, the animation frames and
// the changes of the screen's text.
function countDrawing() {
  window.counted = {messages: 0, frames: 0, draws: 0};
  const OwnWorker = window.Worker;
  window.Worker = class extends OwnWorker {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        if (event.data.type === 'batch') window.counted.messages += 1;
      });
    }
  };
  const frame = () => {
    window.counted.frames += 1;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => { window.counted.draws += 1; })
        .observe(document.getElementById('screen'), {childList: true, characterData: true});
  });
}

// The heap and the ArrayBuffers of the page's isolate and of each worker's.
async function memory(page) {
  const usage = async (client) => {
    const u = await client.send('Runtime.getHeapUsage');
    return u.usedSize + (u.backingStorageSize ?? 0);
  };
  const pageClient = await page.createCDPSession();
  const figures = {page: await usage(pageClient), worker: 0};
  await pageClient.detach();
  for (const worker of page.workers()) {
    figures.worker += await usage(worker.client).catch(() => 0);
  }
  return figures;
}

const mib = (bytes) => (bytes / MiB).toFixed(1);

// The page shows only the reports of a run of records and scans the 20 M
// records in well under a second: Stop in the middle is pressed in 5
// copies of them, one after another.
const STOP_COPIES = 5;
async function copiesFile(scratch) {
  const one = await recordsFile(scratch);
  const path = `${scratch}/records-5.txt`;
  const out = createWriteStream(path);
  for (let i = 0; i < STOP_COPIES; i += 1) {
    const from = createReadStream(one);
    from.pipe(out, {end: false});
    await once(from, 'end');
  }
  out.end();
  await once(out, 'finish');
  return path;
}

// How many workers the page still has once the browser has had time to
// end them.
async function workersLeft(page) {
  const deadline = Date.now() + PATIENCE_MS;
  while (page.workers().length > 0 && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
  return page.workers().length;
}

// The 20 M-record capture, written once.
async function recordsFile(scratch) {
  const path = `${scratch}/records.txt`;
  if (!existsSync(path)) await writeBlocks(path, RECORDS / PER_BLOCK, recordBlock);
  return path;
}

// Scans `path` to its end while the browser's processes' memory is
// watched; gives that memory's growth and the digest of the saved output.
async function scanWatched(page, browserState, path) {
  const processes = watchMemory(browserState.browser);
  const run = await pick(page, path);
  await waitDone(page, run);
  const grown = await processes.stop();
  checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete', 'outcome');
  return {grown, saved: await outputDigest(page)};
}

const cases = [
  ['Stop in the middle of 5 copies of the 20 M records', async ({page, browserState, scratch}) => {
    const path = await copiesFile(scratch);
    await page.evaluateOnNewDocument(countDrawing);
    await page.reload({waitUntil: 'load'});
    const size = 11 * RECORDS * STOP_COPIES;

    const run = await pick(page, path);
    checkEqual(await page.evaluate(() => document.body.dataset.state), 'running', 'data-state');
    // Once the page has the second batch, so that the output kept is more
    // than one part: early still, as the whole scan takes little more than
    // a second on a fast machine.
    await waitInPage(page, () => window.counted.messages >= 2);
    const started = await page.evaluate(() => performance.now());
    checkEqual(await page.evaluate(() => document.getElementById('stop').disabled), false,
               'Stop enabled while running');
    // By the keyboard, as a user without a mouse stops it.
    await page.focus('#stop');
    await page.keyboard.press('Enter');
    await waitDone(page, run);
    checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'stopped', 'outcome');
    checkEqual(await workersLeft(page), 0, 'workers left after Stop');

    const read = await page.evaluate(() => document.getElementById('progress').value);
    check(read < size, `read ${read} of ${size}: not stopped in the middle`);
    const saved = await outputDigest(page);
    check(saved.size > BANNER.length && saved.size < 80_000_000 * STOP_COPIES,
          `saved ${saved.size} bytes: not the middle of the output`);
    const prefix = outputPrefix(saved.size, STOP_COPIES);
    checkEqual(saved.sha256, prefix.sha256, 'saved output is the start of the whole');
    const ended = await page.evaluate(() => ({
      focus: document.activeElement.id,
      status: document.getElementById('status').textContent,
      save: document.getElementById('save').textContent,
      saveName: document.getElementById('save').download,
      reports: document.getElementById('save-reports').textContent,
      reportsName: document.getElementById('save-reports').download,
    }));
    // The keyboard stays on the controls: Stop, now disabled, hands it on.
    checkEqual(ended.focus, 'save', 'focus after Stop');
    checkEqual(ended.saveName, 'records-5.txt.partial.quorvel.txt', 'the saved file\'s name');
    checkEqual(ended.save, `Save partial output (${saved.size.toLocaleString('en')} bytes)`,
               '"Save output"');
    checkEqual(ended.status.replace(/ \(\d+\.\d s\)\.$/, ''),
               'Stopped: the output and the reports up to here are kept', 'status');
    // The reports of the output kept: 32 bytes a line.
    checkEqual(ended.reportsName, 'records-5.txt.partial.reports.txt', 'the saved reports\' name');
    checkEqual(ended.reports, `Save partial reports (${(32 * prefix.reports).toLocaleString('en')} bytes)`,
               '"Save reports"');
    checkEqual(await page.evaluate(() => document.getElementById('report-count').textContent),
               `${prefix.reports.toLocaleString('en')} reports`, 'the count');
    const screen = await readScreen(page);
    // The screen and the output kept end at the same batch: the output
    // ends with the progress value the cursor stands after, or with the
    // report on the row above it.
    const [column, row] = screen.cursor;
    check(/^Quorvel located in sector \d{4} *$/.test(screen.rows[row - 1]),
          `a report above the cursor: ${screen.rows[row - 1]}`);
    const shown = column === 4 ? screen.rows[row].slice(0, 4) :
                                 screen.rows[row - 1].trimEnd() + '\r\n';
    check((column === 4 && /^\d{4}$/.test(shown)) || column === 0,
          `cursor ${screen.cursor} after a progress value: ${screen.rows[row]}`);
    check(saved.tail.endsWith(shown),
          `the output kept ends ${JSON.stringify(saved.tail)}, the screen ${JSON.stringify(shown)}`);

    // Batches, not one message per progress value; one draw a frame at most.
    const counted = await page.evaluate(() => window.counted);
    check(counted.messages >= 2, `${counted.messages} messages before the stop`);
    const seconds = (await page.evaluate(() => performance.now())) / 1000;
    check(counted.messages <= 10 * seconds + 5,
          `${counted.messages} messages in ${seconds.toFixed(1)} s`);
    check(counted.draws <= counted.frames, `${counted.draws} draws in ${counted.frames} frames`);
    console.log(`stopped after ${read} of ${size} bytes, ${saved.size} bytes of output kept, ` +
                `${counted.messages} messages from the worker, ${counted.draws} draws in ` +
                `${counted.frames} frames (${started.toFixed(0)} ms to the stop)`);

    // The next file runs cleanly.
    const again = await pick(page, example);
    await waitDone(page, again);
    checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete', 'next run');
    checkEqual((await readScreen(page)).rows[3].trimEnd(), REPORT + '0418', 'next screen');
    const output = await saveOutput(page, browserState);
    checkEqual(output.toString('latin1'), readFileSync(expectedExample, 'latin1'), 'next output');
  }],

  ['a file picked while a scan runs replaces it', async ({page, browserState, scratch}) => {
    const first = await pick(page, await recordsFile(scratch));
    await waitInPage(page, () => document.getElementById('progress').value > 0);
    const second = await pick(page, example);
    checkEqual(second, first + 1, 'data-run');
    await waitDone(page, second);
    checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete', 'outcome');
    checkEqual((await readScreen(page)).rows[3].trimEnd(), REPORT + '0418', 'screen');
    const output = await saveOutput(page, browserState);
    checkEqual(output.toString('latin1'), readFileSync(expectedExample, 'latin1'), 'output');
    checkEqual(await workersLeft(page), 0, 'workers left');
  }],

  ['a file changed or removed while it is scanned: a read that failed', async ({page, browserState, scratch}) => {
    // Records, then sparse zeros to 4 GiB, so that the change comes while
    // the scan runs, long before its end.
    const head = new Capture();
    for (let k = 0; k < 3000; k += 1) head.record(record(k).line.slice(0, 9));
    const size = 4 * GiB;
    const path = `${scratch}/changing.txt`;
    const changes = [
      ['appended to', () => appendFileSync(path, '0001 0001\r\n')],
      ['cut short', () => truncateSync(path, GiB)],
      ['removed', () => unlinkSync(path)],
    ];
    for (const [how, change] of changes) {
      writeFileSync(path, head.bytes());
      truncateSync(path, size);
      const run = await pick(page, path);
      await waitInPage(page, () => document.getElementById('progress').value > 0);
      change();
      await waitDone(page, run);
      const ended = await page.evaluate(() => ({
        outcome: document.body.dataset.outcome,
        read: document.getElementById('progress').value,
        status: document.getElementById('status').textContent,
        again: !document.getElementById('again').hidden,
        save: document.getElementById('save').hidden ? null : document.getElementById('save').textContent,
        saveName: document.getElementById('save').download,
      }));
      checkEqual(ended.outcome, 'read-failed', `outcome when ${how}`);
      check(ended.read < size, `when ${how}: read ${ended.read} of ${size} bytes`);
      checkEqual(ended.status.replace(/ \(\d+\.\d s\)\.$/, ''),
                 'changing.txt could not be read: it has changed or been removed since it was ' +
                 'picked. The output and the reports up to there are kept. Pick ' +
                 'it again to scan it as it is now', `status when ${how}`);
      checkEqual(await page.evaluate(() => document.getElementById('report-count').textContent),
                 '3 reports', `the count when ${how}`);
      checkEqual(ended.again, true, `"Pick it again" when ${how}`);
      const expected = head.expected();
      checkEqual(ended.save, `Save partial output (${expected.length.toLocaleString('en')} bytes)`, `"Save output" when ${how}`);
      checkEqual(ended.saveName, 'changing.txt.partial.quorvel.txt', 'the saved file\'s name');
      const saved = await saveOutput(page, browserState);
      checkEqual(saved.toString('latin1'), expected, `output when ${how}`);
      console.log(`${how}: read ${ended.read} of ${size} bytes`);
    }

    // Picked again, as it is now.
    writeFileSync(path, '0009 0009\r\n');
    const [chooser] = await Promise.all([page.waitForFileChooser({timeout: PATIENCE_MS}),
                                         page.click('#pick-again')]);
    const before = await page.evaluate(() => Number(document.body.dataset.run));
    await chooser.accept([path]);
    await waitDone(page, before + 1);
    checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete', 'picked again');
    checkEqual((await saveOutput(page, browserState)).toString('latin1'),
               BANNER + '0009' + REPORT + '0009\r\n    ', 'output picked again');
  }],

  ['a 1 GiB capture with no CR, in bounded memory', async ({page, browserState, scratch}) => {
    // Sparse zeros: one line of 1 GiB, so that the output kept is tiny and
    // whatever the browser's processes grow by is the scan's own.
    const path = `${scratch}/no-cr.txt`;
    writeFileSync(path, '');
    truncateSync(path, 1024 * MiB);

    const before = await memory(page);
    const processes = watchMemory(browserState.browser);
    const run = await pick(page, path);
    const peak = {page: before.page, worker: 0};
    let samples = 0;
    for (;;) {
      const state = await page.evaluate(() => document.body.dataset.state);
      if (state === 'done') break;
      const now = await memory(page).catch(() => null);
      if (now) {
        peak.page = Math.max(peak.page, now.page);
        if (now.worker > 0) samples += 1;
        peak.worker = Math.max(peak.worker, now.worker);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    await waitDone(page, run);
    const grown = await processes.stop();
    const elapsed = await page.evaluate(() => Number(document.body.dataset.elapsedMs));
    checkEqual(await page.evaluate(() => document.body.dataset.outcome), 'complete', 'outcome');
    const saved = await outputDigest(page);
    checkEqual(saved.size, BANNER.length + 4, 'output size');
    checkEqual(saved.sha256, createHash('sha256').update(Buffer.from(BANNER + '    ', 'latin1'))
                                 .digest('hex'), 'output');
    check(samples >= 3, `only ${samples} samples of the worker's memory`);
    const growth = grown.peak - grown.before;
    console.log(`1 GiB without CR: ${(elapsed / 1000).toFixed(2)} s; the browser's processes grew ` +
                `by ${mib(growth)} MiB at most (${mib(grown.before)} MiB before, largest ` +
                `${grown.largest.kind} ${mib(grown.largest.bytes)} MiB, ${grown.samples} ` +
                `samples); peak heaps: page ${mib(peak.page)} MiB (${mib(before.page)} before), ` +
                `worker ${mib(peak.worker)} MiB (${samples} samples)`);
    check(grown.samples >= 3, `only ${grown.samples} samples of the processes' memory`);
    check(growth <= 64 * MiB, `the browser's processes grew by ${mib(growth)} MiB`);
    check(peak.worker < 96 * MiB, `the worker took ${mib(peak.worker)} MiB`);
    check(peak.page < 32 * MiB, `the page took ${mib(peak.page)} MiB`);
  }],

  ['a 20 M-record capture: memory beyond the output kept is bounded', async ({page, browserState, scratch}) => {
    const path = await recordsFile(scratch);
    const {grown, saved} = await scanWatched(page, browserState, path);
    const whole = wholeOutput();
    checkEqual(saved.size, whole.size, 'output size');
    checkEqual(saved.sha256, whole.sha256, 'output');
    // The output is kept for "Save output", in the page's chunks.
    const beyond = grown.peak - grown.before - saved.size;
    const elapsed = await page.evaluate(() => Number(document.body.dataset.elapsedMs));
    console.log(`20 M records: ${(elapsed / 1000).toFixed(2)} s; the browser's processes grew by ` +
                `${mib(grown.peak - grown.before)} ` +
                `MiB, ${mib(beyond)} MiB beyond the ${mib(saved.size)} MiB of output kept ` +
                `(largest ${grown.largest.kind} ${mib(grown.largest.bytes)} MiB, ` +
                `${grown.samples} samples)`);
    check(grown.samples >= 3, `only ${grown.samples} samples of the processes' memory`);
    check(beyond <= 64 * MiB, `the browser's processes grew by ${mib(beyond)} MiB beyond the output`);
  }],

  ['an output past what the page keeps in its own memory: saved whole, memory bounded', async ({page, browserState, scratch}) => {
    // Every record a report, 36 bytes of output for its 11, so that 5 M of
    // them write more than the 128 MiB the page keeps as it is.
    const count = 5_000_000;
    const each = '0007' + REPORT + '0007\r\n';
    const path = `${scratch}/reports.txt`;
    await writeBlocks(path, count / PER_BLOCK, () => '0007 0007\r\n'.repeat(PER_BLOCK));
    const {grown, saved} = await scanWatched(page, browserState, path);
    const hash = createHash('sha256').update(Buffer.from(BANNER, 'latin1'));
    const block = Buffer.from(each.repeat(PER_BLOCK), 'latin1');
    for (let i = 0; i < count / PER_BLOCK; i += 1) hash.update(block);
    hash.update('    ');
    const size = BANNER.length + count * each.length + 4;
    checkEqual(saved.size, size, 'output size');
    check(size > 128 * MiB, `only ${size} bytes of output`);
    checkEqual(saved.sha256, hash.digest('hex'), 'output');
    // Beyond the 20 M records' allowance: the bytes past the 128 MiB go
    // into Blobs, one more copy of them while the browser takes them in;
    // and the list's sectors, 4 bytes a report in an array that doubles as
    // it grows.
    const beyond = grown.peak - grown.before - saved.size;
    const allowed = 64 * MiB + (size - 128 * MiB) + 2 * 4 * count;
    console.log(`5 M reports: the browser's processes grew by ${mib(grown.peak - grown.before)} ` +
                `MiB, ${mib(beyond)} MiB beyond the ${mib(saved.size)} MiB of output kept ` +
                `(largest ${grown.largest.kind} ${mib(grown.largest.bytes)} MiB, ` +
                `${grown.samples} samples; ${mib(allowed)} MiB allowed)`);
    check(grown.samples >= 3, `only ${grown.samples} samples of the processes' memory`);
    check(beyond <= allowed, `the browser's processes grew by ${mib(beyond)} MiB beyond the output`);
  }],
];

await runCases(cases);
