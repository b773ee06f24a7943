#include "Support/VerifiedFileContentReader.h"

#include "Model/MaroviError.h"

#include <QString>

#include <cstdio>

// Prints "<digest>  <path>" for each file, as sha256sum does, hashing through duplicate
// verification's reader, so that hyperfine can set it against `openssl dgst -sha256`:
//   hyperfine -w 2 'build/release/bench/marovi-hash-file F' 'openssl dgst -sha256 F'
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const VerifiedFileContent content = VerifiedFileContentReader::read(QString::fromLocal8Bit(argv[i]));
            std::printf("%s  %s\n", content.digest.toLatin1().constData(), argv[i]);
        } catch (const MaroviError &error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
            status = 1;
        }
    }
    return status;
}
