#!/bin/sh
# Makes docs/demo.png, the README's picture of the demo page: the page's
# browser test opens examples/fax.tif in headless chromium and keeps its
# screenshot. Needs the package staged (js/: npm run build) and chromium.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/js"
FAX2GIF_SCREENSHOT="$top/docs/demo.png" node --test browser/demo.test.mjs >/dev/null
echo "wrote docs/demo.png"
