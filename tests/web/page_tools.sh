# Sourced by the page's test scripts: ends the test, saying what to
# install, when Node.js, Chromium or puppeteer-core is missing (skipped, or
# failed under QUORVEL_REQUIRE_TOOLS=1). QUORVEL_CHROMIUM names another
# Chromium than Debian's.
source "$(dirname "${BASH_SOURCE[0]}")/../script_helpers.sh"
require node nodejs
require "${QUORVEL_CHROMIUM:-/usr/bin/chromium}" chromium
if [[ ! -d $(dirname "${BASH_SOURCE[0]}")/node_modules/puppeteer-core ]]; then
  missing puppeteer-core "run npm ci --prefix tests/web"
fi
