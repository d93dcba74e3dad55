// The README's picture of the web page: the page at a phone's width (390
// CSS px) after "Try the example", as headless Chromium draws it.
//
//   node docs/pictures/page_shot.mjs WEB_SITE_DIR OUT.png
import {resolve} from 'node:path';
import {launch, openPage, waitDone} from '../../tests/web/browser.mjs';
import {serve} from '../../tests/web/static_server.mjs';

const [site, out] = process.argv.slice(2);
const server = await serve(resolve(site));
const browserState = await launch();
try {
  const {page} = await openPage(browserState.browser, server.url);
  await page.setViewport({width: 390, height: 844});
  // No blinking cursor caught half way: the page stops it for this.
  await page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]);
  await page.reload({waitUntil: 'load'});
  await page.click('#example');
  await waitDone(page, 1);
  await page.screenshot({path: resolve(out), fullPage: true});
} finally {
  await browserState.close();
  await server.close();
}
