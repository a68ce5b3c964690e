// Writes the bash completion of xmllex to standard output, made from the program's own table
// of options, formats and kinds, so that it offers exactly what the command line takes.
#include "command_line.hpp"

#include "xmllex/lexer.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string words(std::span<const std::string> list) {
    std::string joined;
    for (const std::string& word : list) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// What a value option completes to, by what --help calls its value.
std::string valueCompletion(std::string_view value, const std::string& formats,
                            const std::string& kinds) {
    if (value == "FORMAT") {
        return "            COMPREPLY=($(compgen -W '" + formats + "' -- \"$cur\"))\n";
    }
    if (value == "KINDS") {
        // a list with commas between: the names after the last comma
        return "            local chosen=\n"
               "            [[ $cur == *,* ]] && chosen=${cur%,*},\n"
               "            COMPREPLY=($(compgen -P \"$chosen\" -W '" +
               kinds +
               "' -- \"${cur##*,}\"))\n"
               "            compopt -o nospace\n";
    }
    if (value == "FILE") {
        return "            _filedir\n";
    }
    if (value == "N") {
        return "            COMPREPLY=($(compgen -W \"0 $(_ncpus)\" -- \"$cur\"))\n";
    }
    return "";
}

}  // namespace

int main() {
    std::vector<std::string> formats(std::begin(formatNames), std::end(formatNames));
    std::vector<std::string> kinds;
    for (int code = 0; code < 6; ++code) {
        std::string name(xmllex::labelOf(static_cast<xmllex::LexemeType>(code)));
        for (char& c : name) {
            c = c == ' ' ? '-' : c;
        }
        kinds.push_back(name);
    }
    std::vector<std::string> forms;
    std::string valueArms;
    for (const Option& option : commandLineOptions()) {
        std::string name = "--";
        name += option.name;
        forms.push_back(option.value.empty() ? name : name + "=");
        if (option.letter != 0) {
            forms.push_back(std::string{'-', option.letter});
        }
        if (!option.value.empty()) {
            valueArms += "        ";
            // "-zj 4": the letter that takes a value may end a group of flags
            if (option.letter != 0) {
                valueArms += std::string{'-', option.letter} + " | -[!-]*" + option.letter + " | ";
            }
            valueArms += name + ")\n" +
                         valueCompletion(option.value, words(formats), words(kinds)) +
                         "            return\n            ;;\n";
        }
    }
    std::string script =
        R"(# bash completion for xmllex                              -*- shell-script -*-
# Made by the build from the program's table of options; do not edit.

_xmllex()
{
    local cur prev words cword split
    _init_completion -s || return

    local word
    for word in "${words[@]:1:cword-1}"; do
        if [[ $word == -- ]]; then
            _filedir
            return
        fi
    done

    case $prev in
@VALUES@    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '@OPTIONS@' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
} &&
    complete -F _xmllex xmllex

# ex: filetype=sh
)";
    auto put = [&script](const std::string& mark, const std::string& text) {
        script.replace(script.find(mark), mark.size(), text);
    };
    put("@VALUES@", valueArms);
    put("@OPTIONS@", words(forms));
    return std::fputs(script.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
