// The command line, parsed by hand, left to right, from one table of the options that
// also makes --help. Flag letters join (-Hz is -H -z) and -j takes its number attached
// (-j4); -o takes its file only as the next argument, so that a mistyped -ofile.xml
// truncates nothing. getopt_long would also take abbreviated long options (--form) and,
// under POSIXLY_CORRECT, stop at the first FILE, neither of which these rules allow.
#include "command_line.hpp"

#include "file_name.hpp"
#include "pipeline.hpp"

#include "xmllex/lexer.hpp"

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

#ifndef XMLLEX_VERSION
#error "the build defines XMLLEX_VERSION, the project's version"
#endif

// The neighbouring literals are joined at compile time, so XMLLEX_VERSION must expand to a string
// literal.
const char* const versionText = "xmllex " XMLLEX_VERSION "\n";

const char* const usageHint = "Try 'xmllex --help' for more information.\n";

namespace {

// A lone "-" and an empty argument are too short to be options and count as FILEs. The size is
// tested first, so that argument[0] is never taken from an empty view.
bool isOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// A word of the command line as a usage error shows it: in single quotes, or quoted for
// the shell, which brings its own quotes, when it needs quoting.
std::string quotedWord(std::string_view word) {
    std::string shown = quotedName(word);
    return shown == word ? "'" + shown + "'" : shown;
}

std::string unknownOption(std::string_view spelled) {
    return "Unknown option " + quotedWord(spelled) + ".";
}

// Handlers that pass on the option as spelled get a message in the user's own terms: a final -j
// gives "Option '-j' needs a number of jobs."
std::string needs(std::string_view option, std::string_view what) {
    return "Option '" + std::string(option) + "' needs " + std::string(what) + ".";
}

// Written out by hand for the messages of --kind, whereas kindCodeNamed compares with the lexer's
// labels, so a label that changes there has to change here too.
constexpr const char* kindList =
    "open-tag, close-tag, attribute-name, attribute-value, inner-text or none";

// The format a --format value names; false for any other value.
bool formatNamed(std::string_view value, Format& format) {
    for (std::size_t k = 0; k < std::size(formatNames); ++k) {
        if (value == formatNames[k]) {
            // The index is the enumerator, so formatNames must keep the order of Format: "tsv" at
            // index 2 becomes Format::Tsv.
            format = static_cast<Format>(k);
            return true;
        }
    }
    return false;
}

// The kinds of a --kind value, the labels hyphenated and joined by commas; 0 when one of
// them is no kind, which is then `unknown`.
unsigned kindsNamed(std::string_view value, std::string_view& unknown) {
    unsigned kinds = 0;
    while (true) {
        const std::size_t comma = value.find(',');
        // Without a comma the count is npos, and substr gives the whole rest. A trailing comma
        // leaves an empty name, which is looked up like any other.
        const std::string_view name = value.substr(0, comma);
        const int code = kindCodeNamed(name);
        if (code < 0) {
            unknown = name;
            // 0 is free to mean failure because a successful return has read at least one name and
            // so has at least one bit set.
            return 0;
        }
        // Codes 0 and 3 make 1 | 8 = 9; a kind named twice sets the same bit again and changes
        // nothing.
        kinds |= 1U << code;
        // Has to come before the prefix is removed: npos + 1 wraps to 0, which would remove
        // nothing and read the same name forever.
        if (comma == std::string_view::npos) {
            return kinds;
        }
        value.remove_prefix(comma + 1);
    }
}

// The number of jobs: decimal digits alone. A number beyond any count of cores is as
// good as the most the program runs, so it saturates rather than being refused.
bool jobsNamed(std::string_view number, unsigned& jobs) {
    if (number.empty()) {
        return false;
    }
    // Overwritten as the digits come, so a refused number leaves a partial value behind;
    // parseCommandLine then drops the whole CommandLine.
    jobs = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<unsigned>(c - '0');
        // The bound is tested before multiplying, so nothing wraps. With 32-bit unsigned,
        // 429496729 followed by 5 gives exactly 4294967295, while followed by 6 it saturates. Once
        // at UINT_MAX, further digits keep it there.
        jobs = jobs > (UINT_MAX - digit) / 10 ? UINT_MAX : jobs * 10 + digit;
    }
    return true;
}

// Every option, in the order --help lists them.
constexpr Option options[] = {
    {0, "format", "FORMAT", false, "listing (the default), json (JSON Lines) or tsv",
     [](CommandLine& c, const char* value, std::string_view) -> std::string {
         // Null means that --format was the last argument. "--format=" gives an empty string
         // instead, which is reported below as an unknown format.
         if (value == nullptr) {
             return needs("--format", "a value: listing, json or tsv");
         }
         if (!formatNamed(value, c.format)) {
             return "Unknown format " + quotedWord(value) +
                    "; --format takes listing, json or tsv.";
         }
         return {};
     }},
    {0, "count", "", false, "count the records of each kind instead of listing them",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.count = true;
         return {};
     }},
    {0, "kind", "KINDS", false, "only the records of these kinds, named with commas between",
     [](CommandLine& c, const char* value, std::string_view) -> std::string {
         if (value == nullptr || *value == '\0') {
             return needs("--kind", std::string("a kind: ") + kindList);
         }
         std::string_view unknown;
         // Assigned rather than merged, so a second --kind replaces the first.
         c.kinds = kindsNamed(value, unknown);
         if (c.kinds == 0) {
             return "Unknown kind " + quotedWord(unknown) + "; --kind takes " + kindList + ".";
         }
         return {};
     }},
    {'H', "with-filename", "", false, "say which file each record came from, also for one FILE",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         // Shares its field with --no-filename, so the later of the two wins; --progress and
         // --no-progress work the same way.
         c.names = FileNames::Shown;
         return {};
     }},
    {0, "no-filename", "", false, "never say it, also for several FILEs",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.names = FileNames::Hidden;
         return {};
     }},
    {0, "no-header", "", false, "leave out the header line of --format=tsv",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.header = false;
         return {};
     }},
    {'o', "output", "FILE", false, "write to FILE (created or truncated), not standard output",
     [](CommandLine& c, const char* value, std::string_view spelled) -> std::string {
         if (value == nullptr || *value == '\0') {
             return needs(spelled, "a file name");
         }
         c.toFile = true;
         c.outputName = value;
         return {};
     }},
    {'z', "decompress", "", false, "read documents compressed with gzip, bzip2, xz or zstd",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.decompress = true;
         return {};
     }},
    {'j', "jobs", "N", true, "list with N jobs in parallel (default 1); 0, see below",
     [](CommandLine& c, const char* value, std::string_view spelled) -> std::string {
         if (value == nullptr || *value == '\0') {
             return needs(spelled, "a number of jobs");
         }
         if (!jobsNamed(value, c.jobs)) {
             return "Invalid number of jobs " + quotedWord(value) + ".";
         }
         return {};
     }},
    {0, "no-pause", "", false, "never wait for a key at the end",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.noPause = true;
         return {};
     }},
    {0, "progress", "", false, "show how far the reading is on standard error",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.progress = Progress::On;
         return {};
     }},
    {0, "no-progress", "", false, "never show it",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.progress = Progress::Off;
         return {};
     }},
    {'h', "help", "", false, "show this help and exit",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         // Setting the action is enough to stop the parsing: takeLetters and parseCommandLine both
         // go on only while it is Action::List.
         c.action = Action::Help;
         return {};
     }},
    {0, "version", "", false, "show the version and exit",
     [](CommandLine& c, const char*, std::string_view) -> std::string {
         c.action = Action::Version;
         return {};
     }},
};

// Long-only options hold 0 as their letter, so the test for 0 keeps a letter of 0 from finding one
// of them. The pointer is into the static table and stays valid.
const Option* optionLettered(char letter) {
    for (const Option& option : options) {
        if (option.letter != 0 && option.letter == letter) {
            return &option;
        }
    }
    return nullptr;
}

// Matches whole names only, which is what refuses abbreviations such as --form. An argument like
// "--=x" arrives here with an empty name and finds nothing.
const Option* optionNamed(std::string_view name) {
    for (const Option& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// The long option argv[k], "--name" or "--name=value", applied; moves k past the next
// argument when that is its value.
std::string takeLong(CommandLine& c, int argc, const char* const* argv, int& k) {
    const std::string_view argument = argv[k];
    // The first '=' divides name from value, so "--output=a=b" names the file "a=b". In
    // "--format=json" it is at 8: the name is what lies between the dashes and it, and the value
    // starts at 9.
    const std::size_t equals = argument.find('=');
    const std::string_view spelled = argument.substr(0, equals);
    const Option* const pOption = optionNamed(spelled.substr(2));
    // "--count=yes": a flag takes no value
    if (pOption == nullptr || (pOption->value.empty() && equals != std::string_view::npos)) {
        return unknownOption(argument);
    }
    const char* value = nullptr;
    if (equals != std::string_view::npos) {
        value = argv[k] + equals + 1;
    } else if (!pOption->value.empty() && k + 1 < argc) {
        // The next argument is taken whatever it looks like, even "-H" or "--". Moving k keeps the
        // caller from reading it again as an option or a FILE. With no argument left, value stays
        // null and the handler reports it.
        value = argv[++k];
    }
    return pOption->apply(c, value, spelled);
}

// The bytes of the letter at the start of `rest`: one, or a whole UTF-8 sequence, so that
// an unknown letter is shown as the user typed it.
std::size_t letterLength(std::string_view rest) {
    // `rest` must not be empty. A byte from 0xC0 up takes the continuation bytes (10xxxxxx) after
    // it, so C3 A9 counts as 2; anything else, a stray continuation byte included, counts as 1.
    std::size_t length = 1;
    if (static_cast<unsigned char>(rest[0]) >= 0xC0) {
        while (length < rest.size() && (static_cast<unsigned char>(rest[length]) & 0xC0) == 0x80) {
            ++length;
        }
    }
    return length;
}

// The letters of argv[k], "-Hz" or "-j4", applied one by one; moves k past the next
// argument when that is the last letter's value.
std::string takeLetters(CommandLine& c, int argc, const char* const* argv, int& k) {
    const std::string_view argument = argv[k];
    // Starts past the dash and stops once a letter has changed the action: in "-hz" the z is never
    // looked at.
    for (std::size_t at = 1; at < argument.size() && c.action == Action::List; ++at) {
        const Option* const pOption = optionLettered(argument[at]);
        if (pOption == nullptr) {
            const std::string_view rest = argument.substr(at);
            std::string letter = "-";
            letter += rest.substr(0, letterLength(rest));
            return unknownOption(letter);
        }
        const std::string spelled{'-', pOption->letter};
        if (pOption->value.empty()) {
            // A flag gets no value, and the group goes on with its next letter unless the handler
            // gave a reason.
            if (std::string err = pOption->apply(c, nullptr, spelled); !err.empty()) {
                return err;
            }
            continue;
        }
        // Decides where the value comes from. In "-zj4" the j isn't last, so its value is the
        // rest, "4"; in "-zj 4" it is last and takes the next argument.
        const bool last = at + 1 == argument.size();
        // "-oout.txt": -o takes its file only as the next argument
        if (!last && !pOption->valueAttaches) {
            return unknownOption(argument);
        }
        const char* value = nullptr;
        if (!last) {
            value = argv[k] + at + 1;
        } else if (k + 1 < argc) {
            value = argv[++k];
        }
        // A value ends the group, since the rest of the argument or the next one has been used up.
        return pOption->apply(c, value, spelled);
    }
    return {};
}

// Starts from the defaults, so whatever earlier options set is dropped: "-z --help" comes back
// with decompress false.
CommandLine only(Action action, std::string reason = {}) {
    CommandLine commandLine;
    commandLine.action = action;
    commandLine.usageError = std::move(reason);
    return commandLine;
}

}  // namespace

// The span looks into the static table, so callers may keep it, and the names in it, for the whole
// run.
std::span<const Option> commandLineOptions() { return options; }

std::string helpText() {
    std::size_t width = 0;
    for (const Option& option : options) {
        // Must count what the loop below puts into `form`: two dashes, and one more character for
        // '=' when there is a value. "--format=FORMAT" is 3 + 6 + 6 = 15.
        width = std::max(width,
                         option.name.size() + (option.value.empty() ? 2 : 3) + option.value.size());
    }
    // Leaves at least two spaces after the longest form, and keeps width - form.size() below from
    // wrapping under zero.
    width += 2;
    std::string text =
        "Usage: xmllex [OPTION]... [FILE]...\n"
        "Lists the lexemes of XML documents: open and close tag names, attribute names,\n"
        "attribute values and inner text, each with the position, line and column of the\n"
        "character that completed it.\n"
        "\n"
        "With no FILE, reads test.xml in the working directory; with FILE -, reads standard "
        "input.\n"
        "With several FILEs, each is listed in turn under its name.\n"
        "The listing is the same whatever the number of jobs.\n"
        "\n"
        "Options:\n";
    for (const Option& option : options) {
        std::string form = "--";
        form += option.name;
        if (!option.value.empty()) {
            form += '=';
            form += option.value;
        }
        // Both cases are six characters wide, "  -z, " or blanks, so that the long forms line up.
        text += option.letter != 0 ? std::string{' ', ' ', '-', option.letter, ',', ' '}
                                   : std::string(6, ' ');
        text += form;
        text.append(width - form.size(), ' ');
        text += option.help;
        text += '\n';
    }
    text += "  --";
    // The "  --" is 4 characters and the padding width + 2, which together make the 6 + width at
    // which the other help texts begin.
    text.append(width + 2, ' ');
    text += "end the options: the next arguments are FILEs\n";
    // The limit on jobs is taken from maxWorkers, but the names of the kinds are plain text here
    // and have to follow the labels by hand.
    text += "\n"
            "The KINDS are open-tag, close-tag, attribute-name, attribute-value, inner-text\n"
            "and none.\n"
            "-j 0 runs a job on each CPU the program may run on: the CPUs of its affinity\n"
            "mask, capped by its cgroup's CPU quota. More than " +
            std::to_string(maxWorkers) + " jobs run as " + std::to_string(maxWorkers) +
            ".\n"
            "XMLLEX_NO_PAUSE set to anything but empty or 0 is --no-pause. The progress line\n"
            "shows by default after a second when standard error is a terminal and the\n"
            "listing goes elsewhere.\n"
            "\n"
            "With --format=json each record is one line, an object with the fields kind (the\n"
            "listing's Type), text, position, line, column (the Symbol number) and start (the\n"
            "index of the text's first character); a text that is not UTF-8 also has bytes,\n"
            "its exact bytes in hexadecimal. --format=tsv has the same fields, text last,\n"
            "with tab, line feed, carriage return and backslash in the text written\n"
            "\\t \\n \\r \\\\, and a first field file when names are shown.\n"
            "\n"
            "Exit status:\n"
            "  0  the documents were listed\n"
            "  1  a document could not be read or the listing could not be written\n"
            "  2  the command line was wrong\n";
    return text;
}

int kindCodeNamed(std::string_view name) {
    // The six codes match the six bits of allKinds; another kind of lexeme would need both
    // extended.
    for (int code = 0; code < 6; ++code) {
        const std::string_view label = xmllex::labelOf(static_cast<xmllex::LexemeType>(code));
        // Equal lengths come first, so that name[k] stays in range. The match is exact, case
        // included, and a name with a space where the label has one is refused, because the hyphen
        // is expected there.
        bool same = label.size() == name.size();
        for (std::size_t k = 0; same && k < label.size(); ++k) {
            same = name[k] == (label[k] == ' ' ? '-' : label[k]);
        }
        if (same) {
            return code;
        }
    }
    return -1;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine commandLine;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    // takeLong and takeLetters move k over a value they consume, so each pass starts at an
    // argument not yet used.
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        std::string reason;
        // optionsEnded is tested first, so after "--" even "-H" or a second "--" is a FILE. Before
        // it, options and FILEs may mix: "a.xml -H b.xml" lists both files with names.
        if (optionsEnded || !isOption(argument)) {
            operands.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument.starts_with("--")) {
            reason = takeLong(commandLine, argc, argv, k);
        } else {
            reason = takeLetters(commandLine, argc, argv, k);
        }
        if (!reason.empty()) {
            return only(Action::UsageError, std::move(reason));
        }
        // Ends the parsing at once, so what follows isn't checked: "--help --bogus" shows the
        // help, while "--bogus --help" is a usage error.
        if (commandLine.action != Action::List) {
            return only(commandLine.action);
        }
    }
    // FILEs are gathered apart because fileNames already holds the default test.xml, which has to
    // stay when none is given and go when one is.
    if (!operands.empty()) {
        commandLine.fileNames = std::move(operands);
    }
    return commandLine;
}
