#!/bin/sh
# Builds the libFuzzer targets for the in-process ZIP reader and for the XML parser with
# the Office text collector.
# Not part of CI or of CMake's build. Usage:
#   tests/fuzz/build-extractors.sh [output-folder]        (default: build/fuzz)
#   build/fuzz/zip-reader-fuzzer -max_total_time=300 build/fuzz/zip-corpus tests/fuzz/zip-corpus
#   build/fuzz/ooxml-text-fuzzer -max_total_time=300 -dict=tests/fuzz/ooxml.dict \
#       build/fuzz/ooxml-corpus tests/fuzz/ooxml-corpus
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
mkdir -p "$out/zip-corpus" "$out/ooxml-corpus"
src="$root/src"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
moduleFlags="-std=c++20 -g -O1 -fPIC -shared -fvisibility=hidden -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cflags="-I$src $(pkg-config --cflags Qt6Core icu-uc libxml-2.0 zlib)"
libs="$(pkg-config --libs Qt6Core icu-uc icu-i18n libxml-2.0 zlib)"

clang++ $flags $cflags \
    "$root/tests/fuzz/ZIPReaderFuzzer.cpp" \
    "$src/Extractors/ZIPReader.cpp" \
    "$src/Extractors/ZIPArchiveFile.cpp" \
    "$src/Extractors/ZIPError.cpp" \
    "$src/Model/MaroviError.cpp" \
    "$src/Model/PosixError.cpp" \
    "$src/Support/FileDescriptor.cpp" \
    "$src/Support/LocalFileAvailability.cpp" \
    $libs -o "$out/zip-reader-fuzzer"

# The parser's libxml2 half is the XML module, written beside the fuzzer, where the parser
# loads it from.
clang++ $moduleFlags $cflags \
    "$src/Extractors/XMLModule.cpp" \
    "$src/Extractors/LibXMLEventReader.cpp" \
    "$src/Extractors/LibXMLHTMLParser.cpp" \
    $libs -o "$out/VeltoraXML.so"

clang++ $flags $cflags -DMAROVI_BUILD_FLAVOR='"production"' -DMAROVI_MODULE_BUILD_FOLDER='""' \
    "$root/tests/fuzz/OOXMLTextCollectorFuzzer.cpp" \
    "$src/Extractors/OOXMLTextCollector.cpp" \
    "$src/Extractors/XMLEventParser.cpp" \
    "$src/Extractors/XMLParseError.cpp" \
    "$src/Extractors/ExtractorModule.cpp" \
    "$src/Model/AppPaths.cpp" \
    "$src/Model/MaroviError.cpp" \
    "$src/Model/PathCanonicalizer.cpp" \
    "$src/Model/TextUtilities.cpp" \
    "$src/Support/RunningExecutable.cpp" \
    $libs -o "$out/ooxml-text-fuzzer"

echo "$out/zip-reader-fuzzer"
echo "$out/ooxml-text-fuzzer"
