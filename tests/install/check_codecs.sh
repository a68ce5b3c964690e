#!/usr/bin/env bash
# Configures the project as a builder without a codec's library would, and checks that the
# configure says so: its line names the formats -z reads and those it refuses, and the
# Windows build (when MinGW-w64 is installed) stops without zlib unless gzip is turned off.
#   check_codecs.sh SOURCE_DIR SCRATCH_DIR GENERATOR CXX_COMPILER
set -euo pipefail
source=$1 scratch=$2 generator=$3 compiler=$4
toolchain=$source/cmake/mingw-w64-x86_64.cmake
no_zlib=-DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=TRUE
off=-DXMLLEX_WITH_GZIP=OFF

# name | platform | cache options | status | a line the configure writes
rows="host without zlib|host|$no_zlib|0|-- xmllex -z reads: .*; not built, so refused: gzip
host with gzip turned off|host|$off|0|not built, so refused: gzip \(turned off by XMLLEX_WITH_GZIP\)
Windows without zlib|windows|$no_zlib|1|zlib was not found \(Debian's libz-mingw-w64-dev\)
Windows with gzip turned off|windows|$off|0|-- xmllex -z reads: none; not built, so refused: gzip \(turned off by XMLLEX_WITH_GZIP\)"

failed=0
while IFS='|' read -r name platform options status line; do
  if [[ $platform == windows ]]; then
    if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
      echo "skipped: $name (no x86_64-w64-mingw32-g++-posix)"
      continue
    fi
    platform_options=(--toolchain "$toolchain")
  else
    platform_options=(-DCMAKE_CXX_COMPILER="$compiler")
  fi
  rm -rf "$scratch"
  got=0
  output=$(cmake -S "$source" -B "$scratch" -G "$generator" -DXMLLEX_BUILD_TESTS=OFF \
    "${platform_options[@]}" "$options" 2>&1) || got=$?
  # a failure's message is wrapped over lines: read it as one
  joined=$(tr '\n' ' ' <<<"$output" | tr -s ' ')
  if [[ $got != "$status" ]] || ! grep -qE -- "$line" <<<"$output$(printf '\n')$joined"; then
    echo "FAILED: $name: status $got (expected $status), no line matching '$line' in
$output" >&2
    failed=1
  else
    echo "ok: $name"
  fi
done <<<"$rows"
exit $failed
