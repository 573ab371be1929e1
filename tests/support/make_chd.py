#!/usr/bin/env python3
"""Writes a CHD image (version 5, one MODE1 track) by hand, in shapes chdman never writes but a reader must bear:
hunks that copy other hunks in chains, a compressed map that claims more bytes than it holds, a hunk that copies
itself or a later one. Every hunk holding data is stored uncompressed; the map is compressed (the header names the
cdzl codec, which no hunk uses), so the map's kinds, fields and check value are the reader's to decode.

usage: make_chd.py ISO OUT [--hunk-frames N] [--copies none|chain|flat] [--extra-hunks N]
                           [--map-bytes N] [--copy-self HUNK] [--copy-later HUNK]

  ISO            the user data: 2048-byte sectors, one a frame
  --hunk-frames  frames a hunk holds (default 8, as chdman writes a CD)
  --extra-hunks  hunks after the ISO's, each a copy (--copies): of the hunk before it (chain) or of the ISO's last
                 hunk (flat); with --copies none they are stored as the last hunk's bytes again
  --map-bytes    the map's length as its header gives it; the file is extended (sparse) to hold that many bytes
  --copy-self    that hunk copies itself
  --copy-later   that hunk copies the hunk after it
"""
import argparse
import pathlib
import struct

FRAME = 2448
SECTOR = 2048
KIND_STORED = 4
KIND_SELF = 5


def crc16(data):
    """CRC-16/CCITT: polynomial 0x1021, from 0xFFFF, bits not reflected."""
    table = crc16.table
    crc = 0xFFFF
    for byte in data:
        crc = ((crc << 8) & 0xFFFF) ^ table[((crc >> 8) ^ byte) & 0xFF]
    return crc


def _crc16_table():
    table = []
    for i in range(256):
        crc = i << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
        table.append(crc & 0xFFFF)
    return table


crc16.table = _crc16_table()


class Bits:
    """Bits written from the most significant bit of each byte on."""

    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, width):
        self.value = (self.value << width) | (value & ((1 << width) - 1))
        self.count += width

    def bytes(self):
        pad = -self.count % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big") if self.count else b""


def hunk_plan(args, data_hunks):
    """Each hunk's kind and, for a copy, the hunk it copies."""
    total = data_hunks + args.extra_hunks
    plan = []
    for hunk in range(total):
        if hunk < data_hunks or args.copies == "none":
            plan.append((KIND_STORED, None))
        elif args.copies == "chain":
            plan.append((KIND_SELF, hunk - 1))
        else:
            plan.append((KIND_SELF, data_hunks - 1))
    if args.copy_self is not None:
        plan[args.copy_self] = (KIND_SELF, args.copy_self)
    if args.copy_later is not None:
        plan[args.copy_later] = (KIND_SELF, args.copy_later + 1)
    return plan


def compressed_map(plan, hunk_data, first_offset, hunk_bytes):
    """The map's bits and its 16-byte header (with the map's length as written)."""
    self_bits = max(1, (len(plan) - 1).bit_length())
    bits = Bits()
    # Code lengths of the 16 kinds: 1 bit for the stored and the copy kinds, none for the others. A length of 1 is
    # written as the escape 1 followed by 1.
    for kind in range(16):
        if kind in (KIND_STORED, KIND_SELF):
            bits.put(1, 4)
            bits.put(1, 4)
        else:
            bits.put(0, 4)
    # Canonical codes: the two one-bit codes in kind order, 0 for stored, 1 for a copy.
    for kind, _ in plan:
        bits.put(0 if kind == KIND_STORED else 1, 1)
    check = bytearray()
    offset = first_offset
    for (kind, copies), data in zip(plan, hunk_data):
        if kind == KIND_STORED:
            crc = crc16(data)
            bits.put(crc, 16)
            check += bytes([kind]) + hunk_bytes.to_bytes(3, "big") + offset.to_bytes(6, "big") + crc.to_bytes(2, "big")
            offset += hunk_bytes
        else:
            bits.put(copies, self_bits)
            check += bytes([kind]) + (0).to_bytes(3, "big") + copies.to_bytes(6, "big") + (0).to_bytes(2, "big")
    body = bits.bytes()
    head = struct.pack(">I", len(body)) + first_offset.to_bytes(6, "big") + struct.pack(">H", crc16(check))
    head += bytes([0, self_bits, 0, 0])
    return head, body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("iso", type=pathlib.Path)
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("--hunk-frames", type=int, default=8)
    parser.add_argument("--copies", choices=("none", "chain", "flat"), default="chain")
    parser.add_argument("--extra-hunks", type=int, default=0)
    parser.add_argument("--map-bytes", type=int)
    parser.add_argument("--copy-self", type=int)
    parser.add_argument("--copy-later", type=int)
    args = parser.parse_args()

    iso = args.iso.read_bytes()
    iso += bytes(-len(iso) % SECTOR)
    hunk_bytes = args.hunk_frames * FRAME
    frames = [iso[at:at + SECTOR] + bytes(FRAME - SECTOR) for at in range(0, len(iso), SECTOR)]
    frames += [bytes(FRAME)] * (-len(frames) % args.hunk_frames)
    data_hunks = len(frames) // args.hunk_frames
    hunks = [b"".join(frames[h * args.hunk_frames:(h + 1) * args.hunk_frames]) for h in range(data_hunks)]
    plan = hunk_plan(args, data_hunks)
    # A copy holds the bytes of the hunk it copies; stored extras repeat the last hunk.
    hunk_data = hunks + [hunks[-1]] * args.extra_hunks
    total_frames = len(plan) * args.hunk_frames

    header_size = 124
    first_offset = header_size
    stored = b"".join(data for (kind, _), data in zip(plan, hunk_data) if kind == KIND_STORED)
    track = ("TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:%d PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0" %
             total_frames).encode() + b"\0"
    meta_offset = first_offset + len(stored)
    metadata = b"CHT2" + bytes([1]) + len(track).to_bytes(3, "big") + struct.pack(">Q", 0) + track
    map_offset = meta_offset + len(metadata)
    map_head, map_body = compressed_map(plan, hunk_data, first_offset, hunk_bytes)
    if args.map_bytes is not None:
        map_head = struct.pack(">I", args.map_bytes) + map_head[4:]

    header = b"MComprHD" + struct.pack(">II", header_size, 5) + b"cdzl" + bytes(12)
    header += struct.pack(">QQQII", len(plan) * hunk_bytes, map_offset, meta_offset, hunk_bytes, FRAME)
    header += bytes(60)  # the SHA-1s of the data, of data and metadata, and of a parent: none
    with open(args.out, "wb") as out:
        out.write(header + stored + metadata + map_head + map_body)
        if args.map_bytes is not None and args.map_bytes > len(map_body):
            out.truncate(map_offset + 16 + args.map_bytes)


if __name__ == "__main__":
    main()
