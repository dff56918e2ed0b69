#include "MediaUpload.h"

#include <string_view>

#include "Filelib.h"
#include "MediaName.h"
#include "Paths.h"
#include "TextFile.h"
#include "UserPrompt.h"

MySFTPRec SftpSettings;

namespace {

bool g_noServiceShown = false;

bool HasControlBytes(const std::string& text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

// A script parameter between double quotes (a value with a quote is refused
// before it gets here).
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Bytes of a user or host name that stand as they are in the open line.
bool PlainIdByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
         std::string_view("._~-[]").find(c) != std::string_view::npos;
}

std::string PercentEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (PlainIdByte(c)) {
      out += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// "sftp://" + user + "@" + host, the password left out.
std::string SessionUrl(const SftpSession& session) {
  std::string host = session.host;
  std::string port;
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  std::string url = "sftp://";
  if (!session.user.empty()) url += PercentEncoded(session.user) + "@";
  return url + PercentEncoded(host) + port;
}

// A script parameter as it is when it holds only plain path characters,
// else quoted.
std::string Parameter(const std::string& text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       std::string_view("/._-~+:@,=").find(c) != std::string_view::npos;
    if (!plain) return Quoted(text);
  }
  return text;
}

// Overwrites a text that held a secret before it is released.
void Wipe(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

bool Clean(const std::string& text) { return !HasControlBytes(text) && text.find('"') == std::string::npos; }

}  // namespace

void ResetSftpNotice() { g_noServiceShown = false; }

SftpSession SplitSftpId(const std::string& id) {
  SftpSession s;
  const size_t at = id.rfind('@');
  if (at == std::string::npos) {
    s.host = id;
    return s;
  }
  s.host = id.substr(at + 1);
  const std::string login = id.substr(0, at);
  const size_t colon = login.find(':');
  s.user = login.substr(0, colon);
  if (colon != std::string::npos) s.password = login.substr(colon + 1);
  return s;
}

bool WriteSftpScript(const std::string& mediaFile, const std::string& remoteSubfolder) {
  bool accepted = true;
  if (mediaFile.empty()) {
    prompt::Error("serious error, empty source file");
    accepted = false;
  } else if (!tf::FileExists(mediaFile)) {
    prompt::Error("File " + mediaFile + " not found");
    accepted = false;
  }
  if (!SftpSettings.available && !g_noServiceShown) {
    g_noServiceShown = true;
    prompt::Info("No sftp service available");
  }
  if (!accepted) return false;
  if (!SftpSettings.available) return true;

  MySFTPRec& s = SftpSettings;
  s.scriptfile = paths::ExtractFilePath(mediaFile) + paths::ExtractFileName(s.scriptfile);
  const std::string smallCopy = SmallCopyOf(mediaFile);

  std::string id = UnscramblePassword(s.id);
  std::string key = UnscramblePassword(s.key);
  SftpSession session = SplitSftpId(id);
  // Nothing from outside may start a line or a value of its own in the
  // script; the password goes only through standard input.
  const bool clean = Clean(mediaFile) && Clean(remoteSubfolder) && Clean(s.scriptfile) &&
                     Clean(s.programdir + s.progname) && Clean(s.mediaroot) && Clean(session.user) &&
                     Clean(session.host) && Clean(key) && !session.host.empty();
  bool written = false;
  if (clean && !paths::ExtractFileName(s.scriptfile).empty()) {
    std::string script;
    auto line = [&script](const std::string& text) { script += text + "\r\n"; };
    line("# Zorvant media upload script");
    line("# " + Quoted(s.programdir + s.progname) + " /script=" + Quoted(s.scriptfile));
    line("# ...............................................");
    line("# Automatically abort script on errors");
    line("option batch abort");
    line("# Disable overwrite confirmations that conflict with the previous");
    line("option confirm off");
    line("# Connect");
    line("open " + SessionUrl(session) + " -hostkey=" + Quoted(key));
    line("# Change remote directory");
    line("cd " + Parameter(s.mediaroot + remoteSubfolder));
    line("# Force binary mode transfer");
    line("option transfer binary");
    line("# Send the source file to the destination folder");
    line("put " + Quoted(mediaFile));
    if (!smallCopy.empty()) line("put " + Quoted(smallCopy));
    line("# Disconnect and exit");
    line("close");
    line("exit");
    tf::MayReplace(s.scriptfile);  // the program's own script, made for each upload
    written = tf::SaveFileAtomic(s.scriptfile, script, true);
  }
  Wipe(id);
  Wipe(key);
  Wipe(session.password);
  if (!written) {
    prompt::Info("Error in creating script file");
    return false;
  }
  return true;
}

std::vector<std::string> SftpArguments(const std::string& command, const std::string& scriptFile) {
  std::vector<std::string> args = SplitCommandLine(command);
  const bool separate = command.empty() || command.back() == ' ' || command.back() == '\t' || args.empty();
  if (separate) args.push_back(scriptFile);
  else args.back() += scriptFile;
  return args;
}

std::unique_ptr<sys::ChildProcess> RunSftpScript() {
  const MySFTPRec& s = SftpSettings;
  if (!s.available || !tf::FileExists(s.scriptfile)) return nullptr;
  sys::StartOptions options;
  options.hidden = true;
  options.ownProcessGroup = true;
  options.keepErrorTail = true;
  // The password reaches the runner only through a pipe, never a file or an argument.
  std::string id = UnscramblePassword(s.id);
  SftpSession session = SplitSftpId(id);
  options.standardInput = session.password;
  Wipe(id);
  Wipe(session.password);
  std::unique_ptr<sys::ChildProcess> child =
      sys::StartChild(s.programdir + s.progname, SftpArguments(s.command, s.scriptfile), options);
  Wipe(*options.standardInput);
  return child;
}
