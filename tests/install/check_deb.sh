#!/usr/bin/env bash
# Makes the Debian packages of a build, checks their fields and contents, has lintian
# check them (when LINTIAN is given) and fails on any error or warning, installs them
# with dpkg into a scratch root, runs the installed program on the example document,
# builds the consumer project against the installed CMake package and the README's
# example through the installed pkg-config file.
#   check_deb.sh BUILD_DIR SCRATCH_DIR EXAMPLE_XML EXAMPLE_OUT GENERATOR CXX_COMPILER VERSION
#                [LINTIAN]
set -euo pipefail
build=$1 scratch=$2 example_xml=$3 example_out=$4 generator=$5 compiler=$6 version=$7
lintian=${8:-}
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

# the program's package: /usr/bin/xmllex, its manual and its bash completion, depending on the C runtime (and on the C++
# runtime too when a build links it as a shared library: XMLLEX_STATIC_CXX_RUNTIME=OFF)
[[ $(dpkg-deb -f "$program_deb" Package) == xmllex ]] || fail "wrong package name"
depends=$(dpkg-deb -f "$program_deb" Depends)
[[ $depends == *"libc6 "* ]] || fail "xmllex does not depend on libc6: $depends"
# grep -q on dpkg-deb's pipe would end it by SIGPIPE when it matched early: keep the listing
contents=$(dpkg-deb -c "$program_deb")
files=$(awk '$1 !~ /^d/ { print $NF }' <<<"$contents" | sort)
expected="./usr/bin/xmllex
./usr/share/bash-completion/completions/xmllex
./usr/share/doc/xmllex/changelog.gz
./usr/share/doc/xmllex/copyright
./usr/share/man/man1/xmllex.1.gz"
[[ $files == "$expected" ]] || fail "xmllex holds other files than
$expected
namely
$files"
grep -q '^-rwxr-xr-x .* \./usr/bin/xmllex$' <<<"$contents" ||
  fail "/usr/bin/xmllex is not executable"
for field in Maintainer Section Description; do
  [[ -n $(dpkg-deb -f "$program_deb" "$field") && -n $(dpkg-deb -f "$dev_deb" "$field") ]] ||
    fail "a package has no $field"
done
[[ -z $(dpkg-deb -f "$program_deb" Homepage) ]] || fail "xmllex names a Homepage; there is none"

# the program without symbols; the manual page and the changelog compressed with gzip -9n
unpacked=$scratch/unpacked
dpkg-deb -x "$program_deb" "$unpacked"
[[ $(file "$unpacked/usr/bin/xmllex") == *', stripped'* ]] || fail "/usr/bin/xmllex is not stripped"
for gz in usr/share/man/man1/xmllex.1.gz usr/share/doc/xmllex/changelog.gz; do
  # with -n, gzip stores neither the name nor the time: the flags (byte 3) and the time
  # (bytes 4 to 7) are 0
  [[ $(od -An -tx1 -j3 -N5 "$unpacked/$gz" | tr -d ' ') == 0000000000 ]] ||
    fail "$gz holds a file name or a time stamp"
done
cmp <(gzip -dc "$unpacked/usr/share/man/man1/xmllex.1.gz") "$build/man/xmllex.1" ||
  fail "the packaged manual page is not the built one"

# the changelog: every version of CHANGELOG.md, newest first, with every item
changelog=$(gzip -dc "$unpacked/usr/share/doc/xmllex/changelog.gz")
markdown=$here/../../CHANGELOG.md
versions=$(dpkg-parsechangelog -l- --all --format rfc822 <<<"$changelog" |
  sed -n 's/^Version: //p')
[[ $versions == "$(sed -nE 's/^## ([^ ]+) .*/\1/p' "$markdown")" ]] ||
  fail "changelog.gz has the versions $versions, not those of CHANGELOG.md"
[[ $(head -n1 <<<"$versions") == $(dpkg-deb -f "$program_deb" Version) ]] ||
  fail "changelog.gz does not begin with the package's version"
# the items of the versions: those above the first version are in none yet
[[ $(grep -c '^  \* ' <<<"$changelog") == $(awk '/^## [0-9]/ { on = 1 } on && /^- /' "$markdown" | wc -l) ]] ||
  fail "changelog.gz does not have the items of CHANGELOG.md"

# the library's package: header, static library and CMake package
dev_files=$(dpkg-deb -c "$dev_deb" | awk '{ print $NF }')
for file in ./usr/include/xmllex/lexer.hpp ./usr/include/xmllex/characters.hpp \
  ./usr/lib/libxmllex-lexer.a ./usr/lib/cmake/xmllex/xmllexConfig.cmake \
  ./usr/lib/cmake/xmllex/xmllexConfigVersion.cmake ./usr/lib/cmake/xmllex/xmllexTargets.cmake \
  ./usr/share/doc/xmllex-dev/copyright ./usr/share/doc/xmllex-dev/changelog.gz; do
  grep -qxF "$file" <<<"$dev_files" || fail "xmllex-dev lacks $file"
done
grep -qE '^\./usr/lib/([^/]+/)?pkgconfig/xmllex\.pc$' <<<"$dev_files" ||
  fail "xmllex-dev lacks pkgconfig/xmllex.pc"

# lintian's errors and warnings fail the test; its info tags are shown
if [[ -n $lintian ]]; then
  "$lintian" --display-info --fail-on error,warning "$program_deb" "$dev_deb" ||
    fail "lintian finds errors or warnings in the packages"
fi

# installed with dpkg into an empty root of its own; the runtimes come from this system
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$program_deb" "$dev_deb"
grep -qx /usr/bin/xmllex <<<"$(dpkg --root="$root" -L xmllex)" ||
  fail "dpkg does not list /usr/bin/xmllex"

run=$scratch/run
mkdir -p "$run"
cp "$example_xml" "$run/test.xml"
(cd "$run" && "$root/usr/bin/xmllex" </dev/null >listing)
diff -u "$example_out" "$run/listing" || fail "the installed xmllex lists the example wrongly"

"$here/check_consumer.sh" "$root/usr" "$scratch/consumer" "$generator" "$compiler" "$version"

# the README's example again, built by the README's line through the installed xmllex.pc
if command -v pkg-config >/dev/null; then
  line=$(awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' "$here/../../README.md" |
    grep -F 'pkg-config --cflags --libs xmllex') || fail "the README has no pkg-config line"
  pc=$(find "$root/usr/lib" -name xmllex.pc)
  (cd "$scratch/consumer/readme" &&
    PKG_CONFIG_PATH="" PKG_CONFIG_LIBDIR="$(dirname "$pc")" bash -ec "$line" &&
    ./app >pkg-config-listing) || fail "the README's pkg-config line fails: $line"
  diff -u <(sed '$d' "$here/consumer/expected.out") "$scratch/consumer/readme/pkg-config-listing" ||
    fail "the README's example built through xmllex.pc lists wrongly"
else
  echo "No pkg-config: the README's example is not built through xmllex.pc"
fi

dpkg --root="$root" --force-depends -r xmllex xmllex-dev
[[ ! -e $root/usr/bin/xmllex && ! -e $root/usr/lib/libxmllex-lexer.a ]] ||
  fail "dpkg -r left the packages' files behind"
echo "the packages install, work and remove cleanly"
