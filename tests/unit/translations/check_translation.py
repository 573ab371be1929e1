#!/usr/bin/env python3
"""Fails, naming each text, when a text a person reads has no finished translation in a .ts file.

Runs lupdate over the program's sources into a copy of the committed .ts, as `update_translations` would, and reads
the result: a text new in the sources comes out unfinished, a text gone from them vanished or obsolete. Every
finished translation must also keep its source's argument marks (%1 to %9, each as often) and its line breaks, or a
message would lose a name or a line of the message line.

usage: check_translation.py LUPDATE TS_FILE SOURCE_LIST [LUPDATE_OPTION...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

MARK = re.compile(r"%[1-9]")


def text_of(element):
    """The text of a <source> or <translation>, its <byte value="xd"/> children as the characters they stand for."""
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value").lstrip("x"), 16)))
        parts.append(child.tail or "")
    return "".join(parts)


def failures_of(ts_path):
    failures = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = text_of(message.find("source"))
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "missing"
            where = f"{name}: {source!r}"
            if kind in ("unfinished", "missing"):
                failures.append(f"{where}: no finished translation")
                continue
            if kind in ("vanished", "obsolete"):
                failures.append(f"{where}: {kind} (no longer in the sources)")
                continue
            translated = text_of(translation)
            if sorted(MARK.findall(source)) != sorted(MARK.findall(translated)):
                failures.append(f"{where}: the translation {translated!r} has other argument marks")
            for brk in ("\r", "\n"):
                if source.count(brk) != translated.count(brk):
                    failures.append(f"{where}: the translation {translated!r} has other line breaks")
    return failures


def main():
    lupdate, ts_file, source_list, *options = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, os.path.basename(ts_file))
        shutil.copyfile(ts_file, copy)
        run = subprocess.run([lupdate, *options, "@" + source_list, "-ts", copy], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr, file=sys.stderr)
            print(f"check_translation: lupdate failed ({run.returncode})", file=sys.stderr)
            return 1
        failures = failures_of(copy)
    for failure in failures:
        print(f"{os.path.basename(ts_file)}: {failure}", file=sys.stderr)
    if failures:
        print(f"check_translation: {len(failures)} text(s) not translated as they stand in the sources "
              "(run the update_translations target, then translate them)", file=sys.stderr)
        return 1
    print(f"{os.path.basename(ts_file)}: every text has a finished translation")
    return 0


if __name__ == "__main__":
    sys.exit(main())
