// Detached signatures of downloaded programs: Ed25519 over the file's bytes,
// 64 bytes in a file of their own, checked against a pinned public key.
#pragma once

#include <string>

// Files larger than this are refused without being read.
constexpr unsigned long long MaxSignedFileBytes = 64ull << 20;

// True only when publicKeyHex is 64 hex digits, signatureFile holds exactly
// 64 bytes and they are a valid Ed25519 signature of the whole content of
// file under that key. Any failure (missing file, bad key, wrong length)
// gives false.
bool VerifyDetachedSignature(const std::string& file, const std::string& signatureFile,
                             const std::string& publicKeyHex);

// The 32 key bytes of a 64-digit hex text; false for any other text.
bool DecodePublicKeyHex(const std::string& hex, std::string& key);
