// An Ed25519 key pair made for one test, to sign fixture files.
#pragma once

#include <string>

class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // The public key as 64 hex digits.
  const std::string& PublicHex() const { return publicHex_; }
  // The 64-byte signature of content.
  std::string Sign(const std::string& content) const;
  // Writes file + ".sig" for the file's bytes; false when it cannot.
  bool SignFile(const std::string& file) const;
  // Writes the private key as PEM (for the signing script).
  bool WritePem(const std::string& path) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
  std::string publicHex_;
};
