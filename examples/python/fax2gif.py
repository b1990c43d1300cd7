"""The fax2gif library from Python, through its C interface and ctypes.

    import fax2gif
    pages = fax2gif.convert(open("fax.tif", "rb").read())
    for number, (full, small) in enumerate(pages, 1):
        ...  # the bytes of the GIF files the fax2gif program writes

The shared library libfax2gif.so.1 is found as the system finds it, or
under the path that $FAX2GIF_LIBRARY names. As a program, it writes the
files the fax2gif program writes:

    python3 fax2gif.py INPUT.tif OUTPUT.gif
"""

import ctypes
import ctypes.util
import os
import sys

FULL_SIZE, SMALL = 0, 1
_OK, _FAILED, _STOPPED = 0, 1, 2

_SINK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                         ctypes.POINTER(ctypes.c_ubyte), ctypes.c_size_t)


class Error(Exception):
    """A failed conversion: the class name and the message of the program's
    failure report, as class_name and message."""

    def __init__(self, class_name, message):
        super().__init__(f"{class_name}: {message}")
        self.class_name = class_name
        self.message = message


def _load():
    path = os.environ.get("FAX2GIF_LIBRARY") or ctypes.util.find_library("fax2gif")
    lib = ctypes.CDLL(path or "libfax2gif.so.1")
    lib.fax2gif_converter_new.restype = ctypes.c_void_p
    lib.fax2gif_converter_free.argtypes = [ctypes.c_void_p]
    lib.fax2gif_convert.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, _SINK,
                                    ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    lib.fax2gif_error_class.argtypes = [ctypes.c_void_p]
    lib.fax2gif_error_class.restype = ctypes.c_char_p
    lib.fax2gif_error_message.argtypes = [ctypes.c_void_p]
    lib.fax2gif_error_message.restype = ctypes.c_char_p
    lib.fax2gif_file_name.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                                      ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    lib.fax2gif_version.restype = ctypes.c_char_p
    return lib


_lib = _load()


class _Converter:
    """A converter handle, freed when the with-block ends."""

    def __enter__(self):
        self.handle = _lib.fax2gif_converter_new()
        if not self.handle:
            raise MemoryError("fax2gif_converter_new")
        return self

    def __exit__(self, *exc):
        _lib.fax2gif_converter_free(self.handle)

    def failure(self):
        # The texts are the program's, German ones included.
        return Error(_lib.fax2gif_error_class(self.handle).decode("utf-8", "replace"),
                     _lib.fax2gif_error_message(self.handle).decode("utf-8", "replace"))


def convert(data):
    """Converts the bytes of a TIFF file; answers a list of (full, small)
    pairs of GIF bytes, one per page. Raises Error on failure."""
    data = bytes(data)
    gifs = {FULL_SIZE: [], SMALL: []}

    def sink(_context, _page, gif_set, gif, size):
        gifs[gif_set].append(ctypes.string_at(gif, size))
        return 0

    with _Converter() as converter:
        pages = ctypes.c_int()
        status = _lib.fax2gif_convert(converter.handle, data, len(data), _SINK(sink), None,
                                      ctypes.byref(pages))
        if status != _OK:
            raise converter.failure()
    return list(zip(gifs[FULL_SIZE], gifs[SMALL]))


def file_name(pattern, page_count, page, gif_set=FULL_SIZE):
    """The name the program gives page `page` (from 1) of a file of
    page_count pages under the output pattern. Raises Error for a pattern
    the program refuses."""
    with _Converter() as converter:
        length = ctypes.c_size_t()
        encoded = os.fsencode(pattern)
        args = [converter.handle, encoded, page_count, page, gif_set]
        if _lib.fax2gif_file_name(*args, None, 0, ctypes.byref(length)) != _OK:
            raise converter.failure()
        buffer = ctypes.create_string_buffer(length.value + 1)
        _lib.fax2gif_file_name(*args, buffer, len(buffer), None)
        return os.fsdecode(buffer.value)


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.fax2gif_version().decode()


def main(argv):
    if len(argv) != 3:
        print("usage: fax2gif.py INPUT.tif OUTPUT.gif", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as tiff:
        data = tiff.read()
    try:
        pages = convert(data)
    except Error as failure:
        print(failure)
        return 1
    for number, pair in enumerate(pages, 1):
        for gif_set, gif in zip((FULL_SIZE, SMALL), pair):
            with open(file_name(argv[2], len(pages), number, gif_set), "wb") as out:
                out.write(gif)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
