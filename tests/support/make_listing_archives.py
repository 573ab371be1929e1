#!/usr/bin/env python3
"""Archives for looking inside a title, made at test time: make_listing_archives.py OUTPUT_FOLDER

TEXTS.ZIP holds a read-me in code page 850, a box-drawn FILE_ID.DIZ in code page 437, a program, a text far longer
than the menu shows, a folder and a name that climbs out of the destination; OLD.ZIP a read-me shrunk by PKZIP 1.x
between two stored entries; NOTZIP.ZIP is text and CUT.ZIP is TEXTS.ZIP cut inside its central directory.
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "install"))
from make_archives import DOS_TIME, dos_entry, shrink, write_raw_zip  # noqa: E402

LEEME = "Juego de la Oca\r\nAutor: Íñigo Muñoz.\r\n¿Cómo se juega? Tire el dado y avance.\r\n\x1aBASURA TRAS EL FIN"
DIZ = "╒════════╕\r\n│ Oca  ñ │\r\n╘════════╛\r\n"


def write_texts(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(dos_entry("LEEME.TXT"), LEEME.encode("cp850"))
        z.writestr(dos_entry("FILE_ID.DIZ", (1997, 12, 31, 23, 58, 0)), DIZ.encode("cp437"))
        z.writestr(dos_entry("JUEGO.EXE"), b"MZ\x90\x00\x03\x00\x00\x00\x04\x00" + bytes(range(256)) * 4)
        z.writestr(dos_entry("GRANDE.TXT"), ("Línea de un texto muy largo.\r\n" * 200_000).encode("cp850"))
        z.writestr(dos_entry("CARPETA\\", folder=True), b"")
        z.writestr(dos_entry("CARPETA\\AÑO.TXT"), "año\r\n".encode("cp850"))
        z.writestr(dos_entry("..\\FUERA.TXT"), b"fuera\r\n")
        stored = dos_entry("GUARDADO.TXT")
        stored.compress_type = zipfile.ZIP_STORED
        z.writestr(stored, b"sin comprimir\r\n")


def write_old(path):
    text = ("Léame de un programa de 1991. " * 20).encode("cp850")
    write_raw_zip(path, [
        (b"PRIMERO.TXT", 0, b"primero\r\n", b"primero\r\n"),
        (b"LEAME.TXT", 1, shrink(text), text),
        (b"ULTIMO.TXT", 0, b"ultimo\r\n", b"ultimo\r\n"),
    ])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    texts = os.path.join(out, "TEXTS.ZIP")
    write_texts(texts)
    write_old(os.path.join(out, "OLD.ZIP"))
    with open(os.path.join(out, "NOTZIP.ZIP"), "wb") as f:
        f.write(b"Esto no es un archivo ZIP.\r\n" * 10)
    whole = open(texts, "rb").read()
    end = whole.rfind(b"PK\x05\x06")
    directory = int.from_bytes(whole[end + 16:end + 20], "little")
    with open(os.path.join(out, "CUT.ZIP"), "wb") as f:
        f.write(whole[:directory + 60])


if __name__ == "__main__":
    main()
