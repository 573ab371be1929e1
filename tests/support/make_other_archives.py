#!/usr/bin/env python3
"""Archives of the kinds besides ZIP, made at test time: make_other_archives.py OUTPUT_FOLDER [disc]

Each kind holds the same title where it can: LEEME.TXT (a DOS text in code page 850) and DATOS/AÑO.TXT (a folder and
an accented name). LZH (-lh0-, stored), ARC (stored) and RAR 4 (stored) are written here from their public layouts,
and checked with lha, nomarch and libarchive's own reader in the tests; 7z, CAB and ARJ come from 7z, gcab and arj.
HOSTILE.<kind> holds "../FUERA.TXT", "/ABSOLUTO.TXT" and DENTRO.TXT (LZH, RAR, ARJ and CAB written here; the ARC
has no room for an absolute name; the 7z holds only an absolute path, which 7z writes when told to).
BROKEN.<kind> is the good archive cut in half; LEEME.TXT is a title that is no archive, and FALSO.ARJ text that
only says it is one. With "disc", OUTPUT_FOLDER/disc is a disc whose MENU/ficheros.txt names one title of each
kind, in TITULOS (records 0 to 9 in the order of DISC_TITLES).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

README = "Léame: título de prueba\r\n".encode("cp850")
YEAR = "Año de 1998\r\n".encode("cp850") * 40
DOS_TIME = (1998, 5, 17, 10, 30, 0)
HOSTILE = [("../FUERA.TXT", b"fuera\r\n"), ("/ABSOLUTO.TXT", b"absoluto\r\n"), ("DENTRO.TXT", b"dentro\r\n")]


def dos_date_time():
    y, mo, d, h, mi, s = DOS_TIME
    return ((y - 1980) << 9) | (mo << 5) | d, (h << 11) | (mi << 5) | (s // 2)


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def write_lzh(path, entries):
    """LHA level 0 headers, method -lh0- (stored): size, checksum, method, sizes, DOS time, attribute, level, name,
    CRC-16; a zero byte ends the archive."""
    date, time = dos_date_time()
    out = b""
    for name, data in entries:
        raw = name.encode("cp850").replace(b"/", b"\\")
        body = b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), time, date, 0x20, 0)
        body += bytes([len(raw)]) + raw + struct.pack("<H", crc16(data))
        out += bytes([len(body), sum(body) & 0xFF]) + body + data
    open(path, "wb").write(out + b"\0")


def write_arc(path, entries):
    """ARC headers, method 2 (stored): marker, method, 13 name bytes, packed size, date, time, CRC-16, size."""
    date, time = dos_date_time()
    out = b""
    for name, data in entries:
        raw = name.encode("cp850")[:12].ljust(13, b"\0")
        out += b"\x1a\x02" + raw + struct.pack("<IHHHI", len(data), date, time, crc16(data), len(data)) + data
    open(path, "wb").write(out + b"\x1a\x00")


def rar_block(kind, flags, body):
    header = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(header) & 0xFFFF) + header


def write_rar(path, entries):
    """RAR 4 (the format's technical note): the marker, an archive header, a file header per entry with its data
    stored (method 0x30), and the end block."""
    date, time = dos_date_time()
    out = b"Rar!\x1a\x07\x00" + rar_block(0x73, 0, bytes(6))
    for name, data in entries:
        raw = name.encode("cp850").replace(b"/", b"\\")
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 0, zlib.crc32(data), (date << 16) | time, 20, 0x30,
                           len(raw), 0x20) + raw
        out += rar_block(0x74, 0x8000, body) + data
    open(path, "wb").write(out + rar_block(0x7B, 0x4000, b""))


def write_cab(path, entries):
    """A cabinet (Microsoft's public description of the format) of one folder, stored, in one data block without a
    checksum: the header, the folder, a record per file ("\\" between folders), then the data."""
    date, time = dos_date_time()
    files = b""
    offset = 0
    for name, data in entries:
        files += struct.pack("<IIHHHH", len(data), offset, 0, date, time, 0x20) + name.encode("cp850").replace(
            b"/", b"\\") + b"\0"
        offset += len(data)
    data = b"".join(data for _, data in entries)
    files_at = 36 + 8
    data_at = files_at + len(files)
    total = data_at + 8 + len(data)
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, files_at, 0, 3, 1, 1, len(entries), 0, 0, 0)
    folder = struct.pack("<IHH", data_at, 1, 0)
    block = struct.pack("<IHH", 0, len(data), len(data)) + data
    open(path, "wb").write(header + folder + files + block)


def arj_header(basic):
    return b"\x60\xea" + struct.pack("<H", len(basic)) + basic + struct.pack("<I", zlib.crc32(basic)) + b"\0\0"


def write_arj(path, entries):
    """ARJ by hand (the format's technical note), stored: for names arj itself would never write."""
    date, time = dos_date_time()
    stamp = (date << 16) | time
    main = struct.pack("<BBBBBBBBIIIIHHBB", 30, 11, 1, 0, 0, 0, 2, 0, stamp, stamp, 0, 0, 0, 0, 0, 0)
    out = arj_header(main + b"HOSTIL.ARJ\0\0")
    for name, data in entries:
        first = struct.pack("<BBBBBBBBIIIIHHBB", 30, 11, 1, 0, 0, 0, 0, 0, stamp, len(data), len(data),
                            zlib.crc32(data), 0, 0x20, 0, 0)
        out += arj_header(first + name.encode("cp850") + b"\0\0") + data
    open(path, "wb").write(out + b"\x60\xea\0\0")


def tree(folder, with_folder=True):
    """The good title's files in folder: LEEME.TXT and DATOS/AÑO.TXT (AÑO.TXT at the top when with_folder is off)."""
    open(os.path.join(folder, "LEEME.TXT"), "wb").write(README)
    year = os.path.join(folder, "DATOS") if with_folder else folder
    os.makedirs(year, exist_ok=True)
    open(os.path.join(year, "AÑO.TXT"), "wb").write(YEAR)
    stamp = __import__("time").mktime(DOS_TIME + (0, 0, -1))
    for root, _, files in os.walk(folder):
        for name in files:
            os.utime(os.path.join(root, name), (stamp, stamp))


DISC_TITLES = ["GOOD.LZH", "GOOD.RAR", "GOOD.7Z", "GOOD.CAB", "GOOD.ARJ", "GOOD.ARC", "LEEME.TXT", "HOSTILE.LZH",
               "HOSTILE.ARJ", "FALSO.ARJ"]


def write_disc(out):
    """A disc naming one title of each kind; its titles sort in this order (the title is the record's number)."""
    disc = os.path.join(out, "disc")
    os.makedirs(os.path.join(disc, "MENU"))
    os.makedirs(os.path.join(disc, "TITULOS"))
    lines = b""
    for number, name in enumerate(DISC_TITLES):
        shutil.copy(os.path.join(out, name), os.path.join(disc, "TITULOS", name))
        size = os.path.getsize(os.path.join(out, name))
        lines += ('%d;"%s";"Titulo %02d";"1.0";"*";"01/05/98";"4";"Caso %s";"Libre";1;"\\TITULOS";"Autor";1;%d;%d;'
                  '"[22] UTILIDADES"\r\n' % (number + 1, name, number, name, size, size)).encode("cp1252")
    open(os.path.join(disc, "MENU", "ficheros.txt"), "wb").write(lines)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    good = [("LEEME.TXT", README), ("DATOS/AÑO.TXT", YEAR)]
    write_lzh(os.path.join(out, "GOOD.LZH"), good)
    subprocess.run(["lha", "tq", os.path.join(out, "GOOD.LZH")], check=True, stdout=subprocess.DEVNULL)
    write_lzh(os.path.join(out, "HOSTILE.LZH"), HOSTILE)
    write_rar(os.path.join(out, "GOOD.RAR"), good)
    write_rar(os.path.join(out, "HOSTILE.RAR"), HOSTILE)
    write_arc(os.path.join(out, "GOOD.ARC"), [("LEEME.TXT", README), ("AÑO.TXT", YEAR)])
    subprocess.run(["nomarch", "-t", os.path.join(out, "GOOD.ARC")], check=True, stdout=subprocess.DEVNULL)
    write_arc(os.path.join(out, "HOSTILE.ARC"), [("../FUERA.TXT", b"fuera\r\n"), ("DENTRO.TXT", b"dentro\r\n")])
    write_arj(os.path.join(out, "HOSTILE.ARJ"), HOSTILE)
    write_cab(os.path.join(out, "HOSTILE.CAB"), HOSTILE)
    subprocess.run(["gcab", "-t", os.path.join(out, "HOSTILE.CAB")], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["arj", "t", "-+", os.path.join(out, "HOSTILE.ARJ")], check=True, stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as work:
        tree(work)
        run = dict(cwd=work, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["7z", "a", "-bd", os.path.join(out, "GOOD.7Z"), "LEEME.TXT", "DATOS"], **run)
        subprocess.run(["gcab", "-c", os.path.join(out, "GOOD.CAB"), "LEEME.TXT", "DATOS/AÑO.TXT"], **run)
        subprocess.run(["arj", "a", "-+", "-r", "-y", os.path.join(out, "GOOD.ARJ"), "LEEME.TXT", "DATOS/AÑO.TXT"],
                       **run)
        # 7z keeps an absolute path when told to: the hostile 7z.
        subprocess.run(["7z", "a", "-bd", "-spf", os.path.join(out, "HOSTILE.7Z"), os.path.join(work, "LEEME.TXT")],
                       **run)
    for kind in ["LZH", "RAR", "7Z", "CAB", "ARJ", "ARC"]:
        whole = open(os.path.join(out, "GOOD." + kind), "rb").read()
        open(os.path.join(out, "BROKEN." + kind), "wb").write(whole[:len(whole) // 2])
    open(os.path.join(out, "LEEME.TXT"), "wb").write(README)
    open(os.path.join(out, "FALSO.ARJ"), "wb").write(b"Esto no es un archivo ARJ.\r\n" * 10)
    shutil.copy(os.path.join(out, "GOOD.7Z"), os.path.join(out, "SIETE.ZIP"))  # a 7z under a ZIP's name
    if len(sys.argv) > 2 and sys.argv[2] == "disc":
        write_disc(out)


if __name__ == "__main__":
    main()
