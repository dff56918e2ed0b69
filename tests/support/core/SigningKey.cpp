/*
 * Makes a fresh Ed25519 key pair through OpenSSL and signs test data with it. The constructor
 * creates the key and its hex form once; signing and PEM export then use the same key_, which the
 * object owns until its destructor frees it.
 */
#include "SigningKey.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <stdexcept>

#include "Fakes.h"

SigningKey::SigningKey() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* key = nullptr;
  if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
    throw std::runtime_error("Ed25519 key generation failed");
  EVP_PKEY_CTX_free(ctx);
  key_ = key;
  unsigned char raw[32];
  size_t len = sizeof raw;
  EVP_PKEY_get_raw_public_key(key, raw, &len);
  static const char* hex = "0123456789abcdef";
  // High half of the byte first, so 0x4f becomes "4f" and 32 bytes give 64 digits.
  for (size_t i = 0; i < len; ++i) {
    publicHex_ += hex[raw[i] >> 4];
    publicHex_ += hex[raw[i] & 15];
  }
}

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string SigningKey::Sign(const std::string& content) const {
  std::string sig(64, '\0');
  size_t len = sig.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The digest argument stays null because Ed25519 does its own hashing and takes the whole
  // message in one call.
  if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) != 1 ||
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(content.data()), content.size()) != 1)
    sig.clear();
  EVP_MD_CTX_free(ctx);
  sig.resize(sig.empty() ? 0 : len);
  return sig;
}

bool SigningKey::SignFile(const std::string& file) const {
  const std::string sig = Sign(ReadFile(file));
  // Sign returns an empty string on failure, so no .sig file is written then.
  if (sig.size() != 64) return false;
  WriteFile(file + ".sig", sig);
  return true;
}

bool SigningKey::WritePem(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(key_), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose stands first so that the file is closed even after a failed write, and an error while
  // flushing counts as failure too.
  return std::fclose(f) == 0 && ok;
}
