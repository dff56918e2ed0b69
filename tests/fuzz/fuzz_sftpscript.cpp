// The sftp runner's readers: the upload script with the batch and the
// arguments made from it, and the input as ssh-keyscan output and as a pin.
#include <cstddef>
#include <cstdint>
#include <string>

#include "uploader/SftpRunner.h"

using namespace sftprun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  UploadPlan plan;
  std::string error;
  if (ParseUploadScript(text, plan, error)) {
    BatchText(plan);
    SftpArguments(plan, SftpCall{"", "/k", "/b", true});
  }
  const std::vector<HostKey> keys = ParseKeyscan(text);
  for (const HostKey& k : keys) {
    Sha256Fingerprint(k);
    Md5Fingerprint(k);
    KnownHostsLine(kHostKeyAlias, k);
  }
  const std::string firstLine = text.substr(0, text.find('\n'));
  HostKey pinned, match;
  if (ClassifyPin(firstLine, pinned) == PinKind::Fingerprint) MatchFingerprint(firstLine, keys, match);
  std::string decoded, password;
  PercentDecode(firstLine, decoded);
  PasswordFromInput(text, password);
  return 0;
}
