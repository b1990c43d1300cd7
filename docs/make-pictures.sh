#!/bin/sh
# Makes the README's pictures from the program's own output: page 1 of
# examples/fax.tif at full size and its small version, and page 1 of the
# same fax sent in normal resolution (98 lines per inch), as PNG files in
# docs/.
#   docs/make-pictures.sh [PROGRAM]      (PROGRAM defaults to build/fax2gif)
# Needs ImageMagick's convert, and ghostscript for the normal-resolution fax.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$top/build/fax2gif}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" "$top/examples/fax.tif" "$work/page.gif"
# A file of several pages gives page1.gif, a single page page.gif.
if [ -f "$work/page1.gif" ]; then
    full=$work/page1.gif small=$work/page-small1.gif
else
    full=$work/page.gif small=$work/page-small.gif
fi
# -strip leaves out time stamps, so that the same pages give the same files.
convert "$full" -strip "$top/docs/page1.png"
convert "$small" -strip "$top/docs/page1-small.png"

"$top/examples/make-example.sh" "$work/normal.tif" normal >/dev/null
"$program" "$work/normal.tif" "$work/normal.gif"
convert "$work/normal1.gif" -strip "$top/docs/normal-resolution.png"
echo "wrote docs/page1.png, docs/page1-small.png and docs/normal-resolution.png"
