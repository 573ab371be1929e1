#!/usr/bin/env python3
"""Writes a large disc folder for the image benchmark: the sample disc, a large catalog in its MENU folder, one
archive of about 100 MB and filler archives up to about 650 MB in all.

Usage: bench/generate_disc.py OUT [--lines N] [--megabytes M]

The archives are ZIP files of random (incompressible) files, stored, so that installing one unpacks as many bytes as
it reads. The same arguments always give the same bytes.
"""

import argparse
import random
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def write_archive(path, megabytes, files, rng):
    path.parent.mkdir(parents=True, exist_ok=True)
    each = megabytes * 1024 * 1024 // files
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as archive:
        for i in range(files):
            info = zipfile.ZipInfo(f"DATOS/F{i:04d}.BIN", date_time=(1998, 5, 1, 12, 0, 0))
            archive.writestr(info, rng.randbytes(each))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--lines", type=int, default=300000)
    parser.add_argument("--megabytes", type=int, default=650)
    args = parser.parse_args()
    out = Path(args.out)
    if out.exists():
        shutil.rmtree(out)
    shutil.copytree(ROOT / "sample-disc", out)
    catalog = out / "MENU" / "ficheros.txt"
    subprocess.run([sys.executable, str(ROOT / "bench" / "generate_catalog.py"), str(args.lines), str(catalog)],
                   check=True)
    rng = random.Random(1998)
    # The title to install: 100 MB in 200 files.
    write_archive(out / "GRANDE" / "GRANDE.ZIP", 100, 200, rng)
    with open(catalog, "ab") as lines:
        lines.write('0;"GRANDE.ZIP";"Archivo grande";"1.0";"*";"01/05/98";"4";"Cien megas";"Libre";1;"\\GRANDE";'
                    '"Bench";200;102400;102400;"[22] UTILIDADES"\r\n'.encode("cp1252"))
    used = sum(f.stat().st_size for f in out.rglob("*") if f.is_file()) // (1024 * 1024)
    for n in range(max(0, (args.megabytes - used) // 20)):
        write_archive(out / "RELLENO" / f"R{n:03d}.ZIP", 20, 4, rng)


if __name__ == "__main__":
    main()
