#!/usr/bin/env bash
# Builds the consumer project against an installed xmllex and checks what it prints.
#   check_consumer.sh PREFIX SCRATCH_DIR GENERATOR CXX_COMPILER VERSION
# PREFIX holds the installed tree (bin/, include/, lib/); SCRATCH_DIR is made anew; the
# consumer asks find_package for VERSION, the version of the build that was installed.
set -euo pipefail
prefix=$1 scratch=$2 generator=$3 compiler=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$scratch"
# only PREFIX may provide the package: no registry, no system folders
cmake -S "$here/consumer" -B "$scratch" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" -DXMLLEX_VERSION="$version" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
  -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
found=$(sed -n 's/^xmllex_DIR:PATH=//p' "$scratch/CMakeCache.txt")
case "$found" in
  "$prefix"/*) ;;
  *) echo "xmllex was found in '$found', not below $prefix" >&2; exit 1 ;;
esac
cmake --build "$scratch"
"$scratch/consumer" >"$scratch/listing"
diff -u "$here/consumer/expected.out" "$scratch/listing"
echo "the consumer built against $found lists as expected"
