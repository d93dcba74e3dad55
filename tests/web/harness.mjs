// A small harness for the page's tests: named cases, each with a fresh page
// on one browser and one server, checks that say what differs, and the
// closing line "N passed, N failed" with the exit code.
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {launch, openPage} from './browser.mjs';
import {serve} from './static_server.mjs';

export const BANNER = '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n';
export const REPORT = 'Quorvel located in sector ';

// A failed check: the case stops here and is counted as failed.
export class CheckFailed extends Error {}

export function check(ok, what) {
  if (!ok) throw new CheckFailed(what);
}

export function checkEqual(actual, expected, what) {
  const show = (v) => JSON.stringify(typeof v === 'string' && v.length > 300 ?
                                     v.slice(0, 150) + ' ... ' + v.slice(-150) : v);
  check(actual === expected, `${what}: ${show(actual)}, expected ${show(expected)}`);
}

// Bytes from a string of code units 0 to 255, one byte each.
export function bytes(text) {
  return Buffer.from(text, 'latin1');
}

// Runs `cases` ([name, async (context) => {}] pairs) on the site in
// process.argv[2]. The context has the browser's state, the server, a
// fresh page, a scratch folder and file(name, contents) to write into it.
export async function runCases(cases) {
  const site = resolve(process.argv[2] ?? '');
  const scratch = mkdtempSync(join(tmpdir(), 'quorvel-page-test-'));
  const server = await serve(site);
  const browserState = await launch();
  let passed = 0;
  let failed = 0;
  try {
    for (const [name, body] of cases) {
      const {page, errors} = await openPage(browserState.browser, server.url);
      const file = (fileName, contents) => {
        const path = join(scratch, fileName);
        writeFileSync(path, contents);
        return path;
      };
      try {
        await body({page, errors, browserState, server, scratch, file});
        check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
        passed += 1;
      } catch (error) {
        failed += 1;
        console.log(`FAIL ${name}: ${error instanceof CheckFailed ? error.message : error.stack}`);
      } finally {
        await page.close().catch(() => {});
      }
    }
  } finally {
    await browserState.close();
    await server.close();
    rmSync(scratch, {recursive: true, force: true});
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}
