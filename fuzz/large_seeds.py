#!/usr/bin/env python3
"""Writes the large seeds of a fuzz target into a corpus folder: inputs of the sizes where the readers change
their path (lines of 64 KiB and more, catalogs of 4 MiB and more read on two threads, help documents at the
reader's size and element limits). Made when fuzzing starts rather than kept in the repository: they are
megabytes of repetition.

usage: large_seeds.py fuzz_catalog|fuzz_rtf FOLDER
"""
import pathlib
import sys

LINE = (b'17;"EDITOR.ZIP";"Editor de textos";"2.1";"Incluye manual";"x";" 4 ";"Editor.";"x";0;'
        b'"\\UTIL\\WIN";"x";0;1536000;614400;"[22] UTILIDADES"')
MIB = 1 << 20


def catalog_seeds():
    # Lines of 1.5 KB (long descriptions): few lines, so that one run of a 4 MiB input stays short under the
    # sanitizers; just past the 4 MiB where the loader starts reading on two threads.
    line = LINE.replace(b'"Editor."', b'"' + b'Editor de textos. ' * 80 + b'"')
    half = (line + b"\r\n") * ((4 * MIB + 64 * 1024) // 2 // (len(line) + 2))
    long_line = LINE.replace(b'"Editor."', b'"' + b'd' * (70 * 1024) + b'"')
    # A line of 70 KiB across the middle, and lone CRs around it with the next LF 256 KiB on.
    yield "large_long_line_at_split.txt", half + long_line + b"\r\n" + half
    crs = (line + b"\r") * (256 * 1024 // len(line))
    yield "large_lone_crs_at_split.txt", half + crs + b"\n" + half


def rtf_seeds():
    head = b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}{\\colortbl;\\red255\\green0\\blue0;}\n"
    yield "large_many_paragraphs.rtf", head + b"\\pard x\\par\n" * 210_000 + b"}"
    # Just under and just over the size limit: padding the reader skips as binary data.
    for name, size in (("large_at_limit.rtf", 8 * MIB), ("large_over_limit.rtf", 8 * MIB + 1)):
        start = b"{\\rtf1 limite\\bin" + str(8 * MIB).encode() + b" "
        yield name, start + b"\0" * (size - len(start) - 1) + b"}"


def main():
    target, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    seeds = {"fuzz_catalog": catalog_seeds, "fuzz_rtf": rtf_seeds}.get(target)
    if seeds is None:
        return
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
