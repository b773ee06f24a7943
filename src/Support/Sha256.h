#pragma once

#include <QString>

#include <cstddef>

struct evp_md_ctx_st;

// An incremental SHA-256 over OpenSSL's EVP interface, which picks the processor's SHA
// instructions where they exist. Feed bytes in any number of pieces, then take the
// digest once. Meant for file contents: a digest of a short text is cheaper through
// QCryptographicHash, which spares the process loading and configuring OpenSSL.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void update(const void *bytes, std::size_t count);
    // 64 lower-case hexadecimal digits, most significant nibble first. Ends the
    // computation: update() must not be called again.
    QString hexDigest();

private:
    evp_md_ctx_st *m_context;
};
