#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small fax pages in every layout the
converter reads. T.4 one-dimensional and two-dimensional (with and without
fill bits) and T.6, both fill orders, both byte orders, one strip and
several; a few multi-page files.

    python3 fuzz/make-seeds.py OUTDIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import faxtiff as ft  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    seeds = {}
    width, height = 96, 24
    rows = ft.sample_page(width, height)
    for coding in ft.CODING:
        for order in ("II", "MM"):
            for fill_order in (1, 2):
                for rows_per_strip in (None, 8):
                    strips = "1strip" if rows_per_strip is None else "3strips"
                    page = ft.fax_page(rows, width, coding, fill_order, rows_per_strip)
                    name = f"{coding}-{order.lower()}-fillorder{fill_order}-{strips}"
                    seeds[name] = ft.build([page], order)[0]
    pages = [ft.fax_page(ft.sample_page(64, 16, s), 64, c)
             for s, c in ((1, "mh"), (2, "mr-fill"), (3, "mmr"))]
    seeds["three-pages-mixed"] = ft.build(pages)[0]
    seeds["three-pages-mixed-mm"] = ft.build(pages, "MM")[0]
    seeds["width-1"] = ft.build([ft.fax_page(ft.sample_page(1, 16), 1, "mmr")])[0]
    seeds["width-13-mr"] = ft.build([ft.fax_page(ft.sample_page(13, 16), 13, "mr")])[0]
    seeds["photometric-1"] = ft.build([ft.fax_page(rows, width, "mmr", photometric=1)])[0]
    wide = ft.sample_page(2600, 4)
    seeds["width-2600-mh"] = ft.build([ft.fax_page(wide, 2600, "mh")])[0]
    for name, data in seeds.items():
        with open(os.path.join(outdir, name + ".tif"), "wb") as f:
            f.write(bytes(data))
    print(f"wrote {len(seeds)} seeds to {outdir}")


if __name__ == "__main__":
    main()
