"""The Python example over the C interface: the same GIF bytes as the
program's files, for the example fax and the corpus, and the program's
failure class and message.

    python_example_test.py PROGRAM LIBRARY EXAMPLE.tif

Exits with 77 (skipped) when LIBRARY is not a shared library."""

import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM, LIBRARY, EXAMPLE = sys.argv[1:4]
if not LIBRARY.endswith(".so") and ".so." not in LIBRARY:
    print(f"skipped: {LIBRARY} is not a shared library, which ctypes needs "
          "(configure with -DBUILD_SHARED_LIBS=ON)")
    sys.exit(77)
os.environ["FAX2GIF_LIBRARY"] = LIBRARY
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "examples", "python"))
import fax2gif  # noqa: E402


def corpus_files():
    folder = os.environ.get("FAX_CORPUS") or os.environ.get("FAX2GIF_TEST_CORPUS")
    if not folder or not os.path.isdir(folder):
        print(f"corpus not found at {folder or '(no folder given)'} (set FAX_CORPUS): "
              "only the example fax is converted")
        return []
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.lower().endswith((".tif", ".tiff")))


def run_program(tiff, folder):
    return subprocess.run([PROGRAM, tiff, os.path.join(folder, "out.gif")],
                          stdout=subprocess.PIPE, check=False)


class PythonExample(unittest.TestCase):
    def test_same_bytes_as_the_programs_files(self):
        for tiff in [EXAMPLE] + corpus_files():
            with self.subTest(tiff=tiff), tempfile.TemporaryDirectory() as folder:
                with open(tiff, "rb") as f:
                    data = f.read()
                run = run_program(tiff, folder)
                if run.returncode != 0:
                    with self.assertRaises(fax2gif.Error) as failure:
                        fax2gif.convert(data)
                    lines = run.stdout.decode().splitlines()
                    self.assertTrue(lines[0].startswith(
                        f"Exception {failure.exception.class_name} in Modul "))
                    self.assertEqual(lines[1], failure.exception.message)
                    continue
                pages = fax2gif.convert(data)
                self.assertEqual(len(os.listdir(folder)), 2 * len(pages))
                for number, pair in enumerate(pages, 1):
                    for gif_set, gif in zip((fax2gif.FULL_SIZE, fax2gif.SMALL), pair):
                        name = fax2gif.file_name(os.path.join(folder, "out.gif"), len(pages),
                                                 number, gif_set)
                        with open(name, "rb") as f:
                            self.assertEqual(gif, f.read(), name)

    def test_failures_carry_class_and_message(self):
        cases = [(b"", "EReadError", "Stream-Read-Fehler."),
                 (b"II\x29\x00\x08\x00\x00\x00", "EQORVTIFFException", "Invalid TIFF-File.")]
        for data, class_name, message in cases:
            with self.subTest(class_name=class_name):
                with self.assertRaises(fax2gif.Error) as failure:
                    fax2gif.convert(data)
                self.assertEqual((failure.exception.class_name, failure.exception.message),
                                 (class_name, message))

    def test_names(self):
        self.assertEqual(fax2gif.file_name("scan%.2d", 2, 2, fax2gif.SMALL), "scan-small02")
        self.assertEqual(fax2gif.file_name("out.gif", 1, 1), "out.gif")
        with self.assertRaises(fax2gif.Error) as failure:
            fax2gif.file_name("p%s.gif", 1, 1)
        self.assertEqual(failure.exception.class_name, "EConvertError")
        self.assertEqual(fax2gif.version(), fax2gif.version().strip())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
