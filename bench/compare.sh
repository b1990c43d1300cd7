#!/usr/bin/env bash
# Times the whole conversion (both passes) of fax2gif against the reference
# pipeline built from libtiff and giflib, and against ImageMagick on G4.TIF,
# with hyperfine; prints medians, ratios and peak resident memory.
# usage: bench/compare.sh [FAX2GIF] [CORPUS]   (defaults: build/fax2gif, ../shared/corpus)
# Needs: hyperfine, cc with libtiff-dev and libgif-dev, ghostscript and tiffcp
# (for the generated faxes), ImageMagick's convert (optional), python3.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
conv=$(readlink -f "${1:-$here/build/fax2gif}")
corpus=$(readlink -f "${2:-$here/../shared/corpus}")
runs=${RUNS:-15}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
ref_src="$here/../shared/tools/ref/ref_fax2gif.c"
cc -O2 -o "$work/ref_fax2gif" "$ref_src" -ltiff -lgif
"$here/bench/make-faxes.sh" "$work/faxes" "${PAGES:-10}" >/dev/null
im=/usr/bin/convert
[ -x "$im" ] || im=$(command -v convert-im6.q16 || true)

files=("$corpus/G4.TIF" "$corpus/g4-multi.tiff" "$work/faxes/fax-g3-1d.tif"
       "$work/faxes/fax-g3-2d-strips-fo2.tif" "$work/faxes/fax-g4.tif")
median() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$1"; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
pixels() { tiffinfo "$1" 2>/dev/null | awk '/Image Width/ {w=$3; h=$6; if (w*h > m) m = w*h; n++} END {printf "%d %d", n, m}'; }

printf '%-28s %5s %9s %10s %10s %8s %10s %10s\n' file pages Mpx/page fax2gif_s ref_s ratio fax2gif_KiB ref_KiB
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "missing $f, skipped"; continue; }
  out="$work/out"; mkdir -p "$out"
  hyperfine -N --style none --warmup 2 --runs "$runs" --prepare "rm -rf $out/*" \
    --export-json "$work/a.json" "$conv $f $out/o.gif" >/dev/null
  hyperfine -N --style none --warmup 2 --runs "$runs" --prepare "rm -rf $out/*" \
    --export-json "$work/b.json" "$work/ref_fax2gif $f $out/o.gif" >/dev/null
  a=$(median "$work/a.json"); b=$(median "$work/b.json")
  rm -rf "$out"/*; ma=$(peak_kib "$conv" "$f" "$out/o.gif")
  rm -rf "$out"/*; mb=$(peak_kib "$work/ref_fax2gif" "$f" "$out/o.gif")
  read -r n px < <(pixels "$f")
  printf '%-28s %5d %9.2f %10.4f %10.4f %7.1fx %10s %10s\n' "$(basename "$f")" "$n" \
    "$(python3 -c "print($px/1e6)")" "$a" "$b" "$(python3 -c "print($b/$a)")" "$ma" "$mb"
done

if [ -n "$im" ] && [ -f "$corpus/G4.TIF" ]; then
  out="$work/out"; mkdir -p "$out"; f="$corpus/G4.TIF"
  hyperfine -N --style none --warmup 1 --runs 5 --prepare "rm -rf $out/*" \
    --export-json "$work/c.json" \
    "sh -c '$im $f $out/o%d.gif && $im $f -sample 12.5% $out/o-small%d.gif'" >/dev/null
  hyperfine -N --style none --warmup 2 --runs "$runs" --prepare "rm -rf $out/*" \
    --export-json "$work/a.json" "$conv $f $out/o.gif" >/dev/null
  a=$(median "$work/a.json"); c=$(median "$work/c.json")
  printf 'ImageMagick on G4.TIF: %.4f s, fax2gif %.4f s, ratio %.1fx\n' "$c" "$a" \
    "$(python3 -c "print($c/$a)")"
fi
