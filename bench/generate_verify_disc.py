#!/usr/bin/env python3
"""Writes a disc folder for the archive-check benchmark: a catalog in MENU naming ARCHIVES archives (default
2,000) of about MEGABYTES MB in all (default 650), 100 to a folder.

Usage: bench/generate_verify_disc.py OUT [--archives N] [--megabytes M]

Each archive holds three deflated files of mixed compressibility, cut from shared pools: text (about 5:1),
random then zeros (about 2:1) and random (stored as deflate blocks, 1:1), so both the inflating and the plain
copying of a ZIP reader are measured. The same arguments always give the same bytes.
"""

import argparse
import random
import shutil
import zipfile
from pathlib import Path

DOS_TIME = (1998, 5, 1, 12, 0, 0)


def entry(name):
    info = zipfile.ZipInfo(name, DOS_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--archives", type=int, default=2000)
    parser.add_argument("--megabytes", type=int, default=650)
    args = parser.parse_args()
    out = Path(args.out)
    if out.exists():
        shutil.rmtree(out)
    (out / "MENU").mkdir(parents=True)
    rng = random.Random(1998)
    words = [("palabra%d " % i).encode() for i in range(3000)]
    text_pool = b"".join(rng.choice(words) for _ in range(1 << 19))  # about 6 MB
    noise_pool = rng.randbytes(8 << 20)
    # Compressed, an archive is about random + half / 2 + text / 5: sizes that reach the total.
    each = args.megabytes * 1024 * 1024 // args.archives
    random_part, half_part, text_part = each * 52 // 100, each * 50 // 100, each * 110 // 100
    lines = []
    for n in range(args.archives):
        folder = "D%02d" % (n // 100)
        name = "A%04d.ZIP" % n
        path = out / folder / name
        path.parent.mkdir(exist_ok=True)
        at = rng.randrange(len(noise_pool) - random_part)
        half = noise_pool[at:at + half_part // 2] + bytes(half_part - half_part // 2)
        start = rng.randrange(len(text_pool) - text_part)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
            archive.writestr(entry("RUIDO.BIN"), noise_pool[at:at + random_part])
            archive.writestr(entry("MITAD.BIN"), half)
            archive.writestr(entry("LEEME.TXT"), text_pool[start:start + text_part])
        size = path.stat().st_size
        lines.append('%d;"%s";"Programa %d";"1.0";"*";"01/05/98";"4";"Archivo de prueba";"Libre";1;"\\%s";'
                     '"Bench";1;%d;%d;"[22] UTILIDADES"\r\n' % (n, name, n, folder, random_part + half_part +
                                                             text_part, size))
    (out / "MENU" / "ficheros.txt").write_bytes("".join(lines).encode("cp1252"))


if __name__ == "__main__":
    main()
