# Run as `cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -P KvezoEmbedFile.cmake`:
# writes a C++ source defining the array SYMBOL with the file's bytes and SYMBOL_size with
# their count. The bytes go in as one string literal of "\xHH" escapes (cheap for the
# compiler even for megabytes); its terminating zero keeps an empty file's array from
# having length zero.

file(SIZE "${INPUT}" size)
file(READ "${INPUT}" hex HEX)
# 32 bytes per line of the generated source.
set(pair "[0-9a-f][0-9a-f]")
string(REPEAT "${pair}" 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "(${pair})" "\\\\x\\1" escaped "${hex}")
string(REPLACE "\n" "\"\n    \"" escaped "${escaped}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}: do not edit.
#include <cstddef>

extern const unsigned char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}_size;

const unsigned char ${SYMBOL}[] =
    \"${escaped}\";
const std::size_t ${SYMBOL}_size = ${size};
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
