#!/usr/bin/env bash
# Configures the source tree for an installation alone, as the README's install command does,
# with GoogleTest made unfindable: the library is there to build, and no test is.
#   configure_without_tests.sh SOURCE_DIR GENERATOR
set -euo pipefail
source="$1" generator="$2"
scratch="$(mktemp -d /tmp/qx-notests-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source" -B "$scratch/build" -G "$generator" -DBUILD_TESTING=OFF -DQX_BENCH=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/build" --target help | grep -qw qxdriver || { echo "no qxdriver target"; exit 1; }
ctest --test-dir "$scratch/build" -N | grep -qx 'Total Tests: 0' || { echo "tests configured"; exit 1; }
echo "configured without tests"
