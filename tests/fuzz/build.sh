#!/bin/sh
# Builds the libFuzzer targets of the query language (not part of CI or of CMake's build):
#   query-parser-fuzzer  search operators, tokenizer, parser, compiler, proximity builder;
#   query-sql-fuzzer     every accepted query run on real full-text tables, in every form the store runs.
# Usage:
#   tests/fuzz/build.sh [output-folder]        (default: build/fuzz)
#   build/fuzz/query-parser-fuzzer -max_total_time=600 -dict=tests/fuzz/query.dict build/fuzz/corpus tests/fuzz/corpus
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
mkdir -p "$out/corpus"
src="$root/src"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -I$src -I$root/tests -I$root/tests/Query $(pkg-config --cflags Qt6Core icu-uc sqlite3)"
libs="$(pkg-config --libs Qt6Core icu-uc icu-i18n sqlite3)"
language="$src/Model/MaroviError.cpp $src/Model/TextUtilities.cpp $src/Query/QueryNode.cpp
    $src/Query/SearchQueryParseError.cpp $src/Query/SearchQueryParser.cpp $src/Query/SearchQueryCompiler.cpp
    $src/Query/SearchQueryPlan.cpp $src/Query/SearchOperatorParser.cpp $src/Query/ProximityQueryBuilder.cpp
    $src/Query/UserCharacters.cpp $src/Query/GraphemeClusters.cpp $src/Query/SearchTextFolding.cpp $src/Query/CaseDiacriticFolding.cpp
    $src/Query/PrefixStems.cpp"
fullText="$src/Model/SQLiteError.cpp $src/Model/SearchResult.cpp $src/Query/SearchRelevance.cpp
    $src/Query/FileNameStem.cpp $src/Query/SearchFoldFunction.cpp $src/Query/FoldedTextSearch.cpp
    $src/Query/FullTextTokenWalk.cpp $src/Query/SearchExcerpt.cpp
    $src/Query/SearchPassage.cpp $src/Query/SearchProximity.cpp $src/Support/CancellationRegistration.cpp
    $src/Support/CancellationSource.cpp $src/Support/CancellationState.cpp $src/Support/CancellationToken.cpp
    $src/Support/CancellationTokenScope.cpp $root/tests/Query/FtsTestDatabase.cpp
    $root/tests/Common/TemporaryFolder.cpp"
# shellcheck disable=SC2086
clang++ $flags "$root/tests/fuzz/QueryParserFuzzer.cpp" $language $libs -o "$out/query-parser-fuzzer"
# shellcheck disable=SC2086
clang++ $flags "$root/tests/fuzz/QuerySqlFuzzer.cpp" $language $fullText $libs -o "$out/query-sql-fuzzer"
echo "$out/query-parser-fuzzer $out/query-sql-fuzzer"
