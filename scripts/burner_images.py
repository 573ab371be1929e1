"""Writers of the disc images burner programs keep, for tests: Nero (.nrg, version 2, disc-at-once), CloneCD
(.ccd/.img/.sub) and Alcohol (.mds/.mdf), of one MODE1 data track or of a CD-Extra (a session of music, then a
session of data whose file system counts sectors from the start of the disc); and a CD-Extra's cue sheet.

Written from the public descriptions of these formats; every integer of a Nero chunk is big-endian, of an Alcohol
descriptor little-endian. make-disc-image.py calls these with its own raw sector writer.
"""

import struct
import subprocess
from dataclasses import dataclass
from pathlib import Path

USER_DATA = 2048
RAW = 2352
PREGAP = 150
LEAD_OUT_FIRST = 6750  # 90 seconds after the first session
LEAD_IN = 4500  # 60 seconds before each later one
AUDIO_SECTORS = 300


@dataclass
class Track:
    session: int
    number: int
    audio: bool
    address: int  # its INDEX 01 on the disc
    sectors: list  # 2352 bytes of music, or 2048 of user data, each


def msf(address):
    """Minute, second, frame of a disc address (two seconds of lead-in before address 0)."""
    address += PREGAP
    return address // (60 * 75), address // 75 % 60, address % 75


def sectors_of(iso):
    data = Path(iso).read_bytes()
    return [data[i:i + USER_DATA].ljust(USER_DATA, b"\x00") for i in range(0, len(data), USER_DATA)]


def one_data_track(iso):
    return [Track(1, 1, False, 0, sectors_of(iso))]


def music():
    tone = bytes((i * 7) % 256 for i in range(RAW))
    return [tone] * AUDIO_SECTORS


def cd_extra_tracks(folder, make_iso_options, scratch):
    """Session 1: a track of music; session 2: the folder's data, made with xorriso for where the session begins."""
    start = AUDIO_SECTORS + LEAD_OUT_FIRST + LEAD_IN + PREGAP
    iso = Path(scratch) / "session.iso"
    command = ["xorriso", "-as", "mkisofs", *make_iso_options, "-V", "QOBDISC", "-C", f"0,{start}", "-quiet", "-o",
               str(iso), str(folder)]
    subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
    return [Track(1, 1, True, 0, music()), Track(2, 2, False, start, sectors_of(iso))]


def sector_bytes(track, index, raw_sector, size):
    """Sector index of track as an image of size-byte sectors holds it."""
    data = track.sectors[index]
    if track.audio:
        return data + b"\x00" * (size - RAW)
    if size == USER_DATA:
        return data
    return raw_sector(track.address + index, data, 1) + b"\x00" * (size - RAW)


def sessions_of(tracks):
    return sorted({track.session for track in tracks})


def write_nrg(tracks, out, raw_sector):
    """Nero version 2, disc-at-once: each session's tracks (the first with its pregap), then per session a CUEX and
    a DAOX, a SINF for each session, an MTYP, END! and the footer."""
    chunks = []
    with open(out, "wb") as target:
        for session in sessions_of(tracks):
            cues, entries = [], []
            mine = [t for t in tracks if t.session == session]
            for position, track in enumerate(mine):
                index0 = target.tell()
                if position == 0:
                    pregap = Track(track.session, track.number, track.audio, track.address - PREGAP,
                                   [b"\x00" * (RAW if track.audio else USER_DATA)] * PREGAP)
                    for i in range(PREGAP):
                        target.write(sector_bytes(pregap, i, raw_sector, RAW))
                index1 = target.tell()
                for i in range(len(track.sectors)):
                    target.write(sector_bytes(track, i, raw_sector, RAW))
                control = 0x01 if track.audio else 0x41
                number = int(str(track.number), 16)  # BCD
                cues += [(control, number, 0x00, track.address - (PREGAP if position == 0 else 0)),
                         (control, number, 0x01, track.address)]
                entries.append(b"\x00" * 12 + struct.pack(">HBBH", RAW, 0x07 if track.audio else 0x05, 0, 1) +
                               struct.pack(">QQQ", index0, index1, target.tell()))
            last = mine[-1]
            cues = [(cues[0][0], 0x00, 0x00, cues[0][3])] + cues + [(0x01, 0xAA, 0x01,
                                                                     last.address + len(last.sectors))]
            chunks.append((b"CUEX", b"".join(struct.pack(">BBBBi", c, t, i, 0, a) for c, t, i, a in cues)))
            body = b"\x00" * 14 + struct.pack(">HBB", 0, mine[0].number, last.number) + b"".join(entries)
            chunks.append((b"DAOX", struct.pack("<I", len(body) + 4) + body))
        for session in sessions_of(tracks):
            chunks.append((b"SINF", struct.pack(">I", sum(1 for t in tracks if t.session == session))))
        chunks += [(b"MTYP", struct.pack(">I", 1)), (b"END!", b"")]
        first_chunk = target.tell()
        for name, body in chunks:
            target.write(name + struct.pack(">I", len(body)) + body)
        target.write(b"NER5" + struct.pack(">Q", first_chunk))


def write_ccd(tracks, out, raw_sector):
    """CloneCD: the .img of every session's raw sectors one after the other (nothing of what lies between them),
    a .sub of empty subchannel, the .ccd's table of contents."""
    out = Path(out)
    count = 0
    with open(out.with_suffix(".img"), "wb") as img:
        for track in tracks:
            for i in range(len(track.sectors)):
                img.write(sector_bytes(track, i, raw_sector, RAW))
                count += 1
    out.with_suffix(".sub").write_bytes(b"\x00" * 96 * count)

    entries = []

    def entry(session, point, control, address, pmin_psec_pframe=None):
        m, s, f = pmin_psec_pframe if pmin_psec_pframe else msf(address)
        entries.append(f"Session={session}\nPoint=0x{point:02x}\nADR=0x01\nControl=0x{control:02x}\nTrackNo=0\n"
                       f"AMin=0\nASec=0\nAFrame=0\nALBA=-150\nZero=0\nPMin={m}\nPSec={s}\nPFrame={f}\nPLBA={address}\n")

    for session in sessions_of(tracks):
        mine = [t for t in tracks if t.session == session]
        control = 0x00 if mine[0].audio else 0x04
        entry(session, 0xA0, control, mine[0].number * 75 * 60 - PREGAP, (mine[0].number, 0, 0))  # first track
        entry(session, 0xA1, control, mine[-1].number * 75 * 60 - PREGAP, (mine[-1].number, 0, 0))  # last track
        entry(session, 0xA2, control, mine[-1].address + len(mine[-1].sectors))  # the lead-out
        for track in mine:
            entry(session, track.number, 0x00 if track.audio else 0x04, track.address)
    text = (f"[CloneCD]\nVersion=3\n[Disc]\nTocEntries={len(entries)}\nSessions={len(sessions_of(tracks))}\n"
            "DataTracksScrambled=0\nCDTextLength=0\n")
    for session in sessions_of(tracks):
        text += f"[Session {session}]\nPreGapMode={0 if tracks[0].audio and session == 1 else 1}\nPreGapSubC=0\n"
    for number, body in enumerate(entries):
        text += f"[Entry {number}]\n" + body
    for track in tracks:
        text += f"[TRACK {track.number}]\nMODE={0 if track.audio else 1}\nINDEX 1=0\n"
    out.write_text(text.replace("\n", "\r\n"))


def write_mds(tracks, out, raw_sector, sector_size):
    """Alcohol: a session block per session and its track blocks (the 0xA0 to 0xA2 marks, then the tracks), the
    sectors in the .mdf: music of 2352 bytes, data of sector_size (2048, 2352 or 2448)."""
    out = Path(out)
    offsets = {}
    with open(out.with_suffix(".mdf"), "wb") as mdf:
        for track in tracks:
            size = RAW if track.audio and sector_size == USER_DATA else sector_size
            offsets[track.number] = (mdf.tell(), size)
            for i in range(len(track.sectors)):
                mdf.write(sector_bytes(track, i, raw_sector, size))
    sessions = sessions_of(tracks)
    header_size, session_size, block_size = 0x58, 24, 80
    blocks_at = header_size + session_size * len(sessions)
    block_count = 3 * len(sessions) + len(tracks)
    extras_at = blocks_at + block_count * block_size
    names_at = extras_at + block_count * 8
    name_at = names_at + 16
    header = bytearray(header_size)
    header[0:16] = b"MEDIA DESCRIPTOR"
    header[16:18] = bytes([1, 3])
    struct.pack_into("<HH", header, 0x12, 0, len(sessions))
    struct.pack_into("<I", header, 0x50, header_size)

    def block(mode, point, pmsf, subchannels=0, extra=0, size=0, start=0, offset=0, names=0, names_offset=0):
        data = bytearray(block_size)
        data[0] = mode
        data[1] = subchannels
        data[2] = 0x14 if mode != 0xA9 else 0x10
        data[4] = point
        data[9:12] = bytes(pmsf)
        struct.pack_into("<IH", data, 0x0C, extra, size)
        struct.pack_into("<IQII", data, 0x24, start & 0xFFFFFFFF, offset, names, names_offset)
        return bytes(data)

    session_blocks, blocks, extras = b"", b"", b""
    index = 0
    for session in sessions:
        mine = [t for t in tracks if t.session == session]
        last = mine[-1]
        session_blocks += struct.pack("<iiHBBHHII", mine[0].address - PREGAP, last.address + len(last.sectors),
                                      session, 3 + len(mine), 3, mine[0].number, last.number, 0,
                                      blocks_at + index * block_size)
        for point, pmsf in ((0xA0, (mine[0].number, 0, 0)), (0xA1, (last.number, 0, 0)),
                            (0xA2, msf(last.address + len(last.sectors)))):
            blocks += block(0, point, pmsf)
            extras += b"\x00" * 8
            index += 1
        for track in mine:
            offset, size = offsets[track.number]
            blocks += block(0xA9 if track.audio else 0xAA, track.number, msf(track.address), 8 if size == 2448 else 0,
                            extras_at + index * 8, size, track.address, offset, 1, names_at)
            extras += struct.pack("<II", PREGAP if track.number == 1 else 0, len(track.sectors))
            index += 1
    names = struct.pack("<IB", name_at, 0) + b"\x00" * 11 + b"*.mdf\x00"
    out.write_bytes(bytes(header) + session_blocks + blocks + extras + names)


def write_cd_extra_cue(tracks, out, raw_sector, data_mode, audio_kind):
    """A CD-Extra's cue sheet: its music in a .bin or a .wav, its data track in a .bin, REM SESSION and REM
    LEAD-OUT between them."""
    out = Path(out)
    audio, data = tracks
    pcm = b"".join(audio.sectors)
    if audio_kind == "wave":
        audio_file = out.with_name(out.stem + "-audio.wav")
        fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
        audio_file.write_bytes(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(pcm)) + b"WAVE" + b"fmt " +
                               struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm)
        audio_type = "WAVE"
    else:
        audio_file = out.with_name(out.stem + "-audio.bin")
        audio_file.write_bytes(pcm)
        audio_type = "BINARY"
    data_file = out.with_name(out.stem + "-data.bin")
    size = USER_DATA if data_mode == "MODE1/2048" else RAW
    with open(data_file, "wb") as target:
        for i in range(len(data.sectors)):
            target.write(sector_bytes(data, i, raw_sector, size))
    out.write_text("REM SESSION 01\r\n"
                   f'FILE "{audio_file.name}" {audio_type}\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n'
                   "REM LEAD-OUT 01:30:00\r\n"
                   "REM SESSION 02\r\n"
                   f'FILE "{data_file.name}" BINARY\r\n  TRACK 02 {data_mode}\r\n    INDEX 01 00:00:00\r\n')
