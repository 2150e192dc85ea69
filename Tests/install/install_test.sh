#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds the consumer against it twice, with
# find_package and with pkg-config, then runs each build.
#   install_test.sh BUILD_DIR CONSUMER_DIR CXX CXX_FLAGS USB_IDS
set -euo pipefail
build="$1" consumer="$2" cxx="$3" flags="$4" usb_ids="$5"

scratch="$(mktemp -d /tmp/qx-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
export HOME="$scratch/home"  # the consumer's log file goes below it
mkdir -p "$HOME"

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"

# What an application needs is there; the test controls' headers are not.
for f in include/qxdriver/qxdriver.h include/qxdriver/IBaseDevice.h \
         include/qxdriver/plistCpp/Plist.hpp share/qxdriver/DeviceData.infor; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
libdir="$(dirname "$(find "$prefix" -name 'libqxdriver.so.0' | head -n 1)")"
[ -L "$libdir/libqxdriver.so" ] && [ -L "$libdir/libqxdriver.so.0" ] ||
  { echo "missing soname links in $libdir"; exit 1; }
if find "$prefix/include" -name 'device_sim.h' | grep -q .; then
  echo "test controls installed"; exit 1
fi

# The consumer has no database beside it: it reads the one installed with the library.
expected_vendor=""
if [ -f "$usb_ids" ]; then
  expected_vendor="$(sed -n 's/^18d1  //p' "$usb_ids" | head -n 1)"
fi
check_run() {
  local out
  out="$("$1")"
  echo "$out"
  grep -qx "CreateDeviceManager: 0" <<<"$out" || { echo "no manager from $1"; exit 1; }
  grep -qxF "vendor 18d1: $expected_vendor" <<<"$out" || { echo "wrong vendor from $1"; exit 1; }
}

echo "== find_package"
cmake -S "$consumer" -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/with-cmake" >"$scratch/build.log" || { cat "$scratch/build.log"; exit 1; }
check_run "$scratch/with-cmake/consumer"

echo "== pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc_flags="$(pkg-config --cflags --libs qxdriver)"
# shellcheck disable=SC2086
"$cxx" -std=c++17 $flags "$consumer/main.cpp" -o "$scratch/with-pc" $pc_flags -Wl,-rpath,"$libdir"
check_run "$scratch/with-pc"
# The codec's headers compile on their own with what the .pc file gives.
# shellcheck disable=SC2086
echo '#include "plistCpp/Plist.hpp"' | "$cxx" -std=c++17 -x c++ -fsyntax-only - $pc_flags
echo "install test passed"
