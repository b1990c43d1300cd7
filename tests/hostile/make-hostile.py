#!/usr/bin/env python3
"""Writes the hostile TIFF files of this folder: what careless fax software
and malicious senders produce. Each file is named after what it breaks.

    python3 tests/hostile/make-hostile.py [OUTDIR] [--check]

OUTDIR defaults to the folder of this script. Files named ok-*.tif are sound
files that must convert; all others must either convert or be refused with
the failure report, never crash, hang or run out of memory. --check decodes
the sound pages with libtiff's tiffcp and compares them with the pixels the
encoder was given.

The output is deterministic: the same script writes the same bytes.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import faxtiff as ft  # noqa: E402
from faxtiff import Entry  # noqa: E402

W = 1728
FILES = {}
CHECK = {}  # name -> rows of every page, for --check


def add(name, data):
    assert name not in FILES, name
    FILES[name + ".tif"] = bytes(data)


def page_bytes(page, order="II"):
    return ft.build([page], order)[0]


def real_rows(height=96, width=W, seed=1):
    return ft.sample_page(width, height, seed)


def sound(name, pages_rows, pages, order="II"):
    data, _ = ft.build(pages, order)
    add("ok-" + name, data)
    CHECK["ok-" + name + ".tif"] = pages_rows


def with_entry(entries, tag, entry):
    return ft.replace(entries, tag, entry)


def set_value(page, tag, type_, values, **kw):
    page.entries = with_entry(page.entries, tag, Entry(tag, type_, values, **kw))
    return page


def drop(page, tag):
    page.entries = with_entry(page.entries, tag, None)
    return page


def mmr_page(rows=None, width=W, **kw):
    rows = rows if rows is not None else real_rows(48, width)
    return ft.fax_page(rows, width, "mmr", **kw)


def header_cases():
    good = page_bytes(mmr_page())
    add("header-empty", b"")
    for n in (1, 4, 7):
        add(f"header-truncated-{n}-bytes", good[:n])
    bad = bytearray(good)
    bad[2:4] = struct.pack("<H", 43)
    add("header-version-43", bad)
    bad = bytearray(good)
    bad[2:4] = struct.pack(">H", 42)
    add("header-version-byte-swapped", bad)
    bad = bytearray(good)
    bad[0:2] = b"MM"
    add("header-mark-mm-little-endian-data", bad)
    bad = bytearray(good)
    bad[0:2] = b"XX"
    add("ok-header-mark-xx", bad)
    for name, offset in (("zero", 0), ("at-end", len(good)), ("past-end", len(good) + 1000),
                         ("4294967295", 0xFFFFFFFF), ("in-header", 3)):
        bad = bytearray(good)
        ft.put32(bad, 4, offset, "II")
        add(f"header-ifd-offset-{name}", bad)
    bad = bytearray(b"MM\0\x2a") + struct.pack(">I", 0xFFFFFFF8)
    add("header-mm-ifd-offset-past-end", bad)


def directory_cases():
    page = mmr_page()
    data, layout = ft.build([page])
    ifd = layout.ifd_offsets[0]
    add("ifd-truncated-in-count", data[:ifd + 1])
    add("ifd-truncated-in-entries", data[:ifd + 2 + 12 * 3 + 5])
    add("ifd-truncated-in-next-offset", data[:layout.next_positions[0] + 2])
    add("ifd-truncated-before-next-offset", data[:layout.next_positions[0]])
    add("ifd-no-entries", ft.build([ft.Page([])])[0])
    bad = bytearray(data)
    bad[ifd:ifd + 2] = struct.pack("<H", 65535)
    add("ifd-65535-entries-truncated", bad)

    for order in ("II", "MM"):
        data, layout = ft.build([mmr_page()], order)
        bad = bytearray(data)
        ft.put32(bad, layout.next_positions[0], layout.ifd_offsets[0], order)
        add(f"ifd-loop-self-{order.lower()}", bad)
    rows = [real_rows(32, W, s) for s in (1, 2, 3)]
    pages = [mmr_page(r) for r in rows]
    data, layout = ft.build(pages[:2])
    bad = bytearray(data)
    ft.put32(bad, layout.next_positions[1], layout.ifd_offsets[0], "II")
    add("ifd-loop-two-directories", bad)
    data, layout = ft.build(pages, "MM")
    bad = bytearray(data)
    ft.put32(bad, layout.next_positions[2], layout.ifd_offsets[1], "MM")
    add("ifd-loop-back-to-second-mm", bad)
    data, layout = ft.build(pages)
    bad = bytearray(data)
    ft.put32(bad, layout.next_positions[0], layout.ifd_offsets[0] + 2, "II")
    add("ifd-next-into-own-entries", bad)
    bad = bytearray(data)
    ft.put32(bad, layout.next_positions[0], layout.strip_offsets[1][0], "II")
    add("ifd-next-into-strip-data", bad)
    for name, value in (("at-end", len(data)), ("past-end", len(data) + 1),
                        ("4294967295", 0xFFFFFFFF)):
        bad = bytearray(data)
        ft.put32(bad, layout.next_positions[0], value, "II")
        add(f"ok-ifd-next-offset-{name}", bad)
        CHECK[f"ok-ifd-next-offset-{name}.tif"] = rows[:1]
    sound("three-pages-mm", rows, [mmr_page(r) for r in rows], "MM")
    # Noise compresses badly: a page whose GIF is tens of kilobytes, for
    # the tests that fill the disk while it is written.
    rng = random.Random(5)
    noise = [[rng.getrandbits(1) for _ in range(512)] for _ in range(256)]
    sound("noise-512x256", [noise], [ft.fax_page(noise, 512, "mmr")])

    # One tiny strip shared by many directories: many pages, little data.
    tiny_rows = real_rows(8, 8)
    tiny = ft.encode_mmr(tiny_rows, 8)
    pages = [ft.Page(ft.fax_entries(8, 8, 4), [tiny]) for _ in range(60)]
    add("ifd-60-pages", ft.build(pages)[0])

    page = mmr_page()
    page.entries.append(Entry(ft.IMAGE_WIDTH, ft.LONG, [0]))
    add("ifd-duplicate-width", ft.build([page])[0])
    page = mmr_page()
    page.entries.reverse()
    add("ifd-entries-reversed", ft.build([page])[0])
    second = mmr_page()
    set_value(second, ft.COMPRESSION, ft.SHORT, [1])
    add("ifd-second-page-uncompressed", ft.build([mmr_page(), second])[0])


def dimension_cases():
    values = [0, 1, 65535, 65536, 2**31 - 1, 2**31, 2**32 - 1]
    strip = ft.encode_mmr(real_rows(16), W)
    for v in values:
        entries = ft.fax_entries(v, 16, 4)
        add(f"width-{v}", ft.build([ft.Page(entries, [strip])])[0])
        entries = ft.fax_entries(W, v, 4, rows_per_strip=16)
        add(f"height-{v}", ft.build([ft.Page(entries, [strip])])[0])
    for w, h in ((65535, 65535), (65536, 65536), (2**32 - 1, 2**32 - 1), (2**31, 2),
                 (1, 16776960), (16384, 16384), (16385, 16384)):
        entries = ft.fax_entries(w, h, 4, rows_per_strip=16)
        add(f"size-{w}x{h}", ft.build([ft.Page(entries, [strip])])[0])
    sound("width-1", [real_rows(40, 1)], [mmr_page(real_rows(40, 1), 1)])
    sound("width-1727-mh", [real_rows(40, 1727)],
          [ft.fax_page(real_rows(40, 1727), 1727, "mh")])
    sound("height-1", [real_rows(1)], [mmr_page(real_rows(1))])
    tall = real_rows(65535, 8)
    sound("width-8-height-65535", [tall], [ft.fax_page(tall, 8, "mmr", rows_per_strip=8192)])
    tall = real_rows(65536, 8)
    add("height-65536-width-8-real", page_bytes(ft.fax_page(tall, 8, "mmr", rows_per_strip=8192)))
    wide = real_rows(3, 65535)
    sound("width-65535-height-3", [wide], [ft.fax_page(wide, 65535, "mh")])
    wide = real_rows(3, 65536)
    add("width-65536-height-3-real", page_bytes(ft.fax_page(wide, 65536, "mh")))
    # Pages of no pixels whose rows would be huge: nothing to allocate.
    entries = ft.fax_entries(2**31 - 1, 0, 4)
    add("pages-2147483647-wide-0-high", ft.build([ft.Page(entries, [strip])] * 40)[0])
    page = mmr_page()
    set_value(page, ft.IMAGE_WIDTH, ft.RATIONAL, [(W, 1)])
    add("width-type-rational", page_bytes(page))
    page = mmr_page()
    set_value(page, ft.IMAGE_WIDTH, ft.SHORT, [W, W])
    add("width-two-shorts", page_bytes(page))
    page = mmr_page()
    set_value(page, ft.IMAGE_LENGTH, ft.SSHORT, [-1])
    add("height-sshort-minus-1", page_bytes(page))
    page = mmr_page()
    drop(drop(page, ft.IMAGE_WIDTH), ft.IMAGE_LENGTH)
    add("size-missing", page_bytes(page))


def rows_per_strip_cases():
    rows = real_rows(64)
    strip = ft.encode_mmr(rows, W)
    for v in (0, 1, 2, 65536, 2**31, 2**32 - 2, 2**32 - 1):
        entries = ft.fax_entries(W, 64, 4, rows_per_strip=v)
        add(f"rowsperstrip-{v}", ft.build([ft.Page(entries, [strip])])[0])
    # A strip claiming 65536 rows of 65536 pixels: 2^32 bytes of buffer.
    entries = ft.fax_entries(65536, 1, 4, rows_per_strip=65536)
    add("rowsperstrip-65536-width-65536", ft.build([ft.Page(entries, [strip])])[0])
    entries = ft.fax_entries(65535, 65535, 4, rows_per_strip=65535)
    add("rowsperstrip-65535-width-65535", ft.build([ft.Page(entries, [strip])])[0])
    sound("rowsperstrip-1", [rows], [ft.fax_page(rows, W, "mr", rows_per_strip=1)])
    sound("rowsperstrip-7-mh-fill", [rows], [ft.fax_page(rows, W, "mh-fill", rows_per_strip=7)])
    page = ft.fax_page(rows, W, "mmr")
    drop(page, ft.ROWS_PER_STRIP)
    sound("rowsperstrip-missing", [rows], [page])


def strip_cases():
    rows = real_rows(64)
    page = ft.fax_page(rows, W, "mmr", rows_per_strip=16)
    data, layout = ft.build([page])
    size = len(data)

    def with_strips(name, offsets=None, counts=None, offsets_type=ft.LONG, counts_type=ft.LONG,
                    **kw):
        p = ft.fax_page(rows, W, "mmr", rows_per_strip=16)
        if offsets is not None:
            set_value(p, ft.STRIP_OFFSETS, offsets_type, offsets, **kw)
        if counts is not None:
            set_value(p, ft.STRIP_BYTE_COUNTS, counts_type, counts)
        add(name, ft.build([p])[0])

    real = layout.strip_offsets[0]
    counts = [len(s) for s in page.strips]
    with_strips("strip-offset-past-end", offsets=[size + 4096] + real[1:])
    with_strips("strip-offset-at-end", offsets=real[:3] + [size])
    with_strips("strip-offset-4294967295", offsets=[0xFFFFFFFF] * 4)
    with_strips("strip-count-past-end", counts=counts[:3] + [counts[3] + 100])
    with_strips("strip-count-4294967295", counts=[0xFFFFFFFF] * 4)
    with_strips("strip-offset-plus-count-wraps", offsets=[0xFFFFFF00] * 4, counts=[0x200] * 4)
    with_strips("strip-offset-plus-count-wraps-to-start", offsets=real[:1] + [0xFFFFFFF0] * 3,
                counts=counts[:1] + [0x20] * 3)
    with_strips("strip-counts-fewer-than-offsets", counts=counts[:1])
    with_strips("strip-counts-zero", counts=[0, 0, 0, 0])
    with_strips("strip-offsets-more-than-counts-and-rows", offsets=real * 8)
    p = ft.fax_page(rows, W, "mmr", rows_per_strip=16)
    add("strip-counts-missing", ft.build([drop(p, ft.STRIP_BYTE_COUNTS)])[0])
    p = ft.fax_page(rows, W, "mmr", rows_per_strip=16)
    add("strip-offsets-missing", ft.build([drop(p, ft.STRIP_OFFSETS)])[0])
    with_strips("strip-offsets-count-0", offsets=real, count=0)
    # Huge value counts: the array would not fit, or its byte size wraps
    # around 32 bits (4 x 2^30 and 2 x 2^31 are 2^32).
    with_strips("strip-offsets-count-4294967295", offsets=real, count=0xFFFFFFFF)
    with_strips("strip-offsets-long-count-1073741824", offsets=real, count=1 << 30)
    with_strips("strip-offsets-short-count-2147483648", offsets=real, offsets_type=ft.SHORT,
                count=1 << 31)
    with_strips("strip-offsets-rational-count-536870912", offsets=[(o, 0) for o in real],
                offsets_type=ft.RATIONAL, count=1 << 29)
    for t in (0, 2, 5, 6, 7, 10, 11, 12, 13, 255, 65535):
        vals = [(o, 0) for o in real] if t in (5, 10) else real
        with_strips(f"strip-offsets-type-{t}", offsets=vals, offsets_type=t)
        p = ft.fax_page(rows, W, "mmr", rows_per_strip=16)
        set_value(p, ft.STRIP_OFFSETS, t, vals)
        add(f"strip-offsets-type-{t}-mm", ft.build([p], "MM")[0])
    with_strips("strip-counts-type-65535", counts=counts, counts_type=65535)

    # Two SHORT offsets inline, four BYTE counts inline: sound layouts.
    small_rows = real_rows(16, 64)
    halves = [ft.encode_mmr(small_rows[:8], 64), ft.encode_mmr(small_rows[8:], 64)]
    p = ft.Page(ft.fax_entries(64, 16, 4, rows_per_strip=8), halves)
    data, lay = ft.build([p])
    set_value(p, ft.STRIP_OFFSETS, ft.SHORT, lay.strip_offsets[0])
    set_value(p, ft.STRIP_BYTE_COUNTS, ft.BYTE, [len(h) for h in halves])
    for order in ("II", "MM"):
        data, lay2 = ft.build([p], order)
        assert lay2.strip_offsets == lay.strip_offsets
        add(f"ok-strip-offsets-inline-shorts-{order.lower()}", data)
        CHECK[f"ok-strip-offsets-inline-shorts-{order.lower()}.tif"] = [small_rows]

    # The same bytes claimed by many strips: decoding work grows with the
    # square of the file size unless loading keeps it in bounds. The bytes
    # hold no EOL, so the decoder scans each strip to its end.
    blob = b"\x52" * 32768
    n = 8192
    entries = ft.fax_entries(W, n, 3, rows_per_strip=1)
    entries = with_entry(entries, ft.STRIP_OFFSETS, Entry(ft.STRIP_OFFSETS, ft.LONG, [8] * n))
    entries = with_entry(entries, ft.STRIP_BYTE_COUNTS,
                         Entry(ft.STRIP_BYTE_COUNTS, ft.LONG, [len(blob)] * n))
    data, _ = ft.build([ft.Page(entries, [blob])])
    add("strip-8192-overlapping-strips", data)
    # 64 directories whose only strip is the same 32 KiB at offset 8, the
    # strip the first page stores.
    pages = []
    for i in range(64):
        entries = ft.fax_entries(W, 64, 4)
        if i > 0:
            entries = with_entry(entries, ft.STRIP_OFFSETS, Entry(ft.STRIP_OFFSETS, ft.LONG, [8]))
            entries = with_entry(entries, ft.STRIP_BYTE_COUNTS,
                                 Entry(ft.STRIP_BYTE_COUNTS, ft.LONG, [len(blob)]))
        pages.append(ft.Page(entries, [blob] if i == 0 else []))
    data, layout = ft.build(pages)
    assert layout.strip_offsets[0] == [8]
    add("strip-64-pages-share-one-strip", data)
    offsets = list(range(8, 8 + 10000))
    entries = ft.fax_entries(W, 10000, 4, rows_per_strip=1)
    entries = with_entry(entries, ft.STRIP_OFFSETS, Entry(ft.STRIP_OFFSETS, ft.LONG, offsets))
    entries = with_entry(entries, ft.STRIP_BYTE_COUNTS,
                         Entry(ft.STRIP_BYTE_COUNTS, ft.LONG, [1] * 10000))
    data, _ = ft.build([ft.Page(entries, [bytes(10000)])])
    add("strip-10000-one-byte-strips", data)


def tiled_entries(entries, width, length):
    """The entries with the strips given as tiles of width x length."""
    entries = with_entry(entries, ft.STRIP_OFFSETS, None)
    entries = with_entry(entries, ft.STRIP_BYTE_COUNTS, None)
    entries = with_entry(entries, ft.ROWS_PER_STRIP, None)
    entries += [Entry(322, ft.LONG, [width]), Entry(323, ft.LONG, [length]),
                Entry(324, ft.LONG, ft.OFFSETS), Entry(325, ft.LONG, ft.COUNTS)]
    return sorted(entries, key=lambda e: e.tag)


def tile_cases():
    rows = real_rows(48)
    strip = ft.encode_mmr(rows, W)
    # One tile that is the whole page: the same pixels as the page in a strip.
    page = ft.Page(tiled_entries(ft.fax_entries(W, 48, 4), W, 48), [strip])
    sound("tile-one-for-the-page", [rows], [page])
    # Tile sizes that no page needs, and tiles of no size (read as strips).
    for name, width, length in (("width-4294967295", 2**32 - 1, 16),
                                ("length-4294967295", 16, 2**32 - 1),
                                ("16384x16384", 16384, 16384), ("width-0", 0, 48)):
        add(f"tile-{name}", ft.build([ft.Page(tiled_entries(ft.fax_entries(W, 48, 4), width,
                                                            length), [strip])])[0])
    # 324 tiles of 16 x 16 that all take the same data.
    entries = tiled_entries(ft.fax_entries(W, 48, 4), 16, 16)
    entries = with_entry(entries, 324, Entry(324, ft.LONG, [8] * 324))
    entries = with_entry(entries, 325, Entry(325, ft.LONG, [len(strip)] * 324))
    add("tile-324-share-one-block", ft.build([ft.Page(entries, [strip])])[0])


def field_cases():
    rows = real_rows(32)

    def case(name, tag, type_, values, order="II", **kw):
        p = mmr_page(rows)
        set_value(p, tag, type_, values, **kw)
        add(name, ft.build([p], order)[0])
        return p

    size = len(page_bytes(mmr_page(rows)))
    for tag, what in ((ft.X_RESOLUTION, "xres"), (ft.Y_RESOLUTION, "yres")):
        case(f"{what}-offset-past-end", tag, ft.RATIONAL, [(204, 1)], raw=size + 100)
        case(f"{what}-offset-straddles-end", tag, ft.RATIONAL, [(204, 1)], raw=size - 4)
        case(f"{what}-offset-4294967295", tag, ft.RATIONAL, [(204, 1)], raw=0xFFFFFFFF)
        case(f"{what}-offset-4294967295-mm", tag, ft.RATIONAL, [(204, 1)], "MM", raw=0xFFFFFFFF)
    case("xres-denominator-0", ft.X_RESOLUTION, ft.RATIONAL, [(204, 0)])
    case("xres-0-over-0", ft.X_RESOLUTION, ft.RATIONAL, [(0, 0)])
    case("xres-4294967295-over-1", ft.X_RESOLUTION, ft.RATIONAL, [(0xFFFFFFFF, 1)])
    case("xres-type-short", ft.X_RESOLUTION, ft.SHORT, [204])
    p = mmr_page(rows)
    drop(drop(p, ft.X_RESOLUTION), ft.Y_RESOLUTION)
    add("xres-missing", ft.build([p])[0])
    three = [real_rows(16, W, s) for s in (1, 2, 3)]
    pages = [mmr_page(r) for r in three]
    set_value(pages[0], ft.X_RESOLUTION, ft.RATIONAL, [(5, 1)])
    add("xres-small-on-first-of-three-pages", ft.build(pages)[0])
    case("software-offset-past-end", ft.SOFTWARE, ft.ASCII, b"x" * 20, raw=size + 100)
    case("software-offset-straddles-end", ft.SOFTWARE, ft.ASCII, b"x" * 20, raw=size - 5)
    case("software-count-4294967295", ft.SOFTWARE, ft.ASCII, b"fax machine 2000 deluxe\0",
         count=0xFFFFFFFF)
    case("software-count-4294967295-past-end", ft.SOFTWARE, ft.ASCII, b"x" * 20,
         count=0xFFFFFFFF, raw=size + 100)
    case("software-count-0", ft.SOFTWARE, ft.ASCII, b"abcdefgh", count=0)
    case("software-inline-4", ft.SOFTWARE, ft.ASCII, b"abc\0")
    case("software-inline-4-mm", ft.SOFTWARE, ft.ASCII, b"abc\0", "MM")
    case("software-not-terminated-40", ft.SOFTWARE, ft.ASCII, b"y" * 40)
    case("software-type-long", ft.SOFTWARE, ft.LONG, [1, 2, 3])
    case("resolutionunit-65535", ft.RESOLUTION_UNIT, ft.SHORT, [65535])
    for v in (0, 3, 255, 65535):
        case(f"fillorder-{v}", ft.FILL_ORDER, ft.SHORT, [v])
    case("ok-photometric-1", ft.PHOTOMETRIC, ft.SHORT, [1])
    case("photometric-65535", ft.PHOTOMETRIC, ft.SHORT, [65535])
    case("bitspersample-8", ft.BITS_PER_SAMPLE, ft.SHORT, [8])
    for v in (0, 1, 2, 5, 6, 7, 32771, 32773, 65535):
        case(f"compression-{v}", ft.COMPRESSION, ft.SHORT, [v])
    case("compression-4-as-long-count-2", ft.COMPRESSION, ft.LONG, [4, 4])
    p = mmr_page(rows)
    add("compression-missing", ft.build([drop(p, ft.COMPRESSION)])[0])


def t4_option_cases():
    rows = real_rows(48)
    for v in list(range(8)) + [8, 0xFFFFFFFF]:
        coding = ("mr" if v & 1 else "mh") + ("-fill" if v & 4 else "")
        p = ft.fax_page(rows, W, coding)
        set_value(p, ft.T4_OPTIONS, ft.LONG, [v])
        add(f"t4options-{v}", ft.build([p])[0])
    for coding in ("mh", "mr"):
        p = ft.fax_page(rows, W, coding)
        add(f"t4options-missing-{coding}", ft.build([drop(p, ft.T4_OPTIONS)])[0])
    p = ft.fax_page(rows, W, "mmr")
    set_value(p, ft.T6_OPTIONS, ft.LONG, [2])
    add("t6options-uncompressed", ft.build([p])[0])
    for coding in ("mh", "mh-fill", "mr", "mr-fill", "mmr"):
        for order in ("II", "MM"):
            for fill_order in (1, 2):
                name = f"{coding}-{order.lower()}-fillorder{fill_order}"
                sound(name, [rows], [ft.fax_page(rows, W, coding, fill_order, 16)], order)


def data_cases():
    rng = random.Random(2024)
    garbage = bytes(rng.getrandbits(8) for _ in range(4096))
    kinds = {"garbage": garbage, "zeros": bytes(4096), "ones": b"\xff" * 4096,
             "0x55": b"\x55" * 4096, "one-byte": b"\x80"}
    for kind, blob in kinds.items():
        for coding, (comp, t4) in (("mh", (3, 0)), ("mr", (3, 1)), ("mmr", (4, 0))):
            for fill_order in (1, 2):
                entries = ft.fax_entries(W, 100, comp, t4, fill_order)
                add(f"data-{kind}-{coding}-fillorder{fill_order}",
                    ft.build([ft.Page(entries, [blob])])[0])

    def crafted(name, bits, comp, t4=0, width=W, height=16):
        out = ft.BitWriter()
        for b in bits:
            out.put(b)
        entries = ft.fax_entries(width, height, comp, t4)
        add(name, ft.build([ft.Page(entries, [out.data()])])[0])

    eol = ft.EOL
    white = lambda n: ft.run_codes(n, False)  # noqa: E731
    black = lambda n: ft.run_codes(n, True)  # noqa: E731
    crafted("mh-eols-only", [eol] * 3000, 3)
    crafted("mh-rtc-only", [eol] * 6, 3)
    crafted("mh-run-past-width", [eol, white(2560 * 30), black(70000), eol] * 4, 3)
    crafted("mh-makeup-codes-only", [eol] + [ft.EXTENDED_MAKEUP[-1]] * 2000, 3)
    crafted("mh-black-makeups-row-70000", [eol, white(0), black(70000), white(5), eol] * 3, 3,
            width=65535)
    crafted("mh-uncompressed-entry", [eol, "000000001111"] * 50, 3)
    crafted("mh-invalid-codes", [eol, "0000000010", white(5), "000000001110"] * 50, 3)
    crafted("mr-2d-first-row", [eol, "0", ft.VERTICAL[0], eol, "0", ft.VERTICAL[-3] * 20] * 8, 3,
            1)
    crafted("mr-tags-only", [eol, "0"] * 1000, 3, 1)
    crafted("mr-horizontal-huge-runs",
            [eol, "0", ft.HORIZONTAL, white(2560 * 40), black(2560 * 40)] * 20, 3, 1)
    crafted("mmr-vl3-at-row-start", [ft.VERTICAL[-3]] * 4000, 4)
    crafted("mmr-vr3-repeated", [ft.VERTICAL[3]] * 4000, 4)
    crafted("mmr-pass-repeated", [ft.PASS] * 4000, 4)
    crafted("mmr-horizontal-huge-runs", [ft.HORIZONTAL, white(2560 * 40), black(2560 * 40)] * 40,
            4)
    crafted("mmr-horizontal-run-51200000",
            [ft.HORIZONTAL] + [ft.EXTENDED_MAKEUP[-1]] * 20000 + [white(0), black(0)], 4)
    # 840000 make-up codes of 2560 pixels in one row: more than 2^31 pixels.
    crafted("mh-row-of-2^31-pixels", [eol] + [ft.EXTENDED_MAKEUP[-1]] * 840000 + [eol], 3)
    crafted("mmr-horizontal-unfinished", [ft.HORIZONTAL, white(100)], 4)
    crafted("mmr-uncompressed-entry", ["0000001111"] * 1000, 4)
    crafted("mmr-invalid-mode", ["0000001110"] * 1000, 4)
    crafted("mmr-eols", [eol] * 1000, 4)
    crafted("mmr-width-1-many-rows", [ft.VERTICAL[0]] * 80000, 4, width=1, height=100000)
    crafted("mmr-width-1-vr3", [ft.VERTICAL[3], ft.VERTICAL[-3]] * 1000, 4, width=1, height=100)
    crafted("mmr-width-0-codes", [ft.VERTICAL[0]] * 1000, 4, width=0, height=100)


def damaged_cases():
    rows = real_rows(160)
    rng = random.Random(99)
    for coding in ("mh", "mh-fill", "mr", "mr-fill", "mmr"):
        for fill_order in (1, 2):
            page = ft.fax_page(rows, W, coding, fill_order, rows_per_strip=40)
            data, layout = ft.build([page])
            spans = [(o, len(s)) for o, s in zip(layout.strip_offsets[0], page.strips)]
            for flips in (1, 16, 400):
                bad = bytearray(data)
                for _ in range(flips):
                    o, n = spans[rng.randrange(len(spans))]
                    bit = rng.randrange(n * 8)
                    bad[o + bit // 8] ^= 0x80 >> (bit % 8)
                add(f"damaged-{coding}-fillorder{fill_order}-{flips}-bits-flipped", bad)
            if fill_order == 1:
                # Cut inside the strips: their byte counts run past the end.
                for cut in (spans[0][0] + 1, spans[1][0] + spans[1][1] // 2,
                            spans[-1][0] + spans[-1][1] - 1):
                    name = f"damaged-{coding}-cut-at-{cut * 100 // len(data)}-percent"
                    add(name, data[:cut])


def check(outdir):
    """Decodes every sound file with libtiff and compares the pixels."""
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, pages in sorted(CHECK.items()):
            for index, rows in enumerate(pages):
                out = os.path.join(tmp, "raw.tif")
                src = os.path.join(outdir, name) + f",{index}"
                r = subprocess.run(["tiffcp", "-s", "-c", "none", src, out], capture_output=True)
                if r.returncode != 0:
                    print(f"{name}: tiffcp failed: {r.stderr.decode().strip()}")
                    bad += 1
                    continue
                if read_uncompressed(out) != rows:
                    print(f"{name} page {index + 1}: libtiff decodes other pixels")
                    bad += 1
    print(f"checked {len(CHECK)} sound files, {bad} mismatches")
    return bad == 0


def read_uncompressed(path):
    """Pixel rows (1 = black) of page 1 of an uncompressed bilevel TIFF."""
    data = open(path, "rb").read()
    e = "<" if data[:2] == b"II" else ">"
    ifd = struct.unpack(e + "I", data[4:8])[0]
    n = struct.unpack(e + "H", data[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, count, raw = struct.unpack(e + "HHI4s", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        if typ not in (3, 4):
            continue
        size = {3: 2, 4: 4}.get(typ, 1) * count
        blob = raw if size <= 4 else data[struct.unpack(e + "I", raw)[0]:][:size]
        fmt = e + ("H" if typ == 3 else "I") * count
        tags[tag] = struct.unpack(fmt, blob[:struct.calcsize(fmt)])
    width, height = tags[256][0], tags[257][0]
    photometric = tags.get(262, (0,))[0]
    rows_per_strip = tags.get(278, (height,))[0]
    row_bytes = (width + 7) // 8
    rows = []
    for offset, count in zip(tags[273], tags[279]):
        strip = data[offset:offset + count]
        if tags.get(ft.FILL_ORDER, (1,))[0] == 2:
            strip = ft.reverse_bits(strip)
        for r in range(min(rows_per_strip, height - len(rows))):
            line = strip[r * row_bytes:(r + 1) * row_bytes]
            bits = [(line[x // 8] >> (7 - x % 8)) & 1 for x in range(width)]
            rows.append(bits if photometric == 0 else [1 - b for b in bits])
    return rows


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    outdir = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    for make in (header_cases, directory_cases, dimension_cases, rows_per_strip_cases,
                 strip_cases, tile_cases, field_cases, t4_option_cases, data_cases, damaged_cases):
        make()
    os.makedirs(outdir, exist_ok=True)
    for old in os.listdir(outdir):
        if old.endswith(".tif"):
            os.remove(os.path.join(outdir, old))
    for name, data in sorted(FILES.items()):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
    total = sum(len(d) for d in FILES.values())
    print(f"wrote {len(FILES)} files, {total} bytes, to {outdir}")
    if "--check" in sys.argv and not check(outdir):
        sys.exit(1)


if __name__ == "__main__":
    main()
