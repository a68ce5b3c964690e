// File names as the messages show them.
#pragma once

#include <string>
#include <string_view>

// The name as it is when all of it prints and none of it is special to the shell;
// otherwise quoted as GNU tools quote such names for the shell, so that no byte of it can
// move the cursor, change colours or start a line, and the shell reads the quoted form
// back as the name: ' ' is shown as ' ', it's.xml as 'it'\''s.xml', nothing as ''. Printable runs
// go inside single quotes (a quote in them as '\''), every other run inside $'...' with C escapes:
// \a \b \t \n \v \f \r, and three octal digits for any other byte ("no\nsuch\e[1m" is
// 'no'$'\n''such'$'\033''[1m'). Bytes that do not print are 0 to 31, 127, those of the C1
// controls U+0080 to U+009F, and those that are no part of a valid UTF-8 character.
std::string quotedName(std::string_view name);
