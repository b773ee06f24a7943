#!/bin/sh
# Builds the libFuzzer targets for the RFC 822 message parser (with its header decoder,
# transfer encodings and character sets) and for the mail HTML stripper.
# Not part of CI or of CMake's build. Usage:
#   tests/fuzz/build-mail.sh [output-folder]        (default: build/fuzz)
#   build/fuzz/rfc822-message-fuzzer -max_total_time=300 -dict=tests/fuzz/mail.dict \
#       build/fuzz/mail-corpus tests/fixtures/mail
#   build/fuzz/mail-html-fuzzer -max_total_time=300 -dict=tests/fuzz/mail-html.dict \
#       build/fuzz/mail-html-corpus tests/fuzz/mail-html-corpus
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
mkdir -p "$out/mail-corpus" "$out/mail-html-corpus"
src="$root/src"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cflags="-I$src $(pkg-config --cflags Qt6Core icu-uc)"
libs="$(pkg-config --libs Qt6Core icu-uc icu-i18n)"
stripper="$src/Mail/MailHTMLStripper.cpp $src/Mail/GraphemeBoundaries.cpp $src/Model/TextUtilities.cpp"

# shellcheck disable=SC2086
clang++ $flags $cflags \
    "$root/tests/fuzz/RFC822MessageFuzzer.cpp" \
    "$src/Extractors/RFC822DocumentExtractor.cpp" \
    "$src/Extractors/MIMECharset.cpp" \
    "$src/Extractors/MIMEHeaderDecoder.cpp" \
    "$src/Extractors/MIMETransferEncoding.cpp" \
    "$src/Extractors/PlainTextDocumentExtractor.cpp" \
    "$src/Extractors/TextEncoding.cpp" \
    "$src/Extractors/FileContents.cpp" \
    "$src/Model/MaroviError.cpp" \
    "$src/Model/PosixError.cpp" \
    "$src/Support/CancellationRegistration.cpp" \
    "$src/Support/CancellationSource.cpp" \
    "$src/Support/CancellationState.cpp" \
    "$src/Support/CancellationToken.cpp" \
    "$src/Support/CancellationTokenScope.cpp" \
    "$src/Support/FileDescriptor.cpp" \
    "$src/Support/LocalFileAvailability.cpp" \
    $stripper $libs -o "$out/rfc822-message-fuzzer"

# shellcheck disable=SC2086
clang++ $flags $cflags "$root/tests/fuzz/MailHTMLStripperFuzzer.cpp" $stripper $libs -o "$out/mail-html-fuzzer"

echo "$out/rfc822-message-fuzzer"
echo "$out/mail-html-fuzzer"
