#!/usr/bin/env bash
# Times the whole conversion (both passes) of fax2gif against the reference
# pipeline built from libtiff and giflib, and against ImageMagick on G4.TIF,
# with hyperfine; measures peak resident memory with /usr/bin/time; prints a
# table of medians, ratios and memory, then the memory of a 2-page against a
# 200-page fax.
#
# On a loaded machine the two programs are timed in alternating rounds
# (ROUNDS rounds of RUNS runs each, one hyperfine call per round), so that a
# change of load hits both alike; the ratio is that of the medians of all
# runs.
#
# usage: bench/compare.sh [FAX2GIF] [CORPUS]   (defaults: build/fax2gif, ../shared/corpus)
# Environment: ROUNDS (7), RUNS (3), PAGES (10, pages of the generated
# faxes), BIG (200, pages of the memory check; 0 skips it), FILES (more TIFF
# files to time, separated by spaces).
# Needs: hyperfine, /usr/bin/time, cc with libtiff-dev and libgif-dev,
# ghostscript and tiffcp (for the generated faxes), tiffinfo, python3;
# ImageMagick's convert (optional).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
conv=$(readlink -f "${1:-$here/build/fax2gif}")
corpus=$(readlink -f "${2:-$here/../shared/corpus}")
rounds=${ROUNDS:-7}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/ref_fax2gif" "$here/../shared/tools/ref/ref_fax2gif.c" -ltiff -lgif
"$here/bench/make-faxes.sh" "$work/faxes" "${PAGES:-10}" >/dev/null
im=$(command -v convert-im6.q16 || command -v convert || true)

# Times the commands (2 or more) in alternating rounds; prints the median
# seconds of each, in order.
medians() {
  local out="$work/out" i
  rm -f "$work"/round*.json
  for i in $(seq 1 "$rounds"); do
    mkdir -p "$out"
    # No shell runs the commands (-N), so no glob would be expanded here.
    hyperfine -N --style none --warmup 1 --runs "$runs" --prepare "find $out -mindepth 1 -delete" \
      --export-json "$work/round$i.json" "$@" >/dev/null 2>>"$work/hyperfine.log"
  done
  python3 - "$work"/round*.json <<'EOF'
import json, statistics, sys
rounds = [json.load(open(f))["results"] for f in sys.argv[1:]]
print(" ".join("%.6f" % statistics.median(t for r in rounds for t in r[i]["times"])
               for i in range(len(rounds[0]))))
EOF
}

peak_kib() {
  local out="$work/out"
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

# Pages, and width and height of the largest page.
pages() {
  tiffinfo "$1" 2>/dev/null | awk '/Image Width/ {w = $3; h = $6; n++; if (w * h > m) {m = w * h; mw = w; mh = h}}
                                    END {printf "%d %d %d\n", n, mw, mh}'
}
pixels() {
  tiffinfo "$1" 2>/dev/null | awk '/Image Width/ {s += $3 * $6} END {printf "%.1f", s / 1e6}'
}
# The peak memory the largest page allows: 1.3 x (W x H + W x H / 8) + 16 MiB, in KiB.
allowed_kib() { python3 -c "print(int((1.3 * ($1 * $2 * 9 / 8) + 16 * 2**20) / 1024))"; }

files=("$corpus/G4.TIF" "$corpus/g4-multi.tiff" "$work/faxes/fax-g3-1d.tif"
       "$work/faxes/fax-g3-2d-strips-fo2.tif" "$work/faxes/fax-g4.tif" "$work/faxes/halftone.tif")
# shellcheck disable=SC2206
[ -n "${FILES:-}" ] && files+=(${FILES})

printf '%-26s %5s %7s %10s %10s %7s %12s %10s %10s\n' file pages Mpixel fax2gif_s ref_s ratio \
  fax2gif_KiB ref_KiB allowed_KiB
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "missing $f, skipped"; continue; }
  read -r a b < <(medians "$conv $f $work/out/o.gif" "$work/ref_fax2gif $f $work/out/o.gif")
  ma=$(peak_kib "$conv" "$f" "$work/out/o.gif")
  mb=$(peak_kib "$work/ref_fax2gif" "$f" "$work/out/o.gif")
  read -r n w h < <(pages "$f")
  printf '%-26s %5d %7s %10.4f %10.4f %6.1fx %12s %10s %10s\n' "$(basename "$f")" "$n" \
    "$(pixels "$f")" "$a" "$b" "$(python3 -c "print($b / $a)")" "$ma" "$mb" "$(allowed_kib "$w" "$h")"
done

if [ -n "$im" ] && [ -f "$corpus/G4.TIF" ]; then
  f="$corpus/G4.TIF"
  both="$im $f $work/out/o%d.gif && $im $f -sample 12.5% $work/out/o-small%d.gif"
  rounds=3 runs=2
  read -r a c < <(medians "$conv $f $work/out/o.gif" "sh -c '$both'")
  printf 'ImageMagick on G4.TIF (both passes): %.4f s, fax2gif %.4f s, ratio %.1fx\n' "$c" "$a" \
    "$(python3 -c "print($c / $a)")"
fi

big=${BIG:-200}
if [ "$big" -gt 0 ]; then
  "$here/bench/make-faxes.sh" "$work/two" 2 >/dev/null
  "$here/bench/make-faxes.sh" "$work/big" "$big" >/dev/null
  echo "memory by page count (peak KiB; allowed: 2-page peak + compressed size + 4 MiB):"
  for kind in fax-g4 fax-g3-1d fax-g3-2d-strips-fo2; do
    m2=$(peak_kib "$conv" "$work/two/$kind.tif" "$work/out/o.gif")
    mb=$(peak_kib "$conv" "$work/big/$kind.tif" "$work/out/o.gif")
    size=$(stat -c %s "$work/big/$kind.tif")
    printf '  %-22s 2 pages %7s, %d pages %7s, allowed %7s\n' "$kind" "$m2" "$big" "$mb" \
      "$((m2 + size / 1024 + 4096))"
  done
fi
