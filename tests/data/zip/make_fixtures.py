#!/usr/bin/env python3
"""Writes the small archives the ZIP reader tests read, as real writers make them.

Hostile and hand-laid archives are built by the tests themselves; these are the ones only
Python's zipfile and Info-ZIP zip can vouch for. Run from anywhere; writes beside this script.
Every file is a few KB so the Windows test run under Wine reads the same archives.
"""
import io
import os
import pathlib
import shutil
import subprocess
import tempfile
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
TEXT = b"".join(b"line %d of a text that compresses well\n" % i for i in range(60))
BINARY = bytes((i * 37 + 11) % 256 for i in range(700))


def python_mixed():
    with zipfile.ZipFile(HERE / "python_mixed.zip", "w") as z:
        z.comment = b"an archive comment"
        z.writestr(zipfile.ZipInfo("dir/"), b"")
        z.writestr("a.txt", TEXT, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("stored.bin", BINARY, compress_type=zipfile.ZIP_STORED)
        z.writestr("dir/nested.txt", b"nested\n", compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("README", b"no dot in this name\n", compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("empty.txt", b"", compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("中文/名字.txt", "名字\n".encode(), compress_type=zipfile.ZIP_DEFLATED)


class Unseekable(io.RawIOBase):
    """An output without tell or seek: zipfile then writes data descriptors (flag bit 3)."""

    def __init__(self):
        self.buffer = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buffer += b
        return len(b)


def python_descriptor():
    out = Unseekable()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("d1.txt", TEXT, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("d2.bin", BINARY, compress_type=zipfile.ZIP_STORED)
    (HERE / "python_descriptor.zip").write_bytes(bytes(out.buffer))


def python_zip64():
    # force_zip64 gives ZIP64 local headers; the end records stay classic at this size.
    with zipfile.ZipFile(HERE / "python_zip64.zip", "w", allowZip64=True) as z:
        with z.open(zipfile.ZipInfo("big.txt"), "w", force_zip64=True) as f:
            f.write(TEXT)


def infozip():
    if not shutil.which("zip"):
        print("zip not found: infozip.zip left as it is")
        return
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp) / "tree"
        (root / "sub").mkdir(parents=True)
        (root / "a.txt").write_bytes(TEXT)
        (root / "sub" / "b.bin").write_bytes(BINARY)
        (root / "ünï.txt").write_bytes(b"unicode name\n")
        os.symlink("../../outside", root / "sub" / "link")
        target = pathlib.Path(tmp) / "out.zip"
        # -y stores the link as a link; -X leaves out extra time and uid fields, so reruns match.
        subprocess.run(["zip", "-q", "-r", "-y", "-X", str(target), "."], cwd=root, check=True,
                       env={**os.environ, "LC_ALL": "C.UTF-8"})
        shutil.copy(target, HERE / "infozip.zip")


if __name__ == "__main__":
    python_mixed()
    python_descriptor()
    python_zip64()
    infozip()
    for path in sorted(HERE.glob("*.zip")):
        print(path.name, path.stat().st_size)
