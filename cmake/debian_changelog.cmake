# Writes CHANGELOG.md (INPUT) in Debian's changelog format to OUTPUT. Each
#   ## VERSION — YYYY-MM-DD HH:MM UTC
# heading starts an entry, each "- " item (and the indented lines after it) becomes a
# "  * " item wrapped to 79 columns, without Markdown's backquotes. An "## Unreleased"
# heading above them all gathers what the next version brings, which no entry holds yet.
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=... -DPACKAGE=xmllex -DMAINTAINER="Name <mail>"
#         -P debian_changelog.cmake

# "Tue, 22 Dec 2026 20:50:00 +0000" for 2026-12-22 and 20:50
function(rfc2822_date year month day time out)
  math(EXPR month "${month}")  # no leading zero
  math(EXPR day "${day}")
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(day_names Sun Mon Tue Wed Thu Fri Sat)
  # the day of the week, Sakamoto's way
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  list(GET month_names ${index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET day_names ${weekday} day_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out} "${day_name}, ${day} ${month_name} ${year} ${time}:00 +0000" PARENT_SCOPE)
endfunction()

# Appends ITEM as "  * ..." lines of at most 79 columns to the variable named OUT_VAR.
function(append_item out_var item)
  string(REPLACE "`" "" item "${item}")
  string(REGEX REPLACE "[ \t]+" " " item "${item}")
  string(STRIP "${item}" item)
  string(REPLACE " " ";" words "${item}")
  set(result "${${out_var}}")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 79 AND NOT line STREQUAL "  *")
      string(APPEND result "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND result "${line}\n")
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# The lines as a CMake list: the semicolons in the text stand in for a record separator
# until they are written.
file(READ ${INPUT} markdown)
string(ASCII 30 semicolon)
string(REPLACE ";" "${semicolon}" markdown "${markdown}")
string(REPLACE "\n" ";" lines "${markdown}")

set(text "")
set(trailer "")
set(item "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][^ ]*) — ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ([0-9][0-9]:[0-9][0-9]) UTC$")
    set(version ${CMAKE_MATCH_1})
    rfc2822_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} date)
    if(item)
      append_item(text "${item}")
      set(item "")
    endif()
    string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(line STREQUAL "## Unreleased" AND text STREQUAL "")
    # what is to come in the next version, which has no entry in a package until it is made
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${INPUT}: a version heading is '## VERSION — YYYY-MM-DD HH:MM UTC', "
                        "not '${line}'")
  elseif(line MATCHES "^- (.*)$" AND NOT trailer STREQUAL "")
    if(item)
      append_item(text "${item}")
    endif()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  +(.*)$" AND item)
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(item)
    append_item(text "${item}")
    set(item "")
  endif()
endforeach()
if(item)
  append_item(text "${item}")
endif()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${INPUT}: no version heading")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
string(REPLACE "${semicolon}" ";" text "${text}")
file(WRITE ${OUTPUT} "${text}${trailer}")
