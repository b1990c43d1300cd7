#!/usr/bin/env bash
# Makes the multi-page 1728-pixel fax files the whole-program benchmark runs
# on: a text document rendered by ghostscript at 204x196 dpi, then stored by
# libtiff's tiffcp as G3 one-dimensional, G3 two-dimensional with 64-row
# strips and fill order 2, and G4; and a dithered halftone page.
# usage: bench/make-faxes.sh OUTDIR [PAGES]
set -euo pipefail
out=${1:?usage: make-faxes.sh OUTDIR [PAGES]}
pages=${2:-10}
mkdir -p "$out"
ps="$out/doc.ps"
{
  echo "%!PS"
  for p in $(seq 1 "$pages"); do
    echo "/Times-Roman findfont 11 scalefont setfont"
    y=760
    for l in $(seq 1 60); do
      printf '40 %d moveto (Page %d line %d: The quick brown fox jumps over the lazy dog 0123456789 %s) show\n' \
        "$y" "$p" "$l" "$(printf '%*s' $(( (l * 7 + p) % 23 )) '' | tr ' ' 'x')"
      y=$((y - 12))
    done
    echo "newpath 40 30 moveto 570 30 lineto 570 50 lineto 40 50 lineto closepath fill"
    echo "showpage"
  done
} > "$ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r204x196 -dDEVICEWIDTHPOINTS=609.88 \
   -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -sOutputFile="$out/base.tif" "$ps"
tiffcp -c g3:1d "$out/base.tif" "$out/fax-g3-1d.tif"
tiffcp -c g3:2d:fill -r 64 -f lsb2msb "$out/base.tif" "$out/fax-g3-2d-strips-fo2.tif"
tiffcp -c g4 "$out/base.tif" "$out/fax-g4.tif"
rm -f "$ps" "$out/base.tif"
# One dithered halftone page, G4 coded, when ImageMagick is there: fractal
# noise at a fixed seed, error-diffused to black and white.
im=$(command -v convert-im6.q16 || command -v convert || true)
if [ -n "$im" ]; then
  "$im" -seed 1 -size 1728x2200 plasma:fractal -colorspace gray -dither FloydSteinberg \
     -monochrome -compress Group4 "$out/halftone.tif"
fi
tiffinfo "$out/fax-g4.tif" 2>/dev/null | grep -m1 'Image Width' || true
