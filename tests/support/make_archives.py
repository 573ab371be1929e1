#!/usr/bin/env python3
"""Archives for the installer tests, made at test time:
make_archives.py OUTPUT_FOLDER [big MEGABYTES | wrapped ENTRIES]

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
def pack_shrink_codes(codes):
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

    for code in codes:
        while code >= (1 << size):
            put(256)
            put(1)
            size += 1
        put(code)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def shrink(data):
    codes = []
    table = {}
    free = 257
    if not data:
        return b""
    w = data[0]
    for c in data[1:]:
        if (w, c) in table:
            w = table[(w, c)]
            continue
        codes.append(w)
        if free < 8192:
            table[(w, c)] = free
            free += 1
        w = c
    codes.append(w)
    return pack_shrink_codes(codes)


def shrink_zeros(count):
    """shrink(bytes(count)) without going through every byte: over a run of zeros each code stands for a run one
    longer than the one before, until the table is full."""
    codes = []
    longest = 1
    free = 257
    while count > 0:
        run = min(longest, count)
        codes.append(0 if run == 1 else 255 + run)
        count -= run
        if free < 8192:
            free += 1
            longest += 1
    return pack_shrink_codes(codes)


DOS_DATE_FIELD = ((DOS_TIME[0] - 1980) << 9) | (DOS_TIME[1] << 5) | DOS_TIME[2]
DOS_TIME_FIELD = (DOS_TIME[3] << 11) | (DOS_TIME[4] << 5) | (DOS_TIME[5] // 2)


def local_header(name, method, crc, packed_size, plain_size, extra=b""):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, method, DOS_TIME_FIELD, DOS_DATE_FIELD, crc, packed_size,
                       plain_size, len(name), len(extra)) + name + extra


def central_record(name, method, crc, packed_size, plain_size, offset):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, 0, method, DOS_TIME_FIELD, DOS_DATE_FIELD, crc,
                       packed_size, plain_size, len(name), 0, 0, 0, 0, 0x10 if name.endswith(b"/") else 0,
                       offset) + name


def end_record(count, central, central_offset):
    """count as the 16-bit field holds it: a count past 65,535 wraps, as zip programs without ZIP64 wrote it."""
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count & 0xFFFF, count & 0xFFFF, len(central), central_offset, 0)


def write_raw_zip(path, entries, shared=None, count=None, crcs=None):
    """entries: (name bytes, method, compressed bytes, plain bytes); names stored without the UTF-8 flag, DOS host.
    shared: {i: j} makes entry i's directory record point at entry j's data, with no data of its own.
    count: the entry count the end record gives, when it lies. crcs: {i: crc} for a CRC that lies."""
    body = bytearray()
    central = bytearray()
    offsets = []
    for i, (name, method, packed, plain) in enumerate(entries):
        crc = (crcs or {}).get(i, zlib.crc32(plain) & 0xFFFFFFFF)
        if shared and i in shared:
            offset = offsets[shared[i]]
        else:
            offset = len(body)
            body += local_header(name, method, crc, len(packed), len(plain)) + packed
        offsets.append(offset)
        central += central_record(name, method, crc, len(packed), len(plain), offset)
    end = end_record(len(entries) if count is None else count, central, len(body))
    open(path, "wb").write(bytes(body + central + end))


def write_quoted_overlap(path, layers=8, kernel_size=1 << 20):
    """Entries whose data overlap, as in the zip bombs that quote: each entry's deflate stream opens with a stored
    block that holds the next entry's local header, then runs on into the next entry's data, down to one shared
    kernel of zeros. Every entry unpacks with the right CRC; together they unpack layers times the kernel."""
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = squeeze.compress(bytes(kernel_size)) + squeeze.flush()
    names = [b"CAPA%02d.BIN" % i for i in range(layers)]
    packed, plain = kernel, bytes(kernel_size)
    headers = [b""] * layers
    sizes = [None] * layers
    for i in reversed(range(layers)):
        crc = zlib.crc32(plain) & 0xFFFFFFFF
        headers[i] = local_header(names[i], 8, crc, len(packed), len(plain))
        sizes[i] = (crc, len(packed), len(plain))
        quote = headers[i]
        packed = struct.pack("<BHH", 0, len(quote), len(quote) ^ 0xFFFF) + quote + packed
        plain = quote + plain
    body = bytearray()
    central = bytearray()
    for i in range(layers):
        offset = len(body)
        body += headers[i] + (struct.pack("<BHH", 0, len(headers[i + 1]), len(headers[i + 1]) ^ 0xFFFF)
                              if i + 1 < layers else kernel)
        crc, packed_size, plain_size = sizes[i]
        central += central_record(names[i], 8, crc, packed_size, plain_size, offset)
    open(path, "wb").write(bytes(body + central + end_record(layers, central, len(body))))


def write_header_overlap(path):
    """A stored entry whose last bytes are the start of the next entry's local header. Only its local header,
    with an extra field the directory does not give, shows that its data run on that far."""
    second = local_header(b"SEGUNDO.TXT", 0, zlib.crc32(b"segundo\n"), 8, 8) + b"segundo\n"
    first_data = b"primero\n" + second[:10]
    extra = struct.pack("<HH", 0xCAFE, 12) + bytes(12)
    first = local_header(b"PRIMERO.TXT", 0, zlib.crc32(first_data), len(first_data), len(first_data), extra)
    body = first + first_data[:-10] + second
    central = central_record(b"PRIMERO.TXT", 0, zlib.crc32(first_data), len(first_data), len(first_data), 0)
    central += central_record(b"SEGUNDO.TXT", 0, zlib.crc32(b"segundo\n"), 8, 8, len(first) + len(first_data) - 10)
    open(path, "wb").write(bytes(body + central + end_record(2, central, len(body))))


def write_wrapped_count(path, count):
    """count empty stored files, in folders of a thousand, with no ZIP64 record: the end record's count wraps."""
    write_raw_zip(path, [(b"F%03d/%05d.TXT" % (i // 1000, i), 0, b"", b"") for i in range(count)])


def write_lying_archives(out):
    """Archives whose directory lies about their entries: sizes, counts and overlapping data."""
    write_quoted_overlap(os.path.join(out, "OVERLAP.ZIP"))
    write_header_overlap(os.path.join(out, "OVERLAPHDR.ZIP"))
    files = [(b"UNO.TXT", 0, b"uno\n", b"uno\n"), (b"DOS.TXT", 0, b"dos\n", b"dos\n"),
             (b"TRES.TXT", 0, b"tres\n", b"tres\n")]
    write_raw_zip(os.path.join(out, "COUNTLOW.ZIP"), files, count=2)
    write_raw_zip(os.path.join(out, "COUNTHIGH.ZIP"), files, count=4)
    # 16 MiB of zeros that the directory calls 1 KiB, then a sound entry.
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = squeeze.compress(bytes(16 << 20)) + squeeze.flush()
    write_raw_zip(os.path.join(out, "LONGER.ZIP"), [(b"GRANDE.BIN", 8, zeros, bytes(1024)), files[0]])
    # Bytes that are no shrunk data: unzip leaves an empty file for each. The directory's CRC is that of no bytes
    # (0), so only their size, or unzip's own word, tells.
    junk = bytes((i * 37 + 11) & 0xFF for i in range(300))
    # And sound shrunk data shorter than declared, with the CRC of what it holds: unzip finds nothing wrong.
    short = b"corto\n" * 20
    write_raw_zip(os.path.join(out, "JUNKSHRUNK.ZIP"),
                  [(b"BASURA.TXT", 1, junk, b"x" * 5000), (b"VACIO.TXT", 1, junk, b""),
                   (b"CORTO.TXT", 1, shrink(short), short + bytes(500)), files[0]],
                  crcs={0: 0, 2: zlib.crc32(short)})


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
    if len(sys.argv) > 3 and sys.argv[2] == "shrunk-zeros":
        # Long for unzip to unpack, quick to make: that many MB of zeros, shrunk, in files of 16 MB (unzip reads a
        # shrunk run of zeros no longer than the encoder's table holds, about 31 MB).
        plain = bytes(16 << 20)
        packed = shrink_zeros(len(plain))
        count = max(1, int(sys.argv[3]) // 16)
        write_raw_zip(os.path.join(out, "CEROS.ZIP"), [(b"CEROS%03d.DAT" % i, 1, packed, plain) for i in range(count)])
        return
    if len(sys.argv) > 3 and sys.argv[2] == "wrapped":
        write_wrapped_count(os.path.join(out, "WRAPPED.ZIP"), int(sys.argv[3]))
        return
    write_dos_names(os.path.join(out, "DOSNAMES.ZIP"))
    write_utf8_names(os.path.join(out, "UTF8.ZIP"))
    write_escaping(os.path.join(out, "ESCAPE.ZIP"))
    write_dotfiles(os.path.join(out, "DOTFILES.ZIP"))
    write_damaged(os.path.join(out, "DAMAGED.ZIP"), None)
    write_shrunk(os.path.join(out, "SHRUNK.ZIP"))
    write_lying_archives(out)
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
