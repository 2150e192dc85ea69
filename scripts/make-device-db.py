#!/usr/bin/env python3
"""Builds the device-information database "DeviceData.infor" from Debian's data.

  make-device-db.py --rules RULES --usb-ids USB_IDS --output DB

RULES is the Android udev rules file (51-android.rules of android-sdk-platform-tools-common):
its ATTR{idVendor}/ATTR{idProduct} matches name the USB devices that are Android phones.
USB_IDS is the usb.ids list (package usb.ids): the names of vendors and of their products.

Tables (what the library reads):
  t_devicebaseinfo(vid, manufacturer)   every vendor of usb.ids
  t_deviceinfo(vid, pid, osplatform, manufacturer, model, alias)
      one row per Android pair, osplatform 1, the vendor's name, the product's name as model
      (empty when usb.ids does not name the product), alias empty.
A rule that names a vendor without a product marks every product of that vendor as adb-capable;
it contributes every product that usb.ids lists for that vendor. So a phone of such a vendor
that usb.ids does not list is not recognised, and the vendor's other listed products (a
keyboard, a printer) are taken for phones.

Identifiers are stored as four lower-case hexadecimal digits, as the library asks for them.
A missing input file is not an error: its part of the tables stays empty and one line on
standard error says so. The output is written to a temporary file beside it and renamed over
it, so a failed run never leaves half a database.
"""

import argparse
import os
import re
import sqlite3
import sys

HEX4 = re.compile(r"[0-9a-fA-F]{4}")
VENDOR_LINE = re.compile(r"^([0-9a-fA-F]{4})  (\S.*)$")
PRODUCT_LINE = re.compile(r"^\t([0-9a-fA-F]{4})  (\S.*)$")
RULE_VENDOR = re.compile(r'ATTRS?\{idVendor\}=="([^"]*)"')
RULE_PRODUCT = re.compile(r'ATTRS?\{idProduct\}=="([^"]*)"')

# Bounds well above the real lists (a few thousand vendors, tens of thousands of products):
# a damaged input cannot make the build allocate without end.
MAX_INPUT_BYTES = 64 * 1024 * 1024
MAX_NAME_BYTES = 1024


def read_lines(path):
    """The file's lines as text, or None when it cannot be read. Lines that are not UTF-8 are
    dropped (counted in the second result)."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_INPUT_BYTES + 1)
    except OSError:
        return None, 0
    if len(data) > MAX_INPUT_BYTES:
        raise SystemExit(f"make-device-db: {path} is larger than {MAX_INPUT_BYTES} bytes")
    lines, bad = [], 0
    for raw in data.split(b"\n"):
        try:
            lines.append(raw.rstrip(b"\r").decode("utf-8"))
        except UnicodeDecodeError:
            bad += 1
    return lines, bad


def parse_usb_ids(lines):
    """{vid: (vendor name, {pid: product name})}; the first of repeated entries wins.
    Product lines belong to the vendor line above them; any other line (a class section,
    a comment block) ends the vendor."""
    vendors = {}
    current = None
    for line in lines:
        if not line or line.startswith("#"):
            continue
        m = VENDOR_LINE.match(line)
        if m:
            vid = m.group(1).lower()
            name = m.group(2).strip()[:MAX_NAME_BYTES]
            current = vendors.setdefault(vid, (name, {}))[1]
            continue
        m = PRODUCT_LINE.match(line)
        if m and current is not None:
            current.setdefault(m.group(1).lower(), m.group(2).strip()[:MAX_NAME_BYTES])
            continue
        if not line.startswith("\t"):
            current = None  # a new section: C, AT, HID, ... lines are not vendors
    return vendors


def parse_rules(lines):
    """(set of vendor-only vids, set of (vid, pid) pairs) from the rule lines."""
    vendor_only, pairs = set(), set()
    for line in lines:
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        vids = RULE_VENDOR.findall(text)
        pids = RULE_PRODUCT.findall(text)
        if len(vids) != 1 or len(pids) > 1 or not HEX4.fullmatch(vids[0]):
            continue
        vid = vids[0].lower()
        if not pids:
            vendor_only.add(vid)
        elif HEX4.fullmatch(pids[0]):
            pairs.add((vid, pids[0].lower()))
    return vendor_only, pairs


def build_rows(vendors, vendor_only, pairs):
    rows = {}
    for vid in vendor_only:
        name, products = vendors.get(vid, ("", {}))
        for pid, product in products.items():
            rows[(vid, pid)] = (name, product)
    for vid, pid in pairs:
        name, products = vendors.get(vid, ("", {}))
        rows[(vid, pid)] = (name, products.get(pid, ""))
    return rows


def write_db(output, vendors, rows):
    tmp = output + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    try:
        db.executescript(
            """
            CREATE TABLE t_deviceinfo (vid TEXT NOT NULL, pid TEXT NOT NULL,
                osplatform INTEGER NOT NULL, manufacturer TEXT, model TEXT, alias TEXT);
            CREATE INDEX t_deviceinfo_vid_pid ON t_deviceinfo (vid, pid);
            CREATE TABLE t_devicebaseinfo (vid TEXT NOT NULL, manufacturer TEXT);
            CREATE INDEX t_devicebaseinfo_vid ON t_devicebaseinfo (vid);
            """
        )
        db.executemany(
            "INSERT INTO t_devicebaseinfo (vid, manufacturer) VALUES (?, ?)",
            sorted((vid, entry[0]) for vid, entry in vendors.items()),
        )
        db.executemany(
            "INSERT INTO t_deviceinfo (vid, pid, osplatform, manufacturer, model, alias)"
            " VALUES (?, ?, 1, ?, ?, '')",
            sorted((vid, pid, name, model) for (vid, pid), (name, model) in rows.items()),
        )
        db.commit()
    finally:
        db.close()
    os.replace(tmp, output)


def main():
    parser = argparse.ArgumentParser(description="Builds DeviceData.infor.")
    parser.add_argument("--rules", required=True)
    parser.add_argument("--usb-ids", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    missing = []
    id_lines, bad_ids = read_lines(args.usb_ids)
    if id_lines is None:
        missing.append(args.usb_ids)
        id_lines = []
    rule_lines, bad_rules = read_lines(args.rules)
    if rule_lines is None:
        missing.append(args.rules)
        rule_lines = []

    vendors = parse_usb_ids(id_lines)
    vendor_only, pairs = parse_rules(rule_lines)
    rows = build_rows(vendors, vendor_only, pairs)
    write_db(args.output, vendors, rows)

    if missing:
        print("make-device-db: missing " + ", ".join(missing) +
              "; DeviceData.infor lacks their rows", file=sys.stderr)
    if bad_ids or bad_rules:
        print(f"make-device-db: skipped {bad_ids + bad_rules} lines that are not UTF-8",
              file=sys.stderr)
    print(f"make-device-db: {len(vendors)} vendors, {len(rows)} Android devices -> {args.output}")


if __name__ == "__main__":
    main()
