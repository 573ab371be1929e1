#!/usr/bin/env python3
"""Writes two discs of the same archives for the described-disc benchmark:

  OUT/described/   no ficheros.txt: 100 folders (DOS, WIN31, WIN95, LINUX and others, two levels) of 100 small ZIP
                   archives each; a FILES.BBS in each folder describes half of its archives (PCBoard form, with a
                   continuation line), and the other half carry a FILE_ID.DIZ of three lines
  OUT/catalogued/  the same archives, and MENU/ficheros.txt with one line for each

Usage: bench/generate_description_disc.py OUT [--archives N]

Each archive holds a few small entries (deflated), as the shareware of the time did. The same arguments always give
the same bytes.
"""

import argparse
import os
import random
import shutil
import zipfile
from pathlib import Path

SYSTEMS = ["DOS", "WIN31", "WIN95", "LINUX", "UTIL", "OS2", "WIN98", "WINNT", "JUEGOS", "GRAFICOS"]
DATE = (1998, 5, 1, 12, 0, 0)


def write_archive(path, name, diz, rng):
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        if diz:
            info = zipfile.ZipInfo("FILE_ID.DIZ", date_time=DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, f"{name} 1.0 - utilidad de prueba\r\nDescripcion larga de {name}\r\n"
                                   "Shareware. Registro: 10 euros\r\n".encode("cp850"))
        for i in range(3):
            info = zipfile.ZipInfo(f"{name}{i}.EXE" if i == 0 else f"{name}.{i:03d}", date_time=DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, rng.randbytes(200) + b"\0" * 2000)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--archives", type=int, default=10_000)
    args = parser.parse_args()
    rng = random.Random(24)
    out = Path(args.out)
    described = out / "described"
    catalogued = out / "catalogued"
    for folder in (described, catalogued):
        shutil.rmtree(folder, ignore_errors=True)
    folders = 100
    per_folder = max(1, args.archives // folders)
    lines = []
    number = 0
    for f in range(folders):
        rel = Path(SYSTEMS[f % len(SYSTEMS)]) / f"AREA{f:03d}"
        (described / rel).mkdir(parents=True, exist_ok=True)
        bbs = [("=" * 60), f"  Area {f}: programas de prueba", ("=" * 60)]
        for a in range(per_folder):
            name = f"P{f:03d}{a:03d}"
            zip_name = name + ".ZIP"
            diz = a % 2 == 1
            write_archive(described / rel / zip_name, name, diz, rng)
            if not diz:
                bbs.append(f"{zip_name:<12}  {2300:>6}  05-01-98  {name} - programa de prueba numero {a}")
                bbs.append(" " * 31 + "| con una segunda linea de descripcion")
            number += 1
            size = (described / rel / zip_name).stat().st_size
            folder_text = "\\" + str(rel).replace("/", "\\")
            lines.append(f'{number};"{zip_name}";"{name} - programa de prueba";"1.0";"*";"01/05/1998";"1";'
                         f'"Descripcion de {name}";"Shareware";1;"{folder_text}";"Autor";3;6600;{size};'
                         f'"[3] UTILIDADES"')
        (described / rel / "FILES.BBS").write_bytes(("\r\n".join(bbs) + "\r\n").encode("cp850"))
    shutil.copytree(described, catalogued)
    for bbs in catalogued.rglob("FILES.BBS"):
        bbs.unlink()
    (catalogued / "MENU").mkdir()
    (catalogued / "MENU" / "ficheros.txt").write_bytes(("\r\n".join(lines) + "\r\n").encode("cp1252"))
    print(f"{number} archives in {folders} folders under {described} and {catalogued}")


if __name__ == "__main__":
    main()
