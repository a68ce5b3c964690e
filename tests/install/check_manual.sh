#!/usr/bin/env bash
# Checks the manual page as its readers meet it: mandoc's lint finds nothing, man renders
# it without a warning, its OPTIONS and EXIT STATUS name exactly the options (each in all
# its forms) and the statuses that the program's --help names, and its first example shows
# how the listing of its command begins.
#   check_manual.sh MANUAL PROGRAM MANDOC MAN
set -euo pipefail
manual=$1 program=$2 mandoc=$3 man=$4

fail() {
  echo "$*" >&2
  exit 1
}

lint=$("$mandoc" -Tlint -Wall "$manual" 2>&1) || fail "mandoc -Tlint fails on $manual:
$lint"
[[ -z $lint ]] || fail "mandoc -Tlint finds faults in $manual:
$lint"

# man --warnings has groff report what it could not set; -l reads the file named
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
rendered=$(MANWIDTH=80 "$man" --warnings -l "$manual" 2>"$errors") ||
  fail "man -l fails on $manual: $(cat "$errors")"
warnings=$(cat "$errors")
[[ -z $warnings ]] || fail "man -l warns on $manual:
$warnings"
if ! grep -q '^NAME$' <<<"$rendered" || ! grep -q '^ *xmllex - ' <<<"$rendered"; then
  fail "man -l renders no NAME section for xmllex:
$rendered"
fi

# The lines of a section of the rendered page, without the heading.
section() {
  "$mandoc" -Tascii -Owidth=80 "$manual" | col -bx | awk -v name="$1" '
    /^[A-Z][A-Z ]*$/ { inside = ($0 == name); next }
    inside { print }'
}

# what --help lists: "  -h, --help     show ..." gives "-h, --help", "  0  the ..." gives "0";
# the page shows every form of an option that takes a value, so "-o, --output=FILE" is
# "-o FILE, --output=FILE, --output FILE" there
help=$("$program" --help) || fail "$program --help fails"
help_options=$(awk '/^Options:/ { on = 1; next } /^$/ { on = 0 } on' <<<"$help" |
  sed -E 's/^ +//; s/  .*//' |
  sed -E 's/^(-[^-]), (--[^=]+)=([A-Z]+)$/\1 \3, \2=\3, \2 \3/; s/^(--[^=]+)=([A-Z]+)$/\1=\2, \1 \2/')
help_statuses=$(awk '/^Exit status:/ { on = 1; next } /^$/ { on = 0 } on' <<<"$help" |
  sed -E 's/^ +//; s/ .*//')
# what the page lists: the tags of OPTIONS and EXIT STATUS, set at the first indent; an
# option's tag shows each of its forms
page_options=$(section OPTIONS | sed -nE 's/^ {7}(-[^ ,]*( [A-Z]+)?(, -[^ ,]*( [A-Z]+)?)*).*/\1/p')
page_statuses=$(section 'EXIT STATUS' | sed -nE 's/^ {7}([0-9]+) .*/\1/p')

[[ -n $help_options && -n $help_statuses ]] ||
  fail "--help lists no options or no exit statuses:
$help"
[[ $page_options == "$help_options" ]] || fail "the manual page's options
$page_options
are not those of --help:
$help_options"
[[ $page_statuses == "$help_statuses" ]] || fail "the manual page's exit statuses
$page_statuses
are not those of --help:
$help_statuses"

# the first example: its command (after "$ ") and the lines the page shows below it
example=$(section EXAMPLES | sed -E 's/^ {11}/|/' | awk '
  /^[|]\$ / { if (seen) exit; seen = 1; print; next }
  seen && /^[^|]/ { exit }
  seen { print }' | sed 's/^|//')
command=$(head -n1 <<<"$example" | sed 's/^\$ //')
shown=$(tail -n +2 <<<"$example")
[[ -n $command && -n $shown ]] || fail "the manual page shows no example with its listing"
lines=$(wc -l <<<"$shown")
listing=$(PATH="$(dirname "$program"):$PATH" sh -c "$command") || fail "'$command' fails"
listed=$(head -n "$lines" <<<"$listing")
[[ $listed == "$shown" ]] || fail "the manual page's example '$command' shows
$shown
but the program lists
$listed"
echo "the manual page is clean, lists the options and statuses of --help and its example"
