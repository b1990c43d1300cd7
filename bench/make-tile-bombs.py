#!/usr/bin/env python3
"""Writes large blank fax pages that take a few kilobytes: every tile (or
strip) of every page refers to one blank T.6 stream, and all pages share one
list of tile offsets (or, in tiles-17-lists.tif, each page has its own).
They time the placing of tile rows into a page against the same pages
stored in strips.

    python3 bench/make-tile-bombs.py OUTDIR [PAGES]

writes, with PAGES pages each (25 by default):
    tiles-17.tif     16320 x 16384 in tiles of 17 x 16384 (no byte boundary)
    tiles-24.tif     16320 x 16384 in tiles of 24 x 16384 (byte aligned)
    tiles-17-lists.tif as tiles-17.tif, each page with its own lists
    strips.tif       16320 x 16384 in one strip each
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import faxtiff as ft  # noqa: E402
from faxtiff import Entry  # noqa: E402

WIDTH, HEIGHT = 16320, 16384


def blank_stream(rows):
    # A blank row is one vertical-0 code, a single 1 bit, at any width.
    return b"\xff" * ((rows + 7) // 8) + b"\x00\x10\x01"


def page_entries(tile_width, tile_length, tiles, shared, stream):
    entries = ft.fax_entries(WIDTH, HEIGHT, 4, software=None, resolution=None)
    if tile_width == 0:
        entries = ft.replace(entries, ft.STRIP_OFFSETS, Entry(ft.STRIP_OFFSETS, ft.LONG, [8]))
        return ft.replace(entries, ft.STRIP_BYTE_COUNTS,
                          Entry(ft.STRIP_BYTE_COUNTS, ft.LONG, [len(stream)]))
    entries = ft.replace(entries, ft.STRIP_OFFSETS, None)
    entries = ft.replace(entries, ft.STRIP_BYTE_COUNTS, None)
    entries = ft.replace(entries, ft.ROWS_PER_STRIP, None)
    entries += [Entry(322, ft.LONG, [tile_width]), Entry(323, ft.LONG, [tile_length]),
                Entry(324, ft.LONG, [], count=tiles, raw=shared[0]),
                Entry(325, ft.LONG, [], count=tiles, raw=shared[1])]
    return sorted(entries, key=lambda e: e.tag)


def bomb(tile_width, tile_length, pages, own_lists=False):
    rows = tile_length if tile_width else HEIGHT
    stream = blank_stream(rows)
    if len(stream) % 2:
        stream += b"\0"
    tiles = 0
    if tile_width:
        tiles = -(-WIDTH // tile_width) * -(-HEIGHT // tile_length)
    lists = struct.pack("<%dI" % tiles, *([8] * tiles))
    lists += struct.pack("<%dI" % tiles, *([len(stream)] * tiles))
    # The stream at 8, then the offsets and byte counts of the tiles.
    shared = (8 + len(stream), 8 + len(stream) + 4 * tiles)
    result = []
    for i in range(pages):
        # The first page's strip holds the stream and the lists; with lists
        # of their own, the other pages' strips hold theirs.
        blob = (stream if i == 0 else b"") + (lists if i == 0 or own_lists else b"")
        result.append(ft.Page(page_entries(tile_width, tile_length, tiles, shared, stream),
                              [blob] if blob else []))
    data, layout = ft.build(result)
    if own_lists:
        for i in range(1, pages):
            at = layout.strip_offsets[i][0]
            patch_lists(data, layout.ifd_offsets[i], at, at + 4 * tiles)
    return data


def patch_lists(data, ifd, offsets_at, counts_at):
    # Points the page's TileOffsets and TileByteCounts at its own lists.
    count = struct.unpack_from("<H", data, ifd)[0]
    for k in range(count):
        entry = ifd + 2 + 12 * k
        tag = struct.unpack_from("<H", data, entry)[0]
        if tag in (324, 325):
            struct.pack_into("<I", data, entry + 8, offsets_at if tag == 324 else counts_at)


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    os.makedirs(out, exist_ok=True)
    for name, tile_width, tile_length in (("tiles-17", 17, HEIGHT), ("tiles-24", 24, HEIGHT),
                                          ("strips", 0, 0)):
        with open(os.path.join(out, name + ".tif"), "wb") as f:
            f.write(bomb(tile_width, tile_length, pages))
    with open(os.path.join(out, "tiles-17-lists.tif"), "wb") as f:
        f.write(bomb(17, HEIGHT, pages, own_lists=True))


if __name__ == "__main__":
    main()
