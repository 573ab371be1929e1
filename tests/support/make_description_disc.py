#!/usr/bin/env python3
"""A disc without ficheros.txt, described the BBS way, made at test time:
make_description_disc.py OUTPUT_FOLDER

  SUELTO.ZIP, CASI.ZIP   archives nothing describes; X, a file nothing describes
  DOS/JUEGOS/FILES.BBS   PCBoard form: banners, "|" continuations at column 32, a name that is no file here
  WIN31/FILES.BBS        the counter form with "+" continuations, the date form with blank-led ones
  WIN95/DESCRIPT.ION     a quoted long name with 4DOS data after 0x04, a plain file described
  LINUX/                 a ZIP described only by its FILE_ID.DIZ (box drawn in code page 437), and one whose
                         FILE_ID.DIZ loses to the FILES.BBS line that describes it
  OTROS/NADA.ARJ         an archive of another kind, described nowhere
  MALO/FILES.BBS         binary junk, a line of 1 MB, names that climb out of the folder and the disc

Texts are code page 850 (437 where the frame needs it), CR LF, as DOS wrote them.
"""
import os
import sys
import zipfile

DOS_TIME = (1998, 5, 17, 10, 30, 0)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def dos_text(*lines, code_page="cp850"):
    return "".join(line + "\r\n" for line in lines).encode(code_page)


def zip_file(path, entries):
    """entries: name -> bytes; DOS names, deflated."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries.items():
            info = zipfile.ZipInfo(name, DOS_TIME)
            info.create_system = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def main():
    root = sys.argv[1]
    join = lambda *names: os.path.join(root, *names)

    zip_file(join("SUELTO.ZIP"), {"SUELTO.EXE": b"MZ" + b"\0" * 200})
    zip_file(join("CASI.ZIP"), {"CASI.TXT": b"casi\r\n"})
    write(join("X"), b"nothing describes this file\r\n")

    games = join("DOS", "JUEGOS")
    write(os.path.join(games, "FILES.BBS"), dos_text(
        "=" * 78,
        "     Area 3: Juegos para MS-DOS",
        "=" * 78,
        "TETRIS.ZIP      45678  06-01-98  Tetris Español: el clásico de las piezas que",
        " " * 31 + "| caen, con música y tabla de récords.",
        "AJEDREZ.ZIP     12345  12-24-97  Ajedrez de bolsillo",
        " " * 31 + "| Juega contra el ordenador.",
        "-" * 40,
        "LEEME.TXT         900  01-01-98  Lea esto antes de instalar",
        "FANTASMA.ZIP     1000  01-01-98  Un fichero que no está en la carpeta",
    ))
    zip_file(os.path.join(games, "TETRIS.ZIP"), {"TETRIS.EXE": b"MZ" + b"\1" * 3000, "LEEME.TXT": b"Pulse F1\r\n"})
    zip_file(os.path.join(games, "AJEDREZ.ZIP"), {"AJEDREZ/AJEDREZ.EXE": b"MZ" + b"\2" * 5000})
    write(os.path.join(games, "LEEME.TXT"), dos_text("Instale con INSTALAR.BAT"))

    win31 = join("WIN31")
    write(os.path.join(win31, "FILES.BBS"), dos_text(
        "-------- Utilidades para Windows 3.1 --------",
        "AGENDA.ZIP [12] Agenda de bolsillo para Windows 3.1",
        "+ con alarmas y calendario",
        "RELOJ.ZIP 03/15/97 Reloj despertador",
        "\tcon sonidos",
    ))
    zip_file(os.path.join(win31, "AGENDA.ZIP"), {"AGENDA.EXE": b"MZ" + b"\3" * 100})
    zip_file(os.path.join(win31, "RELOJ.ZIP"), {"RELOJ.EXE": b"MZ" + b"\4" * 100})

    win95 = join("WIN95")
    write(os.path.join(win95, "DESCRIPT.ION"),
          b'"Dibujo Facil.zip" ' + "Dibujo fácil para niños".encode("cp850") + b"\x04\x01\x02\x03\r\n" +
          dos_text("notas.txt Notas de la versión"))
    zip_file(os.path.join(win95, "Dibujo Facil.zip"), {"DIBUJO.EXE": b"MZ" + b"\5" * 100})
    write(os.path.join(win95, "notas.txt"), dos_text("Version 2"))

    linux = join("LINUX")
    # The name in another letter case than the file's: names match whatever their case.
    write(os.path.join(linux, "FILES.BBS"), dos_text("descrito.zip Descrito en FILES.BBS"))
    framed = dos_text("╒═══════════════════════╕", "Visor de imágenes para X11", "Muestra GIF y PCX",
                      "╘═══════════════════════╛", code_page="cp437")
    zip_file(os.path.join(linux, "DIZONLY.ZIP"), {"FILE_ID.DIZ": framed, "VISOR": b"\x7fELF" + b"\0" * 100})
    zip_file(os.path.join(linux, "DESCRITO.ZIP"), {"FILE_ID.DIZ": dos_text("NO DEBE VERSE"), "A.TXT": b"a"})

    write(join("OTROS", "NADA.ARJ"), b"\x60\xea" + b"\0" * 60)

    bad = join("MALO")
    junk = bytes(b for b in range(256) if b != 0x1A) * 8  # ^Z would end the text, as on DOS
    write(os.path.join(bad, "FILES.BBS"),
          junk + b"\r\n" + b"BUENO.ZIP " + b"palabra " * 131072 + b"\r\n" +
          dos_text("..\\..\\x Salir del disco", "..\\CASI.ZIP Hermano", "/etc/passwd Contraseñas"))
    zip_file(os.path.join(bad, "BUENO.ZIP"), {"BUENO.TXT": b"bueno\r\n"})


if __name__ == "__main__":
    main()
