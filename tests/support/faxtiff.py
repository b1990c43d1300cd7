"""Small CCITT fax encoder and TIFF writer for making test files.

The encoder writes T.4 one-dimensional (Modified Huffman), T.4 two-dimensional
(Modified READ) and T.6 (Modified Modified READ) data from rows of pixels
(1 = black). The TIFF writer lays out pages with any entries, including
broken ones: raw value fields, wrong counts, unknown field types, offsets
that point anywhere. Used by tests/hostile/make-hostile.py and
fuzz/make-seeds.py; libtiff checks the encoder (make-hostile.py --check).
"""

import struct

# ITU-T T.4 Table 2: terminating codes, white runs 0 to 63.
WHITE_TERMINATING = [
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111",
    "10011", "10100", "00111", "01000", "001000", "000011", "110100", "110101",
    "101010", "101011", "0100111", "0001100", "0001000", "0010111", "0000011", "0000100",
    "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
]

# ITU-T T.4 Table 2: terminating codes, black runs 0 to 63.
BLACK_TERMINATING = [
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011",
    "000101", "000100", "0000100", "0000101", "0000111", "00000100", "00000111", "000011000",
    "0000010111", "0000011000", "0000001000", "00001100111", "00001101000", "00001101100",
    "00000110111", "00000101000", "00000010111", "00000011000", "000011001010", "000011001011",
    "000011001100", "000011001101", "000001101000", "000001101001", "000001101010",
    "000001101011", "000011010010", "000011010011", "000011010100", "000011010101",
    "000011010110", "000011010111", "000001101100", "000001101101", "000011011010",
    "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100",
    "000000110111", "000000111000", "000000100111", "000000101000", "000001011000",
    "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111",
]

# ITU-T T.4 Table 3a: make-up codes, runs 64 to 1728 in steps of 64.
WHITE_MAKEUP = [
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101",
    "01101000", "01100111", "011001100", "011001101", "011010010", "011010011", "011010100",
    "011010101", "011010110", "011010111", "011011000", "011011001", "011011010", "011011011",
    "010011000", "010011001", "010011010", "011000", "010011011",
]
BLACK_MAKEUP = [
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011",
    "000000110100", "000000110101", "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
]

# ITU-T T.4 Table 3b: extended make-up codes, runs 1792 to 2560, both colours.
EXTENDED_MAKEUP = [
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
]

EOL = "000000000001"

# ITU-T T.4 Table 4: two-dimensional mode codes.
PASS = "0001"
HORIZONTAL = "001"
VERTICAL = {0: "1", 1: "011", 2: "000011", 3: "0000011", -1: "010", -2: "000010", -3: "0000010"}


def makeup_code(length, black):
    """Make-up code for a multiple of 64 from 64 to 2560."""
    if length >= 1792:
        return EXTENDED_MAKEUP[(length - 1792) // 64]
    return (BLACK_MAKEUP if black else WHITE_MAKEUP)[length // 64 - 1]


def run_codes(length, black):
    """Codes of one run: make-up codes as needed, then a terminating code."""
    codes = []
    while length > 2560:
        codes.append(EXTENDED_MAKEUP[-1])
        length -= 2560
    if length >= 64:
        codes.append(makeup_code(length // 64 * 64, black))
        length %= 64
    codes.append((BLACK_TERMINATING if black else WHITE_TERMINATING)[length])
    return "".join(codes)


class BitWriter:
    """Collects bits most significant first."""

    def __init__(self):
        self.bits = []

    def put(self, code):
        self.bits.append(code)

    def length(self):
        return sum(len(c) for c in self.bits)

    def align_for(self, width):
        """Zero fill so that a code of `width` bits ends on a byte boundary."""
        pad = (-(self.length() + width)) % 8
        if pad:
            self.bits.append("0" * pad)

    def pad(self):
        pad = (-self.length()) % 8
        if pad:
            self.bits.append("0" * pad)

    def data(self):
        self.pad()
        text = "".join(self.bits)
        return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))


def reverse_bits(data):
    """Fill order 2: the bits of every byte least significant first."""
    return bytes(int(f"{b:08b}"[::-1], 2) for b in data)


def changes(row, width):
    """Changing elements of a row: positions where the colour differs from
    the pixel before it (an imaginary white pixel stands before the row)."""
    out = []
    previous = 0
    for x in range(width):
        if row[x] != previous:
            out.append(x)
            previous = row[x]
    return out


def next_change(row, start, width):
    if start >= width:
        return width
    previous = row[start - 1] if start > 0 else 0
    for x in range(max(start, 0), width):
        if row[x] != previous:
            return x
    return width


def encode_1d_row(out, row, width):
    black = False
    position = 0
    for change in changes(row, width) + [width]:
        out.put(run_codes(change - position, black))
        position = change
        black = not black


def encode_2d_row(out, ref, row, width):
    a0 = -1
    colour = 0
    while a0 < width:
        a1 = next_change(row, a0 + 1, width)
        b1 = next_change(ref, a0 + 1, width)
        if b1 < width and ref[b1] == colour:
            b1 = next_change(ref, b1 + 1, width)
        b2 = next_change(ref, b1 + 1, width)
        if b2 < a1:
            out.put(PASS)
            a0 = b2
        elif abs(a1 - b1) <= 3:
            out.put(VERTICAL[a1 - b1])
            a0 = a1
            colour ^= 1
        else:
            a2 = next_change(row, a1 + 1, width)
            out.put(HORIZONTAL)
            out.put(run_codes(a1 - max(a0, 0), colour == 1))
            out.put(run_codes(a2 - a1, colour == 0))
            a0 = a2


def encode_mh(rows, width, fill=False, rtc=True):
    """T.4 one-dimensional: every row after an EOL."""
    out = BitWriter()
    for row in rows:
        if fill:
            out.align_for(12)
        out.put(EOL)
        encode_1d_row(out, row, width)
    if rtc:
        for _ in range(6):
            out.put(EOL)
    return out.data()


def encode_mr(rows, width, k=4, fill=False, rtc=True):
    """T.4 two-dimensional: EOL and a tag bit before every row; every k-th
    row one-dimensional, the others coded against the row above."""
    out = BitWriter()
    white = [0] * width
    ref = white
    for index, row in enumerate(rows):
        if fill:
            out.align_for(12)
        out.put(EOL)
        if index % k == 0:
            out.put("1")
            encode_1d_row(out, row, width)
        else:
            out.put("0")
            encode_2d_row(out, ref, row, width)
        ref = row
    if rtc:
        for _ in range(6):
            out.put(EOL + "1")
    return out.data()


def encode_mmr(rows, width, eofb=True):
    """T.6: every row coded against the row above, the first against white."""
    out = BitWriter()
    ref = [0] * width
    for row in rows:
        encode_2d_row(out, ref, row, width)
        ref = row
    if eofb:
        out.put(EOL + EOL)
    return out.data()


def encode(coding, rows, width, fill=False):
    if coding == "mh":
        return encode_mh(rows, width, fill=fill)
    if coding == "mr":
        return encode_mr(rows, width, fill=fill)
    if coding == "mmr":
        return encode_mmr(rows, width)
    raise ValueError(coding)


def sample_page(width, height, seed=1):
    """A page with the shapes faxes are made of: a frame, text-like bars of
    many lengths, a diagonal, a filled disc, thin vertical lines and a
    checkerboard. Exercises pass, vertical and horizontal modes."""
    rows = [[0] * width for _ in range(height)]

    def box(x0, y0, x1, y1):
        for y in range(max(y0, 0), min(y1, height)):
            r = rows[y]
            for x in range(max(x0, 0), min(x1, width)):
                r[x] = 1

    box(0, 0, width, 2)
    box(0, height - 2, width, height)
    box(0, 0, 2, height)
    box(width - 2, 0, width, height)
    state = seed
    y = 6
    while y + 8 < height * 2 // 3:
        x = 8
        while x < width - 40:
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            word = 4 + state % 60
            box(x, y, x + word, y + 5 + state % 3)
            x += word + 3 + (state >> 8) % 9
        y += 11
    for i in range(min(width, height)):
        box(i, i, i + 3, i + 1)
    cx, cy, radius = width * 3 // 4, height * 5 // 6, max(2, min(width, height) // 8)
    for yy in range(cy - radius, cy + radius + 1):
        for xx in range(cx - radius, cx + radius + 1):
            if 0 <= yy < height and 0 <= xx < width and (xx - cx) ** 2 + (yy - cy) ** 2 <= radius ** 2:
                rows[yy][xx] = 1
    for x in range(width // 8, width // 3, 4):
        box(x, height * 2 // 3, x + 1, height - 4)
    for yy in range(height * 2 // 3, height - 4):
        for xx in range(width // 3, width // 2):
            if (xx // 3 + yy // 3) % 2:
                rows[yy][xx] = 1
    return rows


# TIFF field types and their sizes; unknown types have no size here.
BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG = 1, 2, 3, 4, 5, 6, 7, 8, 9
TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}

IMAGE_WIDTH, IMAGE_LENGTH, BITS_PER_SAMPLE, COMPRESSION = 256, 257, 258, 259
PHOTOMETRIC, FILL_ORDER, STRIP_OFFSETS, SAMPLES_PER_PIXEL = 262, 266, 273, 277
ROWS_PER_STRIP, STRIP_BYTE_COUNTS, X_RESOLUTION, Y_RESOLUTION = 278, 279, 282, 283
T4_OPTIONS, T6_OPTIONS, RESOLUTION_UNIT, SOFTWARE = 292, 293, 296, 305

# Markers for values filled in once the strips have their place.
OFFSETS = "offsets"
COUNTS = "counts"


class Entry:
    """One directory entry. `values` are numbers (pairs for RATIONAL, bytes
    for ASCII and UNDEFINED); `count` and `raw` (the 4-byte value field as a
    number) override what the values would give."""

    def __init__(self, tag, type_, values=(), count=None, raw=None):
        self.tag, self.type, self.values, self.count, self.raw = tag, type_, values, count, raw


def pack_values(order, type_, values):
    e = "<" if order == "II" else ">"
    if type_ in (ASCII, UNDEFINED) and isinstance(values, (bytes, bytearray)):
        return bytes(values)
    if type_ in (BYTE, SBYTE, ASCII, UNDEFINED):
        return bytes(v & 0xFF for v in values)
    if type_ in (SHORT, SSHORT):
        return b"".join(struct.pack(e + "H", v & 0xFFFF) for v in values)
    if type_ in (LONG, SLONG, 11):
        return b"".join(struct.pack(e + "I", v & 0xFFFFFFFF) for v in values)
    if type_ in (RATIONAL, 10):
        return b"".join(struct.pack(e + "II", n & 0xFFFFFFFF, d & 0xFFFFFFFF) for n, d in values)
    return b"".join(struct.pack(e + "I", v & 0xFFFFFFFF) for v in values)


class Page:
    def __init__(self, entries, strips=()):
        self.entries = list(entries)
        self.strips = list(strips)


class Layout:
    """Where build() put things, for patching files afterwards."""

    def __init__(self):
        self.ifd_offsets = []
        self.next_positions = []
        self.strip_offsets = []


def put32(data, position, value, order):
    data[position:position + 4] = struct.pack(("<" if order == "II" else ">") + "I",
                                              value & 0xFFFFFFFF)


def build(pages, order="II", version=42, mark=None):
    """Lays out header, strips, directories and their external values; each
    directory's next offset points to the next page, the last one to 0."""
    e = "<" if order == "II" else ">"
    data = bytearray((mark or order).encode("latin-1")[:2])
    data += struct.pack(e + "HI", version, 0)
    layout = Layout()
    for page in pages:
        offsets = []
        for strip in page.strips:
            offsets.append(len(data))
            data += strip
            if len(data) % 2:
                data += b"\0"
        layout.strip_offsets.append(offsets)
        counts = [len(s) for s in page.strips]
        ifd = len(data)
        layout.ifd_offsets.append(ifd)
        n = len(page.entries)
        extra = ifd + 2 + 12 * n + 4
        body = bytearray(struct.pack(e + "H", n))
        tail = bytearray()
        for entry in page.entries:
            values = entry.values
            if values == OFFSETS:
                values = offsets
            elif values == COUNTS:
                values = counts
            packed = pack_values(order, entry.type, values)
            if entry.type in (ASCII, UNDEFINED) and isinstance(values, (bytes, bytearray)):
                count = len(values)
            else:
                count = len(values)
            if entry.count is not None:
                count = entry.count
            if entry.raw is not None:
                field = struct.pack(e + "I", entry.raw & 0xFFFFFFFF)
            elif len(packed) <= 4:
                field = packed.ljust(4, b"\0")
            else:
                field = struct.pack(e + "I", extra + len(tail))
                tail += packed
                if len(tail) % 2:
                    tail += b"\0"
            body += struct.pack(e + "HHI", entry.tag, entry.type, count & 0xFFFFFFFF) + field
        layout.next_positions.append(len(data) + len(body))
        body += struct.pack(e + "I", 0)
        data += body + tail
    if layout.ifd_offsets:
        put32(data, 4, layout.ifd_offsets[0], order)
        for i in range(len(pages) - 1):
            put32(data, layout.next_positions[i], layout.ifd_offsets[i + 1], order)
    return data, layout


def fax_entries(width, height, compression=3, t4options=0, fill_order=1, rows_per_strip=None,
                photometric=0, software=b"make-hostile\0", resolution=((204, 1), (196, 1))):
    """The entries a fax machine writes, strips filled in by build()."""
    entries = [
        Entry(IMAGE_WIDTH, LONG, [width]),
        Entry(IMAGE_LENGTH, LONG, [height]),
        Entry(BITS_PER_SAMPLE, SHORT, [1]),
        Entry(COMPRESSION, SHORT, [compression]),
        Entry(PHOTOMETRIC, SHORT, [photometric]),
        Entry(FILL_ORDER, SHORT, [fill_order]),
        Entry(STRIP_OFFSETS, LONG, OFFSETS),
        Entry(SAMPLES_PER_PIXEL, SHORT, [1]),
        Entry(ROWS_PER_STRIP, LONG, [rows_per_strip if rows_per_strip is not None else height]),
        Entry(STRIP_BYTE_COUNTS, LONG, COUNTS),
    ]
    if resolution:
        entries += [Entry(X_RESOLUTION, RATIONAL, [resolution[0]]),
                    Entry(Y_RESOLUTION, RATIONAL, [resolution[1]])]
    if compression == 3:
        entries.append(Entry(T4_OPTIONS, LONG, [t4options]))
    elif compression == 4:
        entries.append(Entry(T6_OPTIONS, LONG, [0]))
    entries.append(Entry(RESOLUTION_UNIT, SHORT, [2]))
    if software:
        entries.append(Entry(SOFTWARE, ASCII, software))
    return entries


def replace(entries, tag, entry):
    """The entries with the one of `tag` replaced by `entry` (None drops it)."""
    out = []
    for e in entries:
        if e.tag == tag:
            if entry is not None:
                out.append(entry)
        else:
            out.append(e)
    return out


CODING = {"mh": (3, 0), "mh-fill": (3, 4), "mr": (3, 1), "mr-fill": (3, 5), "mmr": (4, 0)}


def fax_page(rows, width, coding="mmr", fill_order=1, rows_per_strip=None, **kwargs):
    """A complete page: rows encoded in strips of rows_per_strip rows."""
    compression, t4 = CODING[coding]
    base = coding.split("-")[0]
    fill = coding.endswith("-fill")
    height = len(rows)
    step = rows_per_strip or max(height, 1)
    strips = []
    for start in range(0, max(height, 1), step):
        strip = encode(base, rows[start:start + step], width, fill=fill)
        strips.append(reverse_bits(strip) if fill_order == 2 else strip)
    entries = fax_entries(width, height, compression, t4, fill_order, rows_per_strip, **kwargs)
    return Page(entries, strips)
