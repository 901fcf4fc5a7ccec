// vxregsign: makes the command registry's key pair and signs registry files.
//   vxregsign keygen <private.pem> <public.key>   a 2048-bit RSA pair; the public
//                                                  half in the stored form (two MPI numbers)
//   vxregsign sign <private.pem> <text> <regCmds.dat>
//                                                  "VXRG", the text's length (32-bit
//                                                  little-endian), its SHA-256 and the
//                                                  text, in chunks of the block size
//                                                  less 41, each with the private key
//                                                  (PKCS #1 v1.5 type 1 padding)
//   vxregsign setting <public.key> <config.ini>    writes the key into [SETTINGS] RegCmdsKey
// The private key never leaves the machine that made it.

#include "platform/ini/profile.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<unsigned char> readFile(const char* path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeFile(const char* path, const std::vector<unsigned char>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out.flush());
}

// A 32-bit little-endian length, then the number in MPI form.
void appendNumber(std::vector<unsigned char>& out, const BIGNUM* n) {
    int length = BN_bn2mpi(n, nullptr);
    std::vector<unsigned char> mpi(static_cast<std::size_t>(length));
    BN_bn2mpi(n, mpi.data());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(static_cast<unsigned>(length) >> (8 * i)));
    out.insert(out.end(), mpi.begin(), mpi.end());
}

int keygen(const char* privatePath, const char* publicPath) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        return 1;
    BIGNUM *n = nullptr, *e = nullptr;
    std::vector<unsigned char> stored;
    bool ok = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) &&
              EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    if (ok) {
        appendNumber(stored, n);
        appendNumber(stored, e);
        // The private key is for its maker alone.
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(privatePath).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent, ec);
        int fd = ::open(privatePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
            ::fchmod(fd, 0600); // also when the file was there before
        FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        ok = f && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (f)
            ok = std::fclose(f) == 0 && ok;
        ok = ok && writeFile(publicPath, stored);
    }
    BN_free(n);
    BN_free(e);
    EVP_PKEY_free(key);
    return ok ? 0 : 1;
}

int sign(const char* privatePath, const char* textPath, const char* outPath) {
    FILE* f = std::fopen(privatePath, "rb");
    if (!f)
        return 1;
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    bool ok = false;
    std::vector<unsigned char> plain = readFile(textPath, ok);
    // The length and the hash bind the separately signed blocks into one whole.
    std::vector<unsigned char> text = {'V', 'X', 'R', 'G'};
    for (int i = 0; i < 4; ++i)
        text.push_back(static_cast<unsigned char>(plain.size() >> (8 * i)));
    unsigned char hash[32];
    unsigned int hashLength = 0;
    ok = ok && plain.size() <= 0xFFFFFFFFu &&
         EVP_Digest(plain.data(), plain.size(), hash, &hashLength, EVP_sha256(), nullptr) == 1 &&
         hashLength == 32;
    text.insert(text.end(), hash, hash + 32);
    text.insert(text.end(), plain.begin(), plain.end());
    std::vector<unsigned char> out;
    EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    ok = ok && ctx && EVP_PKEY_sign_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0;
    if (ok) {
        std::size_t size = static_cast<std::size_t>(EVP_PKEY_get_size(key)), chunk = size - 41;
        for (std::size_t at = 0; ok && at < text.size(); at += chunk) {
            std::size_t n = std::min(chunk, text.size() - at), length = size;
            std::vector<unsigned char> block(size);
            ok = EVP_PKEY_sign(ctx, block.data(), &length, text.data() + at, n) > 0 && length == size;
            out.insert(out.end(), block.begin(), block.end());
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok && writeFile(outPath, out) ? 0 : 1;
}

int setting(const char* publicPath, const char* configIni) {
    bool ok = false;
    std::vector<unsigned char> key = readFile(publicPath, ok);
    std::vector<std::byte> bytes(key.size());
    for (std::size_t i = 0; i < key.size(); ++i)
        bytes[i] = static_cast<std::byte>(key[i]);
    return ok && plat::ini::writeStruct(configIni, "SETTINGS", "RegCmdsKey", bytes) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "keygen" && argc == 4)
        return keygen(argv[2], argv[3]);
    if (verb == "sign" && argc == 5)
        return sign(argv[2], argv[3], argv[4]);
    if (verb == "setting" && argc == 4)
        return setting(argv[2], argv[3]);
    std::fprintf(stderr, "usage: vxregsign keygen <private.pem> <public.key>\n"
                         "       vxregsign sign <private.pem> <text> <regCmds.dat>\n"
                         "       vxregsign setting <public.key> <config.ini>\n");
    return 2;
}
