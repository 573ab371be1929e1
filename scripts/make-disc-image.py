#!/usr/bin/env python3
"""Writes a disc image of a disc folder: an ISO 9660 image made with xorriso, a BIN/CUE pair of raw sectors, a
burner program's image (Nero, CloneCD, Alcohol; see burner_images.py), or a CHD image made with chdman.

Usage:
  scripts/make-disc-image.py [--names plain|joliet|rockridge] [--mode MODE] [--codec CODEC] [--sector-size N]
                             [--cd-extra KIND] [--inside KIND [--member NAME]] [FOLDER [OUT]]

  FOLDER   the disc's root (default: sample-disc beside this script's folder)
  OUT      the image to write (default: build/sample-disc.iso); a name ending in .cue writes OUT and a .bin beside it
  --names  plain: ISO 9660 8.3 names only; joliet: with Joliet names; rockridge: Rock Ridge and Joliet (default)
  --mode   the data track of a .cue: MODE1/2048, MODE1/2352 (default) or MODE2/2352 (form 1)
  --inside OUT is an archive holding the image: zip (deflated), zip-stored or 7z (solid LZMA, by 7z)
  --member the image's name inside the archive (default disc.iso); a .cue is packed with its .bin
  --codec  of a .chd (OUT ending in .chd): chdman's codec (cdlz, cdzl, cdfl or none; default: chdman's choice per
           hunk); the CHD is made from the ISO itself for --mode MODE1/2048, else from a BIN/CUE of that mode
  --sector-size  the sectors of an .mds image's .mdf: 2048, 2352 (default) or 2448
  --cd-extra     a CD-Extra: music in session 1, the folder's data in session 2; of a .cue, the music's file is
                 binary or wave

OUT ending in .nrg, .ccd or .mds writes that image (and its .img/.sub or .mdf beside it).

A FOLDER that is an .iso file is not made again: it is turned into BIN/CUE as it is.

Raw sectors carry what a reader needs: the sync pattern, the header (minute, second, frame in BCD and the mode)
and, for MODE2, the subheader of a form 1 sector; the error detection and correction bytes are left zero, which
readers of image files do not check.
"""

import argparse
import os
import zipfile
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import burner_images

SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
USER_DATA = 2048


def bcd(value):
    return ((value // 10) << 4) | (value % 10)


def raw_sector(lba, data, mode):
    # The address a sector carries is its place on the disc: 150 sectors (two seconds) of lead-in come first.
    address = lba + 150
    header = SYNC + bytes([bcd(address // (60 * 75)), bcd(address // 75 % 60), bcd(address % 75), mode])
    if mode == 1:
        return header + data + b"\x00" * (2352 - 16 - USER_DATA)
    subheader = bytes([0, 0, 0x08, 0]) * 2  # form 1 data
    return header + subheader + data + b"\x00" * (2352 - 24 - USER_DATA)


def write_bin_cue(iso, cue, track_mode):
    cue = Path(cue)
    bin_path = cue.with_suffix(".bin")
    mode = {"MODE1/2352": 1, "MODE2/2352": 2}.get(track_mode)
    with open(iso, "rb") as source, open(bin_path, "wb") as target:
        if track_mode == "MODE1/2048":
            shutil.copyfileobj(source, target)
        elif mode is None:
            sys.exit(f"make-disc-image: unknown track mode {track_mode}")
        else:
            lba = 0
            while True:
                data = source.read(USER_DATA)
                if not data:
                    break
                target.write(raw_sector(lba, data.ljust(USER_DATA, b"\x00"), mode))
                lba += 1
    cue.write_text(f'FILE "{bin_path.name}" BINARY\r\n  TRACK 01 {track_mode}\r\n    INDEX 01 00:00:00\r\n')


def make_iso(folder, out, names):
    options = {"plain": [], "joliet": ["-J"], "rockridge": ["-R", "-J"]}[names]
    command = ["xorriso", "-as", "mkisofs", *options, "-V", "QOBDISC", "-quiet", "-o", str(out), str(folder)]
    subprocess.run(command, check=True, stderr=subprocess.DEVNULL)


def make_chd(source, out, names, track_mode, codec):
    with tempfile.TemporaryDirectory() as scratch:
        iso = Path(scratch) / "disc.iso"
        if source.is_file():
            iso = source
        else:
            make_iso(source, iso, names)
        given = iso
        if track_mode != "MODE1/2048":
            given = Path(scratch) / "disc.cue"
            write_bin_cue(iso, given, track_mode)
        command = ["chdman", "createcd", "--force", "-i", str(given), "-o", str(out)]
        if codec:
            command += ["-c", codec]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_archive(source, out, args):
    with tempfile.TemporaryDirectory() as scratch:
        image = Path(scratch) / args.member
        make_image(source, image, args)
        files = sorted(p.name for p in Path(scratch).iterdir())
        out = out.resolve()
        out.unlink(missing_ok=True)
        if args.inside == "7z":
            subprocess.run(["7z", "a", "-bd", "-y", str(out), *files], cwd=scratch, check=True,
                           stdout=subprocess.DEVNULL)
            return
        method = zipfile.ZIP_STORED if args.inside == "zip-stored" else zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(out, "w", method) as archive:
            for name in files:
                archive.write(Path(scratch) / name, name)


def make_burner_image(source, out, args):
    names = {"plain": [], "joliet": ["-J"], "rockridge": ["-R", "-J"]}[args.names]
    writers = {".nrg": lambda tracks: burner_images.write_nrg(tracks, out, raw_sector),
               ".ccd": lambda tracks: burner_images.write_ccd(tracks, out, raw_sector),
               ".mds": lambda tracks: burner_images.write_mds(tracks, out, raw_sector, args.sector_size),
               ".cue": lambda tracks: burner_images.write_cd_extra_cue(tracks, out, raw_sector, args.mode,
                                                                       args.cd_extra)}
    with tempfile.TemporaryDirectory() as scratch:
        if args.cd_extra:
            tracks = burner_images.cd_extra_tracks(source, names, scratch)
        else:
            iso = Path(scratch) / "disc.iso"
            make_iso(source, iso, args.names)
            tracks = burner_images.one_data_track(iso)
        writers[out.suffix.lower()](tracks)


def make_image(source, out, args):
    if out.suffix.lower() == ".chd":
        make_chd(source, out, args.names, args.mode, args.codec)
        return
    if args.cd_extra or out.suffix.lower() in (".nrg", ".ccd", ".mds"):
        make_burner_image(source, out, args)
        return
    if out.suffix.lower() != ".cue":
        make_iso(source, out, args.names)
        return
    if source.is_file():
        write_bin_cue(source, out, args.mode)
        return
    with tempfile.TemporaryDirectory() as scratch:
        iso = Path(scratch) / "disc.iso"
        make_iso(source, iso, args.names)
        write_bin_cue(iso, out, args.mode)


def main():
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--names", choices=["plain", "joliet", "rockridge"], default="rockridge",
                        help="plain: ISO 9660 8.3 names only; joliet: with Joliet names; "
                             "rockridge: Rock Ridge and Joliet (default)")
    parser.add_argument("--mode", choices=["MODE1/2048", "MODE1/2352", "MODE2/2352"], default="MODE1/2352",
                        help="the data track of a .cue: MODE1/2048 (cooked sectors), MODE1/2352 (default) or "
                             "MODE2/2352 (form 1), raw sectors")
    parser.add_argument("--codec", choices=["cdlz", "cdzl", "cdfl", "none"],
                        help="of a .chd: the codec chdman uses (default: its own choice per hunk)")
    parser.add_argument("--sector-size", type=int, choices=[2048, 2352, 2448], default=2352,
                        help="the sectors of an .mds image's .mdf")
    parser.add_argument("--cd-extra", choices=["binary", "wave"],
                        help="a CD-Extra; of a .cue, its music in a binary or a wave file")
    parser.add_argument("--inside", choices=["zip", "zip-stored", "7z"],
                        help="OUT is an archive holding the image: zip (deflated), zip-stored or 7z")
    parser.add_argument("--member", default="disc.iso",
                        help="the image's name inside the archive (default disc.iso); a .cue is packed with its .bin")
    parser.add_argument("folder", nargs="?", default=str(root / "sample-disc"),
                        help="the disc's root, or an .iso to turn into BIN/CUE (default: sample-disc)")
    parser.add_argument("out", nargs="?", default=str(root / "build" / "sample-disc.iso"),
                        help="the image to write (default: build/sample-disc.iso); a name ending in .cue writes it "
                             "and a .bin beside it")
    args = parser.parse_args()
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    source = Path(args.folder)
    if args.inside:
        make_archive(source.resolve(), out, args)
    else:
        make_image(source, out, args)


if __name__ == "__main__":
    main()
