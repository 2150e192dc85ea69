#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what an application gets: the files,
# the libraries' symbol tables, each installed header on its own, and the consumer built with
# find_package and with pkg-config (g++ and clang++), each build run.
#   install_test.sh BUILD_DIR CONSUMER_DIR CXX CXX_FLAGS USB_IDS TEST_LIBRARY...
# TEST_LIBRARY: the test library and the sibling stand-in's test variant, whose controls the
# symbol check must recognise.
set -euo pipefail
build="$1" consumer="$2" cxx="$3" flags="$4" usb_ids="$5"
shift 5
test_libraries=("$@")
here="$(cd "$(dirname "$0")" && pwd)"

scratch="$(mktemp -d /tmp/qx-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
export HOME="$scratch/home"  # the consumer's log file goes below it
mkdir -p "$HOME"

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
include="$prefix/include/qxdriver"

echo "== installed files"
for f in include/qxdriver/qxdriver.h include/qxdriver/IBaseDevice.h include/qxdriver/AMDevice.h \
         include/qxdriver/IniObj.h include/qxdriver/std_str.h include/qxdriver/log.h \
         include/qxdriver/qxp/mobile_device.h include/qxdriver/plistCpp/Plist.hpp \
         share/qxdriver/DeviceData.infor; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
libdir="$(dirname "$(find "$prefix" -name 'libqxdriver.so.0' | head -n 1)")"
[ -L "$libdir/libqxdriver.so" ] && [ -L "$libdir/libqxdriver.so.0" ] ||
  { echo "missing soname links in $libdir"; exit 1; }
if find "$prefix" -name '*testing*' -o -name 'device_sim.h' -o -name '*_state.h' -o -name 'hooks.h' |
   grep .; then
  echo "test controls installed"; exit 1
fi

echo "== symbol tables"
shipped=("$libdir/libqxdriver.so.0" "$libdir/libqx_siblings.so.0")
python3 "$here/check_exports.py" finds-controls "${test_libraries[@]}"
python3 "$here/check_exports.py" controls "${shipped[@]}"
python3 "$here/check_exports.py" headers "$include" "${shipped[@]}"
echo "libqxdriver.so exports $(nm -D --defined-only "${shipped[0]}" | wc -l) names"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc_cflags="$(pkg-config --cflags qxdriver)"
pc_libs="$(pkg-config --libs qxdriver)"

echo "== each installed header on its own (g++ and clang++; C headers also as C)"
headers=0
while IFS= read -r header; do
  name="${header#"$include"/}"
  for compiler in g++ clang++; do
    # shellcheck disable=SC2086
    echo "#include \"$name\"" | "$compiler" -std=c++17 -Wall -Wextra -Werror -x c++ \
      -fsyntax-only - $pc_cflags || { echo "$name does not compile alone with $compiler"; exit 1; }
  done
  if grep -q '__cplusplus' "$header"; then
    for compiler in gcc clang; do
      echo "#include \"$name\"" | "$compiler" -std=c11 -Wall -Wextra -Werror -x c -fsyntax-only - \
        -I"$include" || { echo "$name does not compile as C with $compiler"; exit 1; }
    done
  fi
  headers=$((headers + 1))
done < <(find "$include" -name '*.h' -o -name '*.hpp' | sort)
echo "$headers headers"

# The consumer has no database beside it: it reads the one installed with the library. Its run
# holds the lock of the shared "/tmp/Backup" that it removes through the library.
expected_vendor=""
if [ -f "$usb_ids" ]; then
  expected_vendor="$(sed -n 's/^18d1  //p' "$usb_ids" | head -n 1)"
fi
check_run() {
  local out
  out="$(flock /tmp/qx_tmp_Backup.lock "$1")"
  echo "$out"
  grep -qx "CreateDeviceManager: 0" <<<"$out" || { echo "no manager from $1"; exit 1; }
  grep -qxF "vendor 18d1: $expected_vendor" <<<"$out" || { echo "wrong vendor from $1"; exit 1; }
  grep -qx "library's RmFile: removed, own RmFile calls: 0" <<<"$out" ||
    grep -qx "library's RmFile: skipped" <<<"$out" || { echo "the program's RmFile took the library's"; exit 1; }
}

echo "== find_package"
cmake -S "$consumer" -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/with-cmake" >"$scratch/build.log" || { cat "$scratch/build.log"; exit 1; }
check_run "$scratch/with-cmake/consumer"

# Only what pkg-config gives: no -std of the consumer's own (clang++ 14 defaults to C++14).
for compiler in "$cxx" clang++; do
  echo "== pkg-config, $compiler"
  extra="$flags"
  if [ "$compiler" = clang++ ]; then extra=""; fi
  # shellcheck disable=SC2086
  "$compiler" $extra "$consumer/main.cpp" -o "$scratch/with-pc" $pc_cflags $pc_libs \
    -Wl,-rpath,"$libdir"
  if [ "$compiler" = clang++ ] && [ -n "$flags" ]; then
    # The library is built with g++'s sanitizers, which clang's runtime cannot load beside.
    echo "(sanitizer build: not run)"
  else
    check_run "$scratch/with-pc"
  fi
done
echo "install test passed"
