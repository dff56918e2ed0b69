// The logic of zorvant-sftp: reading the upload script that the program
// writes, pinning the server's host key, and the batch and argument vector
// for OpenSSH's sftp. No process is started here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sftprun {

// Exit codes of the runner besides sftp's own.
constexpr int kExitScript = 2;       // the script is not one the program writes
constexpr int kExitHostKey = 3;      // no pinned key, or the server's key does not match
constexpr int kExitFailure = 4;      // the runner's own failure (files, start, input)
constexpr int kExitTimeLimit = 5;    // sftp ran past the limit and was ended
constexpr int kExitUnreachable = 6;  // no host key came back: the server did not answer

// What an upload script asks for.
struct UploadPlan {
  std::string user;  // "" = ssh's default
  std::string host;
  int port = 0;                   // 0 = ssh's default
  std::string hostKey;            // the -hostkey text
  std::string folder;             // the remote folder of cd
  std::vector<std::string> puts;  // local files, one or two
};

// Reads the script; false with a reason for anything it does not write.
bool ParseUploadScript(const std::string& text, UploadPlan& plan, std::string& error);

// "%XX" sequences decoded; false for a broken one.
bool PercentDecode(const std::string& text, std::string& out);

// A path as an sftp batch argument: between double quotes with "\" doubled,
// "./" put in front of one that begins with "-".
std::string BatchPath(const std::string& path);

// The batch: -mkdir of every prefix of the folder, cd, the puts, bye.
std::string BatchText(const UploadPlan& plan);

// A key as ssh-keyscan lists it.
struct HostKey {
  std::string type;    // "ssh-ed25519", "ecdsa-sha2-nistp256", ...
  std::string base64;  // the key blob
};

// The keys of ssh-keyscan's output (comment lines and others skipped).
std::vector<HostKey> ParseKeyscan(const std::string& output);

// "SHA256:" + unpadded base64 of the blob's SHA-256, and "MD5:" + hex pairs
// with ":" as ssh-keygen -l prints them; "" for a blob that is no base64.
std::string Sha256Fingerprint(const HostKey& key);
std::string Md5Fingerprint(const HostKey& key);

enum class PinKind { None, PublicKey, Fingerprint };

// What the pinned text is: empty or "*" pins nothing; "TYPE BASE64 [comment]"
// is a public key (given back in key); anything else is a fingerprint.
PinKind ClassifyPin(const std::string& pin, HostKey& key);

// The scanned key that the fingerprint pin names; false when none matches or
// the pin is no fingerprint form.
bool MatchFingerprint(const std::string& pin, const std::vector<HostKey>& scanned, HostKey& match);

// The known_hosts line for the key under the alias.
std::string KnownHostsLine(const std::string& alias, const HostKey& key);

constexpr const char* kHostKeyAlias = "zorvant-upload";

// sftp's arguments (without the program name).
struct SftpCall {
  std::string sshConfig;   // -F, "" = none
  std::string knownHosts;  // the private known_hosts file
  std::string batchFile;
  bool password = false;  // a password is given through askpass
};
std::vector<std::string> SftpArguments(const UploadPlan& plan, const SftpCall& call);

// The password from standard input's text: at most 1024 bytes, one trailing
// line end dropped. False when longer.
bool PasswordFromInput(const std::string& input, std::string& password);

}  // namespace sftprun
