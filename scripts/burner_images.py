"""Writers of the disc images burner programs keep, for tests: Nero (.nrg, version 2, disc-at-once), CloneCD
(.ccd/.img/.sub) and Alcohol (.mds/.mdf), each of one MODE1 data track; and a CD-Extra described by a cue sheet
(a session of music, then a session of data whose file system counts sectors from the start of the disc).

Written from the public descriptions of these formats; every integer of a Nero chunk is big-endian, of an Alcohol
descriptor little-endian. make-disc-image.py calls these with its own raw sector writer.
"""

import struct
import subprocess
from pathlib import Path

USER_DATA = 2048
PREGAP = 150
LEAD_OUT_FIRST = 6750  # 90 seconds after the first session
LEAD_IN = 4500  # 60 seconds before each later one


def msf(address):
    """Minute, second, frame of a disc address (two seconds of lead-in before address 0)."""
    address += PREGAP
    return address // (60 * 75), address // 75 % 60, address % 75


def sectors_of(iso):
    data = Path(iso).read_bytes()
    return [data[i:i + USER_DATA].ljust(USER_DATA, b"\x00") for i in range(0, len(data), USER_DATA)]


def write_nrg(iso, out, raw_sector):
    """Nero version 2, disc-at-once: the pregap and the track as raw MODE1 sectors, then CUEX, DAOX, SINF, MTYP."""
    sectors = sectors_of(iso)
    count = len(sectors)
    with open(out, "wb") as target:
        for lba in range(-PREGAP, 0):
            target.write(raw_sector(lba, b"\x00" * USER_DATA, 1))
        for lba, data in enumerate(sectors):
            target.write(raw_sector(lba, data, 1))
        first_chunk = target.tell()
        # The cue sheet: control/ADR, track (BCD), index (BCD), a zero, the address.
        cues = [(0x41, 0x00, 0x00, -PREGAP), (0x41, 0x01, 0x00, -PREGAP), (0x41, 0x01, 0x01, 0),
                (0x41, 0xAA, 0x01, count)]
        cuex = b"".join(struct.pack(">BBBBi", c, t, i, 0, a) for c, t, i, a in cues)
        track = (b"\x00" * 12 + struct.pack(">HBBH", 2352, 0x05, 0x00, 0x0001) +
                 struct.pack(">QQQ", 0, PREGAP * 2352, (PREGAP + count) * 2352))
        daox_body = b"\x00" * 14 + struct.pack(">HBB", 0x0000, 1, 1) + track
        daox = struct.pack("<I", len(daox_body) + 4) + daox_body
        for name, body in ((b"CUEX", cuex), (b"DAOX", daox), (b"SINF", struct.pack(">I", 1)),
                           (b"MTYP", struct.pack(">I", 1)), (b"END!", b"")):
            target.write(name + struct.pack(">I", len(body)) + body)
        target.write(b"NER5" + struct.pack(">Q", first_chunk))


def write_ccd(iso, out, raw_sector):
    """CloneCD: the .img of raw MODE1 sectors from address 0, a .sub of empty subchannel, the .ccd's table."""
    out = Path(out)
    sectors = sectors_of(iso)
    count = len(sectors)
    with open(out.with_suffix(".img"), "wb") as img:
        for lba, data in enumerate(sectors):
            img.write(raw_sector(lba, data, 1))
    out.with_suffix(".sub").write_bytes(b"\x00" * 96 * count)

    def entry(number, point, control, address, pmin_psec_pframe=None):
        m, s, f = pmin_psec_pframe if pmin_psec_pframe else msf(address)
        return (f"[Entry {number}]\nSession=1\nPoint=0x{point:02x}\nADR=0x01\nControl=0x{control:02x}\nTrackNo=0\n"
                f"AMin=0\nASec=0\nAFrame=0\nALBA=-150\nZero=0\nPMin={m}\nPSec={s}\nPFrame={f}\nPLBA={address}\n")

    text = ("[CloneCD]\nVersion=3\n[Disc]\nTocEntries=4\nSessions=1\nDataTracksScrambled=0\nCDTextLength=0\n"
            "[Session 1]\nPreGapMode=1\nPreGapSubC=0\n" +
            entry(0, 0xA0, 0x04, 4350, (1, 0, 0)) +  # the first track (1) and the disc's kind (0: CD-ROM)
            entry(1, 0xA1, 0x04, 4350, (1, 0, 0)) +  # the last track
            entry(2, 0xA2, 0x04, count) +  # the lead-out
            entry(3, 0x01, 0x04, 0) +
            "[TRACK 1]\nMODE=1\nINDEX 1=0\n")
    out.write_text(text.replace("\n", "\r\n"))


def write_mds(iso, out, raw_sector, sector_size):
    """Alcohol: one session of one MODE1 track, its sectors in the .mdf of sector_size bytes (2048, 2352, 2448)."""
    out = Path(out)
    sectors = sectors_of(iso)
    count = len(sectors)
    with open(out.with_suffix(".mdf"), "wb") as mdf:
        for lba, data in enumerate(sectors):
            if sector_size == USER_DATA:
                mdf.write(data)
            else:
                mdf.write(raw_sector(lba, data, 1) + b"\x00" * (sector_size - 2352))
    header_size, session_size, block_size = 0x58, 24, 80
    blocks_at = header_size + session_size
    extras_at = blocks_at + 4 * block_size
    names_at = extras_at + 4 * 8
    name_at = names_at + 16
    header = bytearray(header_size)
    header[0:16] = b"MEDIA DESCRIPTOR"
    header[16:18] = bytes([1, 3])
    struct.pack_into("<HH", header, 0x12, 0, 1)  # a CD-ROM of one session
    struct.pack_into("<I", header, 0x50, header_size)
    session = struct.pack("<iiHBBHHII", -PREGAP, count, 1, 4, 3, 1, 1, 0, blocks_at)

    def block(mode, point, pmsf, extra=0, size=0, start=0, offset=0, names=0, names_offset=0):
        data = bytearray(block_size)
        data[0] = mode
        data[1] = 8 if sector_size == 2448 and point == 1 else 0
        data[2] = 0x14
        data[4] = point
        data[9:12] = bytes(pmsf)
        struct.pack_into("<IH", data, 0x0C, extra, size)
        struct.pack_into("<IQII", data, 0x24, start, offset, names, names_offset)
        return bytes(data)

    blocks = (block(0, 0xA0, (1, 0, 0)) + block(0, 0xA1, (1, 0, 0)) + block(0, 0xA2, msf(count)) +
              block(0xAA, 1, msf(0), extras_at + 3 * 8, sector_size, 0, 0, 1, names_at))
    extras = b"\x00" * 24 + struct.pack("<II", PREGAP, count)
    names = struct.pack("<IB", name_at, 0) + b"\x00" * 11 + b"*.mdf\x00"
    out.write_bytes(bytes(header) + session + blocks + extras + names)


def write_cd_extra(folder, out, raw_sector, make_iso_options, data_mode, audio_kind):
    """A CD-Extra: session 1 a track of music (a .bin, or a .wav), session 2 the data track of folder made with
    xorriso for the place where that session begins, and the cue sheet that describes both."""
    out = Path(out)
    audio_sectors = 300
    start = audio_sectors + LEAD_OUT_FIRST + LEAD_IN + PREGAP
    tone = bytes((i * 7) % 256 for i in range(2352))
    audio = tone * audio_sectors
    if audio_kind == "wave":
        audio_file = out.with_name(out.stem + "-audio.wav")
        fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
        audio_file.write_bytes(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(audio)) + b"WAVE" + b"fmt " +
                               struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(audio)) + audio)
        audio_type = "WAVE"
    else:
        audio_file = out.with_name(out.stem + "-audio.bin")
        audio_file.write_bytes(audio)
        audio_type = "BINARY"
    data_file = out.with_name(out.stem + "-data.bin")
    iso = out.with_name(out.stem + "-session.iso")
    command = ["xorriso", "-as", "mkisofs", *make_iso_options, "-V", "QOBDISC", "-C", f"0,{start}", "-quiet", "-o",
               str(iso), str(folder)]
    subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
    with open(data_file, "wb") as target:
        for i, data in enumerate(sectors_of(iso)):
            target.write(data if data_mode == "MODE1/2048" else raw_sector(start + i, data, 1))
    iso.unlink()
    out.write_text("REM SESSION 01\r\n"
                   f'FILE "{audio_file.name}" {audio_type}\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n'
                   "REM LEAD-OUT 01:30:00\r\n"
                   "REM SESSION 02\r\n"
                   f'FILE "{data_file.name}" BINARY\r\n  TRACK 02 {data_mode}\r\n    INDEX 01 00:00:00\r\n')
