#!/usr/bin/env python3
"""Archives for the installer tests, made at test time: make_archives.py OUTPUT_FOLDER [big MEGABYTES]

Each archive shows one case: DOS names in code page 850, a UTF-8 flagged name, entries that try to leave the
destination, hidden start-up files, links, empty folders, a truncated and a damaged archive, an encrypted entry, and entries compressed
with PKZIP 1.x "shrink", which only Info-ZIP unzip reads.
"""
import os
import struct
import subprocess
import sys
import zipfile
import zlib

DOS_TIME = (1998, 5, 17, 10, 30, 0)


class DosInfo(zipfile.ZipInfo):
    """A ZipInfo whose name is stored in code page 850 without the UTF-8 flag, as DOS and Windows zip programs did."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("cp850"), self.flag_bits & ~0x800


def dos_entry(name, date_time=DOS_TIME, folder=False):
    info = DosInfo(name, date_time)
    info.create_system = 0  # MS-DOS
    info.compress_type = zipfile.ZIP_DEFLATED
    if folder:
        info.external_attr = 0x10
    return info


def unix_entry(name, mode, date_time=DOS_TIME):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = 3
    info.external_attr = mode << 16
    return info


def write_dos_names(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(dos_entry("AÑO.TXT"), "año\n")
        z.writestr(dos_entry("CANCIÓN\\ÚLTIMO.TXT"), "última canción\n" * 50)
        z.writestr(dos_entry("DOCS/MANUAL.TXT"), "manual\n")
        z.writestr(dos_entry("VACÍA\\", folder=True), "")
        z.writestr(dos_entry("OTRA/VACIA/"), "")
        # Bytes that happen to be well-formed UTF-8 ("ñ") in a name without the flag are still code page 850.
        info = DosInfo("├▒.TXT", DOS_TIME)
        info.create_system = 0
        z.writestr(info, "x")


def write_utf8_names(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("niño/€uro ÑÚÓ.txt", DOS_TIME), "utf-8\n")  # zipfile sets the flag
        z.writestr(zipfile.ZipInfo("plain.txt", DOS_TIME), "ascii\n")


def write_escaping(path):
    with zipfile.ZipFile(path, "w") as z:
        for name in ["../fuera.txt", "/absoluto.txt", "C:\\unidad.txt", "c:relativo.txt", "a/../../subir.txt",
                     "..\\DOS.TXT"]:
            info = zipfile.ZipInfo("x", DOS_TIME)
            info.filename = name  # zipfile would clean these names; a hostile archive does not
            z.writestr(info, "escape\n")
        z.writestr(zipfile.ZipInfo("dentro/bien.txt", DOS_TIME), "bien\n")
        z.writestr(unix_entry("enlace_fuera", 0o120777), "../../etc")
        z.writestr(unix_entry("enlace_absoluto", 0o120777), "/etc/passwd")
        z.writestr(unix_entry("dentro/enlace_dentro", 0o120777), "bien.txt")
        z.writestr(unix_entry("enlace_carpeta", 0o120777), "dentro")
        # Through the link just made: written through it would land in dentro/, but links are never followed.
        z.writestr(zipfile.ZipInfo("enlace_carpeta/por_enlace.txt", DOS_TIME), "no\n")
        z.writestr(unix_entry("dispositivo", 0o020644), "")


def write_dotfiles(path):
    """A title that brings a person's start-up files along: meant for a home folder, they would run at login."""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(dos_entry(".bashrc"), "juego &\n")
        z.writestr(dos_entry(".profile"), "juego &\n")
        z.writestr(unix_entry(".juegorc", 0o120777), "JUEGO.TXT")
        z.writestr(dos_entry(".config/autostart/juego.desktop"), "[Desktop Entry]\nExec=juego\n")
        z.writestr(dos_entry("JUEGO.TXT"), "juego\n")


def write_damaged(path, good):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("primero.txt", DOS_TIME), "primero\n" * 100)
        z.writestr(zipfile.ZipInfo("malo.txt", DOS_TIME), "datos que se van a estropear\n" * 100)
        z.writestr(zipfile.ZipInfo("ultimo.txt", DOS_TIME), "ultimo\n")
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as z:
        info = z.getinfo("malo.txt")
    start = info.header_offset + 30 + len(info.filename) + len(info.extra)
    data[start + 40] ^= 0x20  # stored bytes changed: only the CRC can tell
    open(path, "wb").write(data)
    return good


# PKZIP 1.x "shrink": LZW with 9 to 13 bit codes, low bits first; code 256 then 1 widens the codes.
def shrink(data):
    out = bytearray()
    bits = 0
    nbits = 0
    size = 9

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def emit(code):
        nonlocal size
        while code >= (1 << size):
            put(256)
            put(1)
            size += 1
        put(code)

    table = {}
    free = 257
    if not data:
        return bytes(out)
    w = data[0]
    for c in data[1:]:
        if (w, c) in table:
            w = table[(w, c)]
            continue
        emit(w)
        if free < 8192:
            table[(w, c)] = free
            free += 1
        w = c
    emit(w)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_raw_zip(path, entries, shared=None):
    """entries: (name bytes, method, compressed bytes, plain bytes); names stored without the UTF-8 flag, DOS host.
    shared: {i: j} makes entry i's directory record point at entry j's data, with no data of its own."""
    body = bytearray()
    central = bytearray()
    offsets = []
    dos_date = ((DOS_TIME[0] - 1980) << 9) | (DOS_TIME[1] << 5) | DOS_TIME[2]
    dos_time = (DOS_TIME[3] << 11) | (DOS_TIME[4] << 5) | (DOS_TIME[5] // 2)
    for i, (name, method, packed, plain) in enumerate(entries):
        crc = zlib.crc32(plain) & 0xFFFFFFFF
        if shared and i in shared:
            offset = offsets[shared[i]]
        else:
            offset = len(body)
            body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, method, dos_time, dos_date, crc, len(packed),
                                len(plain), len(name), 0) + name + packed
        offsets.append(offset)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, 0, method, dos_time, dos_date, crc,
                               len(packed), len(plain), len(name), 0, 0, 0, 0, 0x10 if name.endswith(b"/") else 0,
                               offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    open(path, "wb").write(bytes(body + central + end))


def write_shrunk(path):
    text = ("Archivo comprimido con el método antiguo de PKZIP 1.x. " * 40).encode("cp850")
    noise = bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(20000))  # wide codes: the code size grows to 13
    entries = [
        ("LÉAME.TXT".encode("cp850"), 1, shrink(text), text),
        ("DATOS\\RUIDO.BIN".encode("cp850"), 1, shrink(noise), noise),
        (b"DATOS/", 0, b"", b""),
        ("GUARDADO.TXT".encode("cp850"), 0, b"sin comprimir\n", b"sin comprimir\n"),
    ]
    write_raw_zip(path, entries)
    subprocess.run(["unzip", "-tqq", path], check=True)  # Info-ZIP itself must read the encoder's output


def write_big(path, megabytes):
    """An archive of about megabytes MB: 2,000 files of mixed compressibility (a third each text, random half then
    zeros, random), about 1.75 times that unpacked."""
    total = int(megabytes * 1.75 * 1024 * 1024)
    count = 2000
    rng = __import__("random").Random(11)
    words = [("palabra%d " % i).encode() for i in range(500)]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(count):
            size = max(1, int(rng.expovariate(1.0) * total / count))
            kind = i % 3
            if kind == 0:
                data = b"".join(rng.choice(words) for _ in range(size // 8 + 1))[:size]
            elif kind == 1:
                half = rng.randbytes(size // 2)
                data = (half + bytes(size - len(half)))
            else:
                data = rng.randbytes(size)
            z.writestr(dos_entry("CARPETA%02d\\FICHERO%04d.DAT" % (i % 40, i)), data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if len(sys.argv) > 3 and sys.argv[2] == "big":
        write_big(os.path.join(out, "BIG.ZIP"), int(sys.argv[3]))
        return
    write_dos_names(os.path.join(out, "DOSNAMES.ZIP"))
    write_utf8_names(os.path.join(out, "UTF8.ZIP"))
    write_escaping(os.path.join(out, "ESCAPE.ZIP"))
    write_dotfiles(os.path.join(out, "DOTFILES.ZIP"))
    write_damaged(os.path.join(out, "DAMAGED.ZIP"), None)
    write_shrunk(os.path.join(out, "SHRUNK.ZIP"))
    # Two directory records over one entry's data, as crafted archives do to multiply what they unpack.
    write_raw_zip(os.path.join(out, "SHARED.ZIP"), [(b"UNO.TXT", 0, b"compartido\n", b"compartido\n"),
                                                    (b"DOS.TXT", 0, b"compartido\n", b"compartido\n"),
                                                    (b"OTRO.TXT", 0, b"propio\n", b"propio\n")], shared={1: 0})
    whole = open(os.path.join(out, "DOSNAMES.ZIP"), "rb").read()
    end = whole.rfind(b"PK\x05\x06")
    directory = struct.unpack("<I", whole[end + 16:end + 20])[0]
    open(os.path.join(out, "TRUNCATED.ZIP"), "wb").write(whole[:directory + (end - directory) // 2])
    open(os.path.join(out, "NOTZIP.ZIP"), "wb").write(b"Esto no es un archivo ZIP.\r\n" * 20)
    plain = os.path.join(out, "secret.txt")
    open(plain, "w").write("secreto\n")
    subprocess.run(["zip", "-qj", "-P", "clave", os.path.join(out, "ENCRYPTED.ZIP"), plain], check=True)
    os.remove(plain)


if __name__ == "__main__":
    main()
