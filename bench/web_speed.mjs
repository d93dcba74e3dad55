// Side-by-side timing of the page (in headless Chromium) against the native
// program on the same captures: 1 M and 20 M records (as bench/run.sh makes
// them) and 1 GiB without a CR. Runs interleave; prints medians, the
// ratios, and the peak memory of the page and of its worker as the browser
// counts it. Checks first that both write the same bytes.
//
//   node bench/web_speed.mjs NATIVE_BUILD_DIR WEB_SITE_DIR [RUNS]
//
// Needs npm ci in tests/web (puppeteer-core) and Debian's chromium. The
// page's time runs from the pick to the end of the run with its last
// screen drawn (the worker's start and the program's loading included);
// the native time is the process's, output redirected to a file.
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {closeSync, mkdtempSync, openSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {launch, openPage, outputDigest, pick, waitDone} from '../tests/web/browser.mjs';
import {serve} from '../tests/web/static_server.mjs';

const [nativeBuild, site, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const program = resolve(nativeBuild, 'quorvel');
const makeCapture = resolve(nativeBuild, 'bench/quorvel_make_capture');
const data = mkdtempSync(join(tmpdir(), 'quorvel-web-speed-'));
const MiB = 1024 * 1024;

function sh(command, args, options = {}) {
  const result = spawnSync(command, args, {stdio: ['ignore', 'inherit', 'inherit'], ...options});
  if (result.status !== 0) throw new Error(`${command} failed`);
}
function capture(name, records) {
  const path = join(data, name);
  const out = openSync(path, 'w');
  sh(makeCapture, [String(records), '20261222'], {stdio: ['ignore', out, 'inherit']});
  closeSync(out);
  return path;
}

// One native run: seconds, and the output's digest.
function nativeRun(path) {
  const outPath = join(data, 'native.out');
  const out = openSync(outPath, 'w');
  const start = process.hrtime.bigint();
  sh(program, [path], {stdio: ['ignore', out, 'inherit']});
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  closeSync(out);
  const digest = createHash('sha256').update(readFileSync(outPath)).digest('hex');
  return {seconds, digest};
}

async function heap(client) {
  const u = await client.send('Runtime.getHeapUsage');
  return u.usedSize + (u.backingStorageSize ?? 0);
}

// One run in a fresh page: seconds, the output's digest, peak memory.
async function pageRun(browserState, url, path) {
  const {page} = await openPage(browserState.browser, url);
  const client = await page.createCDPSession();
  const peak = {page: 0, worker: 0};
  const run = await pick(page, path);
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak.page = Math.max(peak.page, await heap(client).catch(() => 0));
      for (const w of page.workers()) {
        peak.worker = Math.max(peak.worker, await heap(w.client).catch(() => 0));
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  await waitDone(page, run);
  sampling = false;
  await sampler;
  peak.page = Math.max(peak.page, await heap(client));
  const seconds = await page.evaluate(() => Number(document.body.dataset.elapsedMs)) / 1000;
  const {sha256} = await outputDigest(page);
  await page.close();
  return {seconds, digest: sha256, peak};
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serve(resolve(site));
const browserState = await launch();
try {
  console.log(`generating captures in ${data}`);
  const captures = [
    ['1 M records', capture('1m.txt', 1_000_000)],
    ['20 M records', capture('20m.txt', 20_000_000)],
    ['1 GiB without CR', join(data, 'nocr.txt')],
    ['without CR, as large as the 20 M records', join(data, 'nocr-20m.txt')],
  ];
  sh('truncate', ['-s', '1G', captures[2][1]]);
  sh('truncate', ['-s', String(statSync(captures[1][1]).size), captures[3][1]]);
  const times = new Map(captures.map(([name]) => [name, {native: [], page: [], peak: {page: 0, worker: 0}}]));
  for (let i = 0; i < runs; i += 1) {
    for (const [name, path] of captures) {
      const t = times.get(name);
      const native = nativeRun(path);
      const inPage = await pageRun(browserState, server.url, path);
      if (native.digest !== inPage.digest) throw new Error(`${name}: the outputs differ`);
      t.native.push(native.seconds);
      t.page.push(inPage.seconds);
      t.peak.page = Math.max(t.peak.page, inPage.peak.page);
      t.peak.worker = Math.max(t.peak.worker, inPage.peak.worker);
    }
  }
  console.log(`same bytes from both; ${runs} interleaved runs each, medians:`);
  console.log('| capture | native | page | page / native | peak: page, worker |');
  console.log('|---|---|---|---|---|');
  for (const [name, t] of times) {
    const n = median(t.native);
    const p = median(t.page);
    console.log(`| ${name} | ${n.toFixed(2)} s | ${p.toFixed(2)} s | ${(p / n).toFixed(1)} | ` +
                `${(t.peak.page / MiB).toFixed(1)} MiB, ${(t.peak.worker / MiB).toFixed(1)} MiB |`);
  }
} finally {
  await browserState.close();
  await server.close();
  rmSync(data, {recursive: true, force: true});
}
