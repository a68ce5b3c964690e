#!/usr/bin/env bash
# Makes the source archive of a build, checks what it holds (in a git checkout: exactly
# the files git tracks, so no build tree, editor file or stray file gets in), unpacks it
# and builds and tests the program from it with the README's test command.
#   check_source.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR VERSION
set -euo pipefail
source=$1 build=$2 scratch=$3 version=$4

fail() {
  echo "$*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackSourceConfig.cmake" -B "$scratch"
archive=$scratch/xmllex-$version.tar.gz
[[ -f $archive ]] || fail "cpack made no $archive"

# every entry below the one folder xmllex-VERSION/
listing=$(tar -tzf "$archive")
outside=$(grep -v "^xmllex-$version/" <<<"$listing" || true)
[[ -z $outside ]] || fail "the archive holds entries outside xmllex-$version/:
$outside"
files=$(tar -tvzf "$archive" | awk '$1 !~ /^d/ { print $NF }' |
  sed "s|^xmllex-$version/||" | sort)
for file in LICENSE README.md CHANGELOG.md CMakeLists.txt CMakePresets.json man/xmllex.1.in; do
  grep -qxF "$file" <<<"$files" || fail "the archive lacks $file"
done
unwanted=$(grep -E '(^|/)(build|out|\.git|\.cache|node_modules)(/|$)|~$|\.sw[a-p]$' <<<"$files" ||
  true)
[[ -z $unwanted ]] || fail "the archive holds build trees or editor files:
$unwanted"
# a checkout of its own, not an unpacked archive that happens to lie inside another one
if [[ $(git -C "$source" rev-parse --show-toplevel 2>/dev/null) == "$(cd "$source" && pwd -P)" ]]; then
  tracked=$(git -C "$source" ls-files | sort)
  difference=$(diff <(echo "$tracked") <(echo "$files") || true)
  [[ -z $difference ]] || fail "the archive's files are not the files git tracks
(< tracked only, > archive only):
$difference"
fi

tar -xzf "$archive" -C "$scratch"
cd "$scratch/xmllex-$version"
cmake --workflow --preset test
echo "xmllex-$version.tar.gz builds and passes its tests on its own"
