/*
 * Checks a file's detached Ed25519 signature with OpenSSL. The hex key is decoded first, then the
 * signature and the content are loaded into memory, and OpenSSL is asked last, so a bad key or
 * signature length is refused before the large read. The caller gets false for any failing step,
 * without the reason.
 */
#include "Signature.h"

#include <openssl/evp.h>

#include "TextFile.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool DecodePublicKeyHex(const std::string& hex, std::string& key) {
  key.clear();
  if (hex.size() != 64) return false;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first digit is the high half: "1f" gives 1 * 16 + 15 = 31.
    out += static_cast<char>(hi * 16 + lo);
  }
  // Set only after all 32 bytes are decoded, so a failure leaves key empty.
  key = out;
  return true;
}

bool VerifyDetachedSignature(const std::string& file, const std::string& signatureFile,
                             const std::string& publicKeyHex) {
  std::string key;
  if (!DecodePublicKeyHex(publicKeyHex, key)) return false;
  std::string signature, content;
  if (!tf::ReadWholeFile(signatureFile, signature, 65) || signature.size() != 64) return false;
  if (!tf::ReadWholeFile(file, content, MaxSignedFileBytes)) return false;

  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.data()), key.size());
  if (pkey == nullptr) return false;
  bool ok = false;
  if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
    // Ed25519 signs the message itself: no digest is named.
    if (EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1) {
      // Only 1 means a match; a failure can also be negative, so a plain non-zero test would
      // accept errors.
      ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(content.data()), content.size()) == 1;
    }
    EVP_MD_CTX_free(ctx);
  }
  EVP_PKEY_free(pkey);
  return ok;
}
