#!/usr/bin/env python3
"""Writes the benchmark's inputs that Python's plistlib makes (shared objects, UTF-16 text).

  plistlib_inputs.py FOLDER

writes NAME.bplist and NAME.xml for each NAME of
  plistlib_manifest_1MB, plistlib_manifest_20MB: a Manifest-like dictionary of file entries
  plistlib_short_1MB, plistlib_short_20MB: many short strings, most of them not ASCII
"""
import datetime
import os
import plistlib
import sys

DOMAINS = ["AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "AppDomain-net.whatsapp.WhatsApp",
           "HomeDomain", "MediaDomain"]
WORDS = ["caf\u00e9", "\u65e5\u672c", "\u00fcber", "ma\u00f1ana", "\u0436\u0443\u043a", "item", "\U0001F600"]


def hex40(seed):
    out = []
    for _ in range(40):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        out.append("0123456789abcdef"[(seed >> 16) & 15])
    return "".join(out)


def manifest(entries):
    files = {}
    base = datetime.datetime(2017, 7, 14, 2, 40)
    for i in range(entries):
        files[hex40(i * 2654435761 & 0xFFFFFFFF)] = {
            "Domain": DOMAINS[i % len(DOMAINS)],
            "RelativePath": "Message/Media/%d/%s.jpg" % (i % 977, hex40(i)[:12]),
            "Size": i * 7919 % 5000000,
            "Mode": 33188,
            "Flags": 1,
            "IsDir": i % 17 == 0,
            "LastModified": base + datetime.timedelta(seconds=37 * i),
            "Digest": bytes((i + k) % 256 for k in range(20)),
            "Meta": {"UserID": 501, "GroupID": 501, "InodeNumber": 1000000 + i},
        }
    return {"Files": files, "Version": "10.0", "IsEncrypted": False}


def short_strings(count):
    return ["%s-%d" % (WORDS[i % len(WORDS)], i) for i in range(count)]


def main():
    folder = sys.argv[1]
    mib = 1 << 20
    # Entries and strings per MiB of binary image, as plistlib lays them out.
    for name, value in [("plistlib_manifest_1MB", manifest(mib // 176)),
                        ("plistlib_manifest_20MB", manifest(20 * mib // 232)),
                        ("plistlib_short_1MB", short_strings(mib // 28)),
                        ("plistlib_short_20MB", short_strings(20 * mib // 28))]:
        with open(os.path.join(folder, name + ".bplist"), "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_BINARY, sort_keys=True)
        with open(os.path.join(folder, name + ".xml"), "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_XML, sort_keys=True)


if __name__ == "__main__":
    main()
