#!/usr/bin/env python3
"""A disc folder for the archive checks, made at test time: make_audit_disc.py OUTPUT_FOLDER

OUTPUT_FOLDER/disc is a disc whose MENU/ficheros.txt names one archive per case (the installer tests' broken
archives among them, from tests/support/make_archives.py); OUTPUT_FOLDER/expected.tsv gives, per record,
the file name, its size, CRC-32, MD5 and SHA-1 as Python computes them (empty for a missing archive).
"""
import hashlib
import os
import shutil
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import make_archives  # noqa: E402

# (file name, folder, source archive from make_archives or a maker below, catalog sizes: "real" or (unzipped, zipped))
CASES = [
    ("SOUND.ZIP", "\\BIEN", "DOSNAMES.ZIP", "real"),
    ("COPIA.ZIP", "\\OTRA", "DOSNAMES.ZIP", "real"),  # the same bytes as SOUND.ZIP under another title
    ("TAMANOS.ZIP", "\\BIEN", "UTF8.ZIP", (9000000, 4000000)),  # sound, catalog sizes made up
    ("CRC.ZIP", "\\MAL", "DAMAGED.ZIP", "real"),
    ("CORTADO.ZIP", "\\MAL", "cut-data", "real"),  # cut inside an entry's data
    ("SINDIR.ZIP", "\\MAL", "TRUNCATED.ZIP", "real"),  # cut inside the central directory
    ("CIFRADO.ZIP", "\\MAL", "ENCRYPTED.ZIP", "real"),
    ("ANTIGUO.ZIP", "\\BIEN", "SHRUNK.ZIP", "real"),
    ("ANTIGUOM.ZIP", "\\MAL", "bad-shrunk", "real"),  # shrunk data changed: only unzip's CRC can tell
    ("REDUCIDO.ZIP", "\\MAL", "reduced", "real"),  # PKZIP "reduce": nothing here unpacks it
    ("NOZIP.ZIP", "\\MAL", "NOTZIP.ZIP", "real"),
    ("FUERA.ZIP", "\\MAL", "ESCAPE.ZIP", "real"),  # entries that would leave the destination: refused
    ("INDICE.ZIP", "\\MAL", "bad-directory", "real"),  # a directory entry without its signature
    ("FALTA.ZIP", "\\MAL", None, (100, 50)),
]


def catalog_line(number, name, folder, unzipped, zipped):
    return ('%d;"%s";"Título %s";"1.0";"*";"01/05/98";"4";"Caso %s";"Libre";1;"%s";"Autor";1;%d;%d;'
            '"[22] UTILIDADES"\r\n' % (number, name, name, name, folder, unzipped, zipped)).encode("cp1252")


def main():
    out = sys.argv[1]
    archives = os.path.join(out, "archives")
    disc = os.path.join(out, "disc")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(archives)
    sys.argv = ["make_archives.py", archives]
    make_archives.main()

    sound = open(os.path.join(archives, "DOSNAMES.ZIP"), "rb").read()
    open(os.path.join(archives, "cut-data"), "wb").write(sound[:len(sound) // 3])
    shrunk = bytearray(open(os.path.join(archives, "SHRUNK.ZIP"), "rb").read())
    shrunk[200] ^= 0x55
    open(os.path.join(archives, "bad-shrunk"), "wb").write(bytes(shrunk))
    directory = sound.rfind(b"PK\x01\x02")
    open(os.path.join(archives, "bad-directory"), "wb").write(sound[:directory] + b"XX" + sound[directory + 2:])
    text = b"reducido\n" * 10
    make_archives.write_raw_zip(os.path.join(archives, "reduced"), [(b"REDUCIDO.TXT", 2, text, text)])

    os.makedirs(os.path.join(disc, "MENU"))
    lines = []
    expected = []
    for number, (name, folder, source, sizes) in enumerate(CASES):
        data = None
        if source is not None:
            data = open(os.path.join(archives, source), "rb").read()
            target = os.path.join(disc, folder.strip("\\"), name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            open(target, "wb").write(data)
        if sizes == "real":
            unpacked = 0
            try:
                import zipfile
                with zipfile.ZipFile(target) as z:
                    unpacked = sum(i.file_size for i in z.infolist())
            except Exception:
                unpacked = 1  # no readable directory: the catalog's figure is never compared
            sizes = (unpacked, len(data))
        lines.append(catalog_line(number + 1, name, folder, *sizes))
        if data is None:
            expected.append("%s\t\t\t\t\n" % name)
        else:
            expected.append("%s\t%d\t%08x\t%s\t%s\n" % (name, len(data), zlib.crc32(data) & 0xFFFFFFFF,
                                                       hashlib.md5(data).hexdigest(), hashlib.sha1(data).hexdigest()))
    # A record that names no archive: passed over.
    lines.append(b'99;')
    open(os.path.join(disc, "MENU", "ficheros.txt"), "wb").write(b"".join(lines))
    open(os.path.join(out, "expected.tsv"), "w").write("".join(expected))


if __name__ == "__main__":
    main()
