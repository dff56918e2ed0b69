/*
 * Does the text work around an upload with sftp. ParseUploadScript turns the script into an
 * UploadPlan, from which BatchText and SftpArguments make sftp's batch and arguments. For the host
 * key, ParseKeyscan lists the server's keys, ClassifyPin tells how to read the pinned text,
 * MatchFingerprint finds the key that a fingerprint names, and KnownHostsLine writes the chosen
 * key for ssh to check against. The functions share no state; what can fail reports it by false or
 * an empty result.
 */
#include "SftpRunner.h"

#include <openssl/evp.h>

#include <charconv>
#include <string_view>

namespace sftprun {
namespace {

bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// "=" gives -1 as well, so padding has to be cut off before the digits are read.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict base64 with optional "=" padding; false for anything else.
bool Base64Decode(const std::string& text, std::string& out) {
  out.clear();
  size_t end = text.size();
  size_t pad = 0;
  while (end > 0 && text[end - 1] == '=' && pad < 2) {
    --end;
    ++pad;
  }
  // With padding the whole length must be a multiple of 4: "QUI=" has 3 digits and 1 pad. A single
  // digit left over after groups of four holds only 6 bits, too few for a byte, so it is refused.
  if (end == 0 || (pad > 0 && (end + pad) % 4 != 0) || end % 4 == 1) return false;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    const int v = Base64Value(text[i]);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

std::string Base64Unpadded(const unsigned char* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < size; ++i) {
    acc = (acc << 8) | data[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kDigits[(acc >> bits) & 0x3F];
    }
  }
  // The last digit is filled up with zero bits: the 32 bytes of a SHA-256 are 256 bits, 42 digits
  // take 252, and the last 4 bits make digit 43.
  if (bits > 0) out += kDigits[(acc << (6 - bits)) & 0x3F];
  return out;
}

// The returned text is only a flag, "ok" or empty; the digest goes to out, which must have room
// for EVP_MAX_MD_SIZE bytes, and its size to length.
std::string Digest(const HostKey& key, const EVP_MD* md, unsigned int& length, unsigned char* out) {
  std::string blob;
  if (!Base64Decode(key.base64, blob)) return "";
  if (EVP_Digest(blob.data(), blob.size(), out, &length, md, nullptr) != 1) return "";
  return "ok";
}

bool IsKeyType(const std::string& word) {
  return StartsWith(word, "ssh-") || StartsWith(word, "ecdsa-") || StartsWith(word, "sk-");
}

bool IsDigits(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsMd5Hex(const std::string& text) {
  // 16 pairs of hex digits and 15 colons are 47 characters, with a colon at index 2, 5, 8 and so
  // on.
  if (text.size() != 47) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i % 3 == 2) {
      if (c != ':') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// A value between double quotes; false when not quoted or with a quote inside.
bool Unquote(const std::string& text, std::string& out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  out = text.substr(1, text.size() - 2);
  return out.find('"') == std::string::npos;
}

// A cd argument: quoted, or one plain word.
bool FolderArgument(const std::string& text, std::string& out) {
  if (!text.empty() && text.front() == '"') return Unquote(text, out);
  if (text.empty() || text.find_first_of(" \t\"") != std::string::npos) return false;
  out = text;
  return true;
}

// Takes the session id apart from the outside: the user ends at the last "@", the port follows the
// last ":", and what is left is the host. "a%40b@srv:2222" gives user "a@b", port 2222 and host
// "srv". On failure the plan may be partly filled.
bool ParseOpen(const std::string& rest, UploadPlan& plan, std::string& error) {
  // sftp://ID -hostkey="KEY"
  if (!StartsWith(rest, "sftp://")) {
    error = "open without sftp://";
    return false;
  }
  const size_t blank = rest.find(' ');
  if (blank == std::string::npos) {
    error = "open without -hostkey";
    return false;
  }
  const std::string id = rest.substr(7, blank - 7);
  const std::string tail = rest.substr(blank + 1);
  if (!StartsWith(tail, "-hostkey=") || !Unquote(tail.substr(9), plan.hostKey)) {
    error = "open without a quoted -hostkey";
    return false;
  }
  if (id.empty() || id.find_first_of(" \t\"/") != std::string::npos) {
    error = "bad session id";
    return false;
  }
  std::string hostPart = id;
  const size_t at = id.rfind('@');
  if (at != std::string::npos) {
    if (!PercentDecode(id.substr(0, at), plan.user) || plan.user.empty()) {
      error = "bad user name";
      return false;
    }
    hostPart = id.substr(at + 1);
  }
  const size_t colon = hostPart.rfind(':');
  if (colon != std::string::npos) {
    const std::string port = hostPart.substr(colon + 1);
    int value = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    // IsDigits is needed next to from_chars, which would take "22x" as 22 and ignore the rest; a
    // number too big for int shows in r.ec.
    if (!IsDigits(port) || r.ec != std::errc{} || value < 1 || value > 65535) {
      error = "bad port";
      return false;
    }
    plan.port = value;
    hostPart = hostPart.substr(0, colon);
  }
  // Decoding comes after the split, so an encoded "@" or ":" does not act as a separator.
  if (!PercentDecode(hostPart, plan.host) || plan.host.empty()) {
    error = "bad host";
    return false;
  }
  // Nothing may pass to sftp as an option or a second address.
  for (const std::string* part : {&plan.user, &plan.host}) {
    if (!part->empty() && part->front() == '-') {
      error = "user or host begins with -";
      return false;
    }
    for (char c : *part)
      if (IsControl(static_cast<unsigned char>(c)) || c == ' ' || c == '"') {
        error = "bad character in user or host";
        return false;
      }
  }
  // Decoding can bring these characters back, and in the joined user@host they would move the
  // border between the parts. An IPv6 literal that gets this far is refused for its colons.
  if (plan.host.find_first_of("@:/") != std::string::npos || plan.user.find(':') != std::string::npos) {
    error = "bad character in user or host";
    return false;
  }
  return true;
}

}  // namespace

bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must be there: "%4" at the end is broken, "%41" gives "A".
    if (i + 2 >= text.size()) return false;
    const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Walks through the steps Start, Opened, InFolder, Closed and Exited; a command is accepted only
// in its own step, so the order open, cd, put, close, exit is fixed. The three options may stand
// anywhere before close, once each. Blank lines and comment lines are skipped. The plan is to be
// used only after true, since an error can leave it half filled.
bool ParseUploadScript(const std::string& text, UploadPlan& plan, std::string& error) {
  plan = UploadPlan{};
  enum class Step { Start, Opened, InFolder, Closed, Exited } step = Step::Start;
  bool batchAbort = false, confirmOff = false, binary = false;
  size_t lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    // This runs before comments are skipped, so a tab in a comment also refuses the script.
    for (char c : line)
      if (IsControl(static_cast<unsigned char>(c))) {
        error = where + "control character";
        return false;
      }
    if (line.empty() || line[0] == '#') continue;
    if (step == Step::Exited) {
      error = where + "command after exit";
      return false;
    }
    if (line == "option batch abort" || line == "option confirm off" || line == "option transfer binary") {
      bool& seen = line == "option batch abort" ? batchAbort : line == "option confirm off" ? confirmOff : binary;
      if (seen || step == Step::Closed) {
        error = where + "unexpected option";
        return false;
      }
      seen = true;
    } else if (StartsWith(line, "open ")) {
      if (step != Step::Start) {
        error = where + "second open";
        return false;
      }
      std::string why;
      if (!ParseOpen(line.substr(5), plan, why)) {
        error = where + why;
        return false;
      }
      step = Step::Opened;
    } else if (StartsWith(line, "cd ")) {
      if (step != Step::Opened || !FolderArgument(line.substr(3), plan.folder) || plan.folder.empty()) {
        error = where + "unexpected cd";
        return false;
      }
      step = Step::InFolder;
    } else if (StartsWith(line, "put ")) {
      std::string file;
      if (step != Step::InFolder || plan.puts.size() >= 2 || !Unquote(line.substr(4), file) || file.empty()) {
        error = where + "unexpected put";
        return false;
      }
      plan.puts.push_back(file);
    } else if (line == "close") {
      if (step != Step::InFolder || plan.puts.empty()) {
        error = where + "unexpected close";
        return false;
      }
      step = Step::Closed;
    } else if (line == "exit") {
      if (step != Step::Closed) {
        error = where + "unexpected exit";
        return false;
      }
      step = Step::Exited;
    } else {
      error = where + "unknown command";
      return false;
    }
  }
  // A script cut off early, or one without all three options, is refused even when every line was
  // good.
  if (step != Step::Exited || !batchAbort || !confirmOff || !binary) {
    error = "incomplete script";
    return false;
  }
  return true;
}

// The path -a\b becomes "./-a\\b". A quote or line end inside is not escaped; the paths of a
// parsed plan hold neither, because ParseUploadScript refuses them.
std::string BatchPath(const std::string& path) {
  std::string out = "\"";
  if (!path.empty() && path[0] == '-') out += "./";
  for (char c : path) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string BatchText(const UploadPlan& plan) {
  std::string batch;
  // Every prefix of the folder, the folder itself last; "-" ignores a failure
  // (the folder is there already).
  const std::string& f = plan.folder;
  for (size_t i = 1; i <= f.size(); ++i) {
    // "/a/b" gives "/a" at i 2 and "/a/b" at i 4. The test of f[i - 1] makes "a//b" give "a" and
    // "a//b" without a prefix "a/" between. The size test comes first, so f[i] is read only inside
    // the text.
    if (i == f.size() || (f[i] == '/' && f[i - 1] != '/')) {
      const std::string prefix = f.substr(0, i);
      // A folder of slashes alone gives no mkdir at all.
      if (prefix.find_first_not_of('/') != std::string::npos) batch += "-mkdir " + BatchPath(prefix) + "\n";
    }
  }
  batch += "cd " + BatchPath(f) + "\n";
  for (const std::string& put : plan.puts) batch += "put " + BatchPath(put) + "\n";
  batch += "bye\n";
  return batch;
}

std::vector<HostKey> ParseKeyscan(const std::string& output) {
  std::vector<HostKey> keys;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> w = Words(line);
    std::string blob;
    // Word 0 is the host name; the blob is decoded only to drop lines whose key is no base64.
    if (w.size() >= 3 && IsKeyType(w[1]) && Base64Decode(w[2], blob)) keys.push_back({w[1], w[2]});
  }
  return keys;
}

std::string Sha256Fingerprint(const HostKey& key) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (Digest(key, EVP_sha256(), length, out).empty()) return "";
  return "SHA256:" + Base64Unpadded(out, length);
}

std::string Md5Fingerprint(const HostKey& key) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (Digest(key, EVP_md5(), length, out).empty()) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string text = "MD5:";
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    text += kHex[out[i] >> 4];
    text += kHex[out[i] & 15];
  }
  return text;
}

PinKind ClassifyPin(const std::string& pin, HostKey& key) {
  const std::vector<std::string> w = Words(pin);
  if (w.empty() || (w.size() == 1 && w[0] == "*")) return PinKind::None;
  std::string blob;
  // Digits are valid base64 too, so in "ssh-rsa 2048 MD5:..." the second word could pass for a
  // key; IsDigits and the minimum of 17 bytes keep such a pin a fingerprint.
  if (w.size() >= 2 && IsKeyType(w[0]) && !IsDigits(w[1]) && Base64Decode(w[1], blob) && blob.size() > 16) {
    key = {w[0], w[1]};
    return PinKind::PublicKey;
  }
  return PinKind::Fingerprint;
}

// Brings the pin to the exact text that Sha256Fingerprint or Md5Fingerprint returns and compares
// whole strings. When several keys match, the first one scanned wins; match is left alone on
// false.
bool MatchFingerprint(const std::string& pin, const std::vector<HostKey>& scanned, HostKey& match) {
  const std::vector<std::string> w = Words(pin);
  if (w.empty() || w.size() > 3) return false;
  // Optionally the key type and its bits in front of the print.
  std::string type;
  // With three words, as in "ssh-ed25519 256 SHA256:...", i 0 sets the type and i 1 is the number
  // of bits. With two words the first may be either. Two numbers in front, or a text in the
  // middle, fail.
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    if (IsDigits(w[i]) && i == w.size() - 2) continue;
    if (i == 0 && !IsDigits(w[i])) {
      type = w[i];
      continue;
    }
    return false;
  }
  std::string print = w.back();
  bool md5 = false;
  if (StartsWith(print, "SHA256:")) {
    print = print.substr(7);
  } else if (StartsWith(print, "MD5:")) {
    print = print.substr(4);
    md5 = true;
  } else if (IsMd5Hex(print)) {
    // A bare print counts as MD5 only in the colon form; any other is tried as SHA-256.
    md5 = true;
  }
  if (md5) {
    if (!IsMd5Hex(print)) return false;
    // Md5Fingerprint writes lower case, while base64 tells upper from lower and so is not changed.
    print = "MD5:" + Lower(print);
  } else {
    while (!print.empty() && print.back() == '=') print.pop_back();
    if (print.size() != 43) return false;
    for (char c : print)
      if (Base64Value(c) < 0) return false;
    print = "SHA256:" + print;
  }
  for (const HostKey& key : scanned) {
    if (!type.empty() && key.type != type) continue;
    if ((md5 ? Md5Fingerprint(key) : Sha256Fingerprint(key)) == print) {
      match = key;
      return true;
    }
  }
  return false;
}

std::string KnownHostsLine(const std::string& alias, const HostKey& key) {
  return alias + " " + key.type + " " + key.base64 + "\n";
}

std::vector<std::string> SftpArguments(const UploadPlan& plan, const SftpCall& call) {
  std::vector<std::string> a;
  if (!call.sshConfig.empty()) a.insert(a.end(), {"-F", call.sshConfig});
  for (const char* o : {"StrictHostKeyChecking=yes"}) a.insert(a.end(), {"-o", o});
  a.insert(a.end(), {"-o", "UserKnownHostsFile=" + call.knownHosts});
  // ssh looks the key up under the alias instead of host and port, so the private file needs a
  // line with kHostKeyAlias. With /dev/null as the global file, keys known system-wide do not
  // count.
  a.insert(a.end(), {"-o", "GlobalKnownHostsFile=/dev/null", "-o", std::string("HostKeyAlias=") + kHostKeyAlias, "-o",
                     "UpdateHostKeys=no", "-o", "ConnectTimeout=20",
                     // A link that goes silent ends the run within 40 s.
                     "-o", "ServerAliveInterval=10", "-o", "ServerAliveCountMax=3", "-o", "NumberOfPasswordPrompts=1"});
  // Public keys are off, so the given password is what the login uses, and BatchMode=no lets ssh
  // ask for it through askpass.
  if (call.password) {
    // ssh keeps the first value given: this one wins over the BatchMode that -b adds.
    a.insert(a.end(), {"-o", "PubkeyAuthentication=no", "-o", "BatchMode=no"});
  } else {
    a.insert(a.end(), {"-o", "PasswordAuthentication=no"});
  }
  if (plan.port > 0) a.insert(a.end(), {"-P", std::to_string(plan.port)});
  a.insert(a.end(), {"-b", call.batchFile});
  a.push_back(plan.user.empty() ? plan.host : plan.user + "@" + plan.host);
  return a;
}

bool PasswordFromInput(const std::string& input, std::string& password) {
  if (input.size() > 1024) return false;
  password = input;
  // "pw\r\n" and "pw\n" both give "pw", while "pw\n\n" keeps one line end as part of the password.
  if (!password.empty() && password.back() == '\n') {
    password.pop_back();
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (!password.empty() && password.back() == '\r') {
    password.pop_back();
  }
  return true;
}

}  // namespace sftprun
