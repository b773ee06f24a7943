#!/bin/sh
# Builds the libFuzzer target for the search operators, the query tokenizer, parser and
# compiler, and the proximity query builder.
# Not part of CI or of CMake's build. Usage:
#   tests/fuzz/build.sh [output-folder]        (default: build/fuzz)
#   build/fuzz/query-parser-fuzzer -max_total_time=600 build/fuzz/corpus tests/fuzz/corpus
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
mkdir -p "$out/corpus"
src="$root/src"
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
    -I"$src" $(pkg-config --cflags Qt6Core icu-uc) \
    "$root/tests/fuzz/QueryParserFuzzer.cpp" \
    "$src/Model/MaroviError.cpp" \
    "$src/Model/TextUtilities.cpp" \
    "$src/Query/QueryNode.cpp" \
    "$src/Query/SearchQueryParseError.cpp" \
    "$src/Query/SearchQueryParser.cpp" \
    "$src/Query/SearchQueryCompiler.cpp" \
    "$src/Query/SearchQueryPlan.cpp" \
    "$src/Query/SearchOperatorParser.cpp" \
    "$src/Query/ProximityQueryBuilder.cpp" \
    "$src/Query/UserCharacters.cpp" \
    "$src/Query/SearchTextFolding.cpp" \
    "$src/Query/CaseDiacriticFolding.cpp" \
    $(pkg-config --libs Qt6Core icu-uc icu-i18n) \
    -o "$out/query-parser-fuzzer"
echo "$out/query-parser-fuzzer"
