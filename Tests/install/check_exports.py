#!/usr/bin/env python3
"""Checks the dynamic symbol table of an installed library.

  check_exports.py controls LIBRARY...
      Fails when a library exports a test control or a hook of the platform layer: an
      override of what the library sees of the machine, fault injection, a call journal, a
      scripted peer, the simulator's or the USB registry's internals.
  check_exports.py finds-controls LIBRARY...
      The same filter over the test libraries must find their controls (else the check above
      proves nothing).
  check_exports.py headers INCLUDE_DIR LIBRARY...
      Fails when a library exports a class, function or variable of its own that no installed
      header declares (names of the standard library, Boost and log4cpp are not its own).
"""
import pathlib
import re
import subprocess
import sys

# What only tests may reach.
CONTROL = re.compile(
    r"qxp::testing::|qxs::testing::|qxp::internal::|qxp::sim::|qxp::usb_internal::|qxs::internal::"
    r"|Override|Inject|FailCall|FailAlways|Journal|FakeFinder|Peer\b|PeerEnd|ConsoleCapture"
    r"|SimUsbBus|UseSysfs|SetScriptRunner|ProcessTableProvider|PowerAssertion(Result|Requests)"
    r"|SetBuildsNothing|FactoryCalls")
# Controls the test library has, one of each kind.
KNOWN_CONTROLS = ["qxp::testing::OverrideHomeFolder", "qxp::testing::OverrideLoginName",
                  "qxp::testing::InjectSysfsUevent", "qxp::testing::DeviceSim::FailCall",
                  "qxp::testing::FakeFinder::", "qxp::testing::InstallationProxyPeer::",
                  "qxs::testing::SetBuildsNothing"]

FOREIGN = ("std::", "__gnu_cxx::", "__cxxabiv1::", "boost::", "log4cpp::", "pugi::")
PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ",
            "construction vtable for ", "non-virtual thunk to ", "virtual thunk to ",
            "guard variable for ", "covariant return thunk to ", "transaction clone for ")
LINKER = {"_init", "_fini", "_edata", "_end", "__bss_start"}
# What a sanitizer build adds (AddressSanitizer's indicators of exported globals).
INSTRUMENTATION = ("__odr_asan", "__asan", "__ubsan", "__tsan", "__sanitizer")


def exports(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    mangled = [line.split()[-1] for line in out.splitlines() if line.strip()]
    names = subprocess.run(["c++filt"], input="\n".join(mangled), check=True,
                           capture_output=True, text=True).stdout.splitlines()
    return [n for n in names
            if n and n not in LINKER and "@" not in n and not n.startswith(INSTRUMENTATION)]


def without_templates(text):
    depth, kept = 0, []
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            kept.append(c)
    return "".join(kept)


def without_decltype(text):
    """Drops a leading "decltype (...) " result type."""
    if not text.startswith("decltype ("):
        return text
    depth = 0
    for i, c in enumerate(text):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return text[i + 1:].lstrip()
    return text


def qualified_name(symbol):
    """The name's components: "qxp::RunLoop::Current() const" gives [qxp, RunLoop, Current]."""
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    symbol = without_decltype(symbol)
    symbol = re.sub(r"\[abi:\w+\]", "", symbol)
    symbol = without_templates(symbol.split("(")[0]).strip()
    symbol = symbol.split(" ")[-1]  # a template function's result type comes first
    return [part for part in symbol.split("::") if part]


def header_words(include_dir):
    words, namespaces = set(), set()
    for header in pathlib.Path(include_dir).rglob("*"):
        if header.suffix not in (".h", ".hpp") or not header.is_file():
            continue
        text = re.sub(r"//[^\n]*", "", header.read_text(errors="replace"))
        words.update(re.findall(r"\w+", text))
        for name in re.findall(r"\bnamespace\s+([\w:]+)\s*\{", text):
            namespaces.update(name.split("::"))
    return words, namespaces


def main(argv):
    mode = argv[1]
    if mode == "controls":
        found = [n for lib in argv[2:] for n in exports(lib) if CONTROL.search(n)]
        for name in found:
            print("exported test control or hook:", name)
        return 1 if found else 0
    if mode == "finds-controls":
        names = [n for lib in argv[2:] for n in exports(lib) if CONTROL.search(n)]
        missing = [k for k in KNOWN_CONTROLS if not any(k in n for n in names)]
        for name in missing:
            print("the filter misses the test library's", name)
        return 1 if missing else 0
    if mode == "headers":
        words, namespaces = header_words(argv[2])
        missing = set()
        for lib in argv[3:]:
            for symbol in exports(lib):
                if any(p in symbol for p in ("{lambda", "(anonymous namespace)")):
                    missing.add(symbol)
                    continue
                parts = qualified_name(symbol)
                if not parts or parts[0] in ("std", "__gnu_cxx", "__cxxabiv1", "boost",
                                             "log4cpp", "pugi") or symbol.startswith(FOREIGN):
                    continue
                # The first component that is not a namespace of the installed headers: the
                # class, function or variable that a header must declare.
                entity = next((p for p in parts if p not in namespaces), None)
                if entity is None or entity.startswith("operator"):
                    continue
                if entity not in words:
                    missing.add(f"{entity}  ({symbol})")
        for name in sorted(missing):
            print("exported without an installed header:", name)
        return 1 if missing else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
