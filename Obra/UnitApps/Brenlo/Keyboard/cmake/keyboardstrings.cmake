# Turns keyboardstrings.txt (id, tab, up to twelve tab-separated texts)
# into the C++ source of the keyboard string table.
# cmake -DIN=keyboardstrings.txt -DOUT=keyboardstrings.cpp -P keyboardstrings.cmake
cmake_policy(SET CMP0007 NEW)
# Backslashes, quotes, list separators and brackets in the texts would
# escape, split or join list elements: they travel as placeholders until
# written out as C++ escapes.
file(READ ${IN} content)
string(REPLACE "\\" "@BS@" content "${content}")
string(REPLACE "\"" "@DQ@" content "${content}")
string(REPLACE ";" "@SC@" content "${content}")
string(REPLACE "[" "@LB@" content "${content}")
string(REPLACE "]" "@RB@" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(ids "")
set(texts "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 id)
  list(REMOVE_AT fields 0)
  list(LENGTH fields n)
  if(n LESS 1 OR n GREATER 12)
    message(FATAL_ERROR "${IN}: id ${id} has ${n} texts")
  endif()
  list(GET fields 0 english)
  string(APPEND ids "${id}, ")
  foreach(column RANGE 0 11)
    set(text "${english}")
    if(column LESS n)
      list(GET fields ${column} text)
    endif()
    string(REPLACE "@BS@" "\\\\" text "${text}")
    string(REPLACE "@DQ@" "\\\"" text "${text}")
    string(REPLACE "@SC@" ";" text "${text}")
    string(REPLACE "@LB@" "[" text "${text}")
    string(REPLACE "@RB@" "]" text "${text}")
    string(APPEND texts "u\"${text}\", ")
  endforeach()
  string(APPEND texts "\n    ")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT} "// Generated from keyboardstrings.txt; do not edit.
#include \"keyboard/keylabels.h\"

namespace {
const WORD kIds[] = {${ids}};
const WCHAR* const kTexts[] = {
    ${texts}};
}  // namespace

const PegStringTable kKeyboardStringTable = {kIds, kTexts, ${count}, 12};
")
