#!/bin/sh
# Builds the libFuzzer target of the AI search's request parser (not part of CI or of
# CMake's build): the intent, its date phrases, the rules plan and the queries built from it.
# Usage:
#   tests/fuzz/build-ai.sh [output-folder]        (default: build/fuzz)
#   build/fuzz/ai-request-fuzzer -max_total_time=600 -dict=tests/fuzz/ai-request.dict \
#       build/fuzz/ai-request-corpus tests/fuzz/ai-request-corpus
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
mkdir -p "$out/ai-request-corpus"
src="$root/src"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -I$src -I/usr/include/qcoro6 $(pkg-config --cflags Qt6Core icu-uc icu-i18n)"
libs="$(pkg-config --libs Qt6Core icu-uc icu-i18n)"
language="$src/Model/MaroviError.cpp $src/Model/TextUtilities.cpp $src/Query/QueryNode.cpp
    $src/Query/SearchQueryParseError.cpp $src/Query/SearchQueryParser.cpp $src/Query/SearchQueryCompiler.cpp
    $src/Query/SearchQueryPlan.cpp $src/Query/SearchOperatorParser.cpp $src/Query/UserCharacters.cpp
    $src/Query/GraphemeClusters.cpp $src/Query/SearchTextFolding.cpp $src/Query/CaseDiacriticFolding.cpp"
request="$src/App/AI/AISearchIntent.cpp $src/App/AI/AIRequestDateRange.cpp $src/App/AI/AIRequestPattern.cpp
    $src/App/AI/AIRequestWorkingText.cpp $src/App/AI/AISearchText.cpp $src/App/AI/AISearchQueryBuilder.cpp
    $src/App/AI/AISearchPlannerError.cpp $src/App/AI/HeuristicAISearchPlanner.cpp $src/App/AI/UserCalendar.cpp
    $src/Model/FileTypeFilterNormalizer.cpp $src/Support/WallClock.cpp"
# shellcheck disable=SC2086
clang++ $flags "$root/tests/fuzz/AISearchIntentFuzzer.cpp" $request $language $libs -o "$out/ai-request-fuzzer"
echo "$out/ai-request-fuzzer"
