#!/usr/bin/env bash
# Makes the Debian packages of a build, checks their fields and contents, installs them
# with dpkg into a scratch root, runs the installed program on the example document and
# builds the consumer project against the installed CMake package.
#   check_deb.sh BUILD_DIR SCRATCH_DIR EXAMPLE_XML EXAMPLE_OUT GENERATOR CXX_COMPILER
set -euo pipefail
build=$1 scratch=$2 example_xml=$3 example_out=$4 generator=$5 compiler=$6
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "$*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch"
program_deb=$(echo "$scratch"/xmllex_*_amd64.deb)
dev_deb=$(echo "$scratch"/xmllex-dev_*_amd64.deb)
[[ -f $program_deb && -f $dev_deb ]] || fail "cpack made no xmllex and xmllex-dev packages"

# the program's package: /usr/bin/xmllex alone, depending on the C and C++ runtimes
[[ $(dpkg-deb -f "$program_deb" Package) == xmllex ]] || fail "wrong package name"
depends=$(dpkg-deb -f "$program_deb" Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library "* ]] || fail "xmllex does not depend on $library: $depends"
done
files=$(dpkg-deb -c "$program_deb" | awk '$1 !~ /^d/ { print $NF }')
[[ $files == ./usr/bin/xmllex ]] || fail "xmllex holds other files than /usr/bin/xmllex: $files"
dpkg-deb -c "$program_deb" | grep -q '^-rwxr-xr-x .* \./usr/bin/xmllex$' ||
  fail "/usr/bin/xmllex is not executable"

# the library's package: header, static library and CMake package
dev_files=$(dpkg-deb -c "$dev_deb" | awk '{ print $NF }')
for file in ./usr/include/xmllex/lexer.hpp ./usr/include/xmllex/tokenizer_parts.hpp \
  ./usr/lib/libxmllex-lexer.a ./usr/lib/cmake/xmllex/xmllexConfig.cmake \
  ./usr/lib/cmake/xmllex/xmllexConfigVersion.cmake ./usr/lib/cmake/xmllex/xmllexTargets.cmake; do
  grep -qxF "$file" <<<"$dev_files" || fail "xmllex-dev lacks $file"
done

# installed with dpkg into an empty root of its own; the runtimes come from this system
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$program_deb" "$dev_deb"
dpkg --root="$root" -L xmllex | grep -qx /usr/bin/xmllex || fail "dpkg does not list /usr/bin/xmllex"

run=$scratch/run
mkdir -p "$run"
cp "$example_xml" "$run/test.xml"
(cd "$run" && "$root/usr/bin/xmllex" </dev/null >listing)
diff -u "$example_out" "$run/listing" || fail "the installed xmllex lists the example wrongly"

"$here/check_consumer.sh" "$root/usr" "$scratch/consumer" "$generator" "$compiler"

dpkg --root="$root" --force-depends -r xmllex xmllex-dev
[[ ! -e $root/usr/bin/xmllex && ! -e $root/usr/lib/libxmllex-lexer.a ]] ||
  fail "dpkg -r left the packages' files behind"
echo "the packages install, work and remove cleanly"
