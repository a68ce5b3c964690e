#!/usr/bin/env bash
# Checks the bash completion as a shell user meets it: what Tab offers after each of a
# table of command lines, in a folder of a few files.
#   check_completion.sh COMPLETION BASH_COMPLETION PROGRAM
set -uo pipefail
completion=$(realpath "$1") library=$2 program=$(realpath "$3")

# the option forms --help lists, "--format=" for one that takes a value, sorted
xmllex_options() {
    "$program" --help | awk '/^Options:/ { on = 1; next } /^$/ { on = 0 } on' |
        sed -E 's/^ +//; s/  .*//; s/=.*/=/; s/, /\n/' | grep -v '^--$' | sort | tr '\n' ' ' |
        sed 's/ $//'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch notes.xml dump.xml.gz && mkdir folder

# shellcheck disable=SC1090
source "$library"
# shellcheck disable=SC1090
source "$completion"

# as an interactive shell has them: readline's word breaks, and compopt, which works only
# inside a completion that readline started
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
compopt() { :; }

failures=0
# The words of a line as readline splits them for a completion: at blanks, and around
# an '=', which is a word of its own.
split_line() {
    local line=$1 word= k c
    COMP_WORDS=()
    for ((k = 0; k < ${#line}; ++k)); do
        c=${line:k:1}
        if [[ $c == ' ' ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=
        elif [[ $c == '=' ]]; then
            [[ -n $word && $word != '=' ]] && COMP_WORDS+=("$word") && word=
            word+==
        else
            [[ $word == '=' ]] && COMP_WORDS+=("$word") && word=
            word+=$c
        fi
    done
    COMP_WORDS+=("$word")
}

# offers LINE EXPECTED: what Tab offers, sorted, at the end of the typed LINE
offers() {
    local expected=$2
    split_line "$1"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1 COMP_POINT=${#1}
    COMPREPLY=()
    _xmllex xmllex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got != "$expected" ]]; then
        echo "after '$1': offered '$got', expected '$expected'" >&2
        failures=$((failures + 1))
    fi
}

offers "xmllex --fo" "--format="
offers "xmllex --format=" "json listing tsv"
offers "xmllex --format=j" "json"
offers "xmllex --format " "json listing tsv"
offers "xmllex --kind=open-tag,c" "open-tag,close-tag"
offers "xmllex --kind=inner" "inner-text"
offers "xmllex --no-f" "--no-filename"
offers "xmllex -" "$(xmllex_options)"
offers "xmllex -o " "dump.xml.gz folder notes.xml"
offers "xmllex -zo no" "notes.xml"
offers "xmllex -j " "0 $(_ncpus)"
offers "xmllex no" "notes.xml"
offers "xmllex -- --f" ""
offers "xmllex --count " "dump.xml.gz folder notes.xml"
((failures == 0)) || exit 1
echo "the bash completion offers what the command line takes"
