# Sourced by the page's test scripts: fails the test, saying what to
# install, when Node.js, Chromium or puppeteer-core is missing.
source "$(dirname "${BASH_SOURCE[0]}")/../script_helpers.sh"
require node nodejs
require /usr/bin/chromium chromium
if [[ ! -d $(dirname "${BASH_SOURCE[0]}")/node_modules/puppeteer-core ]]; then
  echo "FAIL: this test needs puppeteer-core from npm: run npm ci --prefix tests/web"
  exit 1
fi
