// Runs captures through the page for a shell script: serves the site and
// starts the browser once, then for every line on standard input (a JSON
// object {"file": PATH, "output": PATH}) opens the page afresh, picks the
// file, waits for the run to end and saves its output to "output" through
// "Save output". Answers "ready" once the browser is up, then each line
// with one line: "done", or "error: ..." (and stops). A fresh page each
// time, as the browser lets one page start only so many downloads.
//
//   node page_runner.mjs SITE_DIR
import {writeFileSync} from 'node:fs';
import {createInterface} from 'node:readline';
import {resolve} from 'node:path';
import {launch, openPage, pick, saveOutput, waitDone} from './browser.mjs';
import {serve} from './static_server.mjs';

const server = await serve(resolve(process.argv[2]));
const browserState = await launch();
let failed = false;
try {
  process.stdout.write('ready\n');
  for await (const line of createInterface({input: process.stdin})) {
    const request = JSON.parse(line);
    const {page, errors} = await openPage(browserState.browser, server.url);
    try {
      const run = await pick(page, request.file);
      await waitDone(page, run);
      const outcome = await page.evaluate(() => document.body.dataset.outcome);
      if (outcome !== 'complete') throw new Error(`the run ended ${outcome}`);
      writeFileSync(request.output, await saveOutput(page, browserState));
      if (errors.length > 0) throw new Error(errors.join('; '));
      await page.close();
      process.stdout.write('done\n');
    } catch (error) {
      process.stdout.write(`error: ${String(error).replace(/\n/g, ' ')}\n`);
      failed = true;
      break;
    }
  }
} finally {
  await browserState.close();
  await server.close();
}
// Ends here even with a line still coming: the browser has gone.
process.exit(failed ? 1 : 0);
