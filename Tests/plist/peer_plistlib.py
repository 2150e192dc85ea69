#!/usr/bin/env python3
"""Python plistlib as a peer for the codec tests.

  canon FILE          print the canonical text of the property list in FILE
  redump FILE         print the hex of plistlib's binary image of the value in FILE
  write FORMAT FILE   write the sample tree (binary or xml) to FILE, print its canonical text
"""
import datetime
import plistlib
import struct
import sys

EPOCH = datetime.datetime(1970, 1, 1)


def canon(v):
    if isinstance(v, dict):
        keys = sorted(v, key=lambda k: k.encode("utf-8"))
        return "{" + "".join(k.encode("utf-8").hex().upper() + ":" + canon(v[k]) + "," for k in keys) + "}"
    if isinstance(v, list):
        return "[" + "".join(canon(e) + "," for e in v) + "]"
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, float):
        return "r" + struct.pack(">d", v).hex()
    if isinstance(v, str):
        return "s" + v.encode("utf-8").hex().upper()
    if isinstance(v, bytes):
        return "d" + v.hex().upper()
    if isinstance(v, datetime.datetime):
        return "t%d" % ((v - EPOCH) // datetime.timedelta(seconds=1))
    raise TypeError(type(v))


def sample():
    shared = {"name": "shared", "n": 7}
    return {
        "ints": [0, 255, 256, 65535, 65536, 2**32, -1, -2**63, 2**63 - 1],
        "reals": [1.0, 0.5, -2.25, 0.1, 1e300, 0.0],
        "texts": ["plain", "caf\u00e9", "\u65e5\u672c\u8a9e", "\U0001F600", "", "   ", "repeat", "repeat"],
        "data": [b"", b"\x00\x01\x02\xff" * 30],
        "dates": [datetime.datetime(2011, 3, 4, 5, 6, 7), datetime.datetime(1969, 12, 31, 23, 59, 58)],
        "flags": [True, False, True],
        "same": [shared, shared, 7, 7],
        "many": list(range(300)),
        "\u00e9t\u00e9": {"nested": {"deeper": [[], {}]}},
    }


def main():
    cmd = sys.argv[1]
    if cmd == "canon":
        with open(sys.argv[2], "rb") as f:
            print(canon(plistlib.load(f)))
    elif cmd == "redump":
        with open(sys.argv[2], "rb") as f:
            print(plistlib.dumps(plistlib.load(f), fmt=plistlib.FMT_BINARY).hex().upper())
    elif cmd == "write":
        fmt = plistlib.FMT_BINARY if sys.argv[2] == "binary" else plistlib.FMT_XML
        value = sample()
        with open(sys.argv[3], "wb") as f:
            plistlib.dump(value, f, fmt=fmt)
        print(canon(value))


if __name__ == "__main__":
    main()
