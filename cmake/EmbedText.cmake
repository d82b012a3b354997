# Turns a text file into a C++ source that defines
#   std::string_view quarnel::setup::embedded::<SYMBOL>()
# so the installation tool carries the files of setup/ inside itself.
# Run as: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedText.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
# Break the initialiser into lines of 16 bytes to keep the source readable.
string(REGEX REPLACE "(('[^']*',){16})" "\\1\n" body "${body}")
set(content "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n#include <string_view>\n\nnamespace quarnel::setup::embedded {\nnamespace {\nconst char data[] = {\n${body}'\\0'};\n}\nstd::string_view ${SYMBOL}() { return {data, ${byte_count}}; }\n}\n")
# Rewrite only on change so the object is not rebuilt needlessly.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
