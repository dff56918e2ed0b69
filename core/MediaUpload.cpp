#include "MediaUpload.h"

#include <string_view>

#include "Filelib.h"
#include "Paths.h"
#include "TextFile.h"
#include "UserPrompt.h"

MySFTPRec SftpSettings;

namespace {

bool HasControlBytes(const std::string& text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

// A script parameter between double quotes; a quote inside is doubled.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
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

// The name of the photograph's small copy, or "" when the name already ends
// in "s" before its extension.
std::string SmallCopyOf(const std::string& mediaFile) {
  const std::string name = paths::ExtractFileName(mediaFile);
  const std::string ext = paths::ExtractFileExt(name);
  const std::string base = ext.empty() ? name : name.substr(0, name.find(ext));
  if (!base.empty() && base.back() == 's') return "";
  return paths::ExtractFilePath(mediaFile) + base + "s.jpg";
}

}  // namespace

bool WriteSftpScript(const std::string& mediaFile, const std::string& remoteSubfolder) {
  bool accepted = true;
  if (mediaFile.empty()) {
    prompt::Error("serious error, empty source file");
    accepted = false;
  } else if (!tf::FileExists(mediaFile)) {
    prompt::Error("File " + mediaFile + " not found");
    accepted = false;
  }
  if (!SftpSettings.available) prompt::Info("No sftp service available");
  if (!accepted) return false;
  if (!SftpSettings.available) return true;

  MySFTPRec& s = SftpSettings;
  s.scriptfile = paths::ExtractFilePath(mediaFile) + paths::ExtractFileName(s.scriptfile);
  const std::string smallCopy = SmallCopyOf(mediaFile);

  std::string id = UnscramblePassword(s.id);
  std::string key = UnscramblePassword(s.key);
  // Nothing from outside may start a line of its own in the script.
  const bool clean = !HasControlBytes(mediaFile) && !HasControlBytes(remoteSubfolder) &&
                     !HasControlBytes(s.scriptfile) && !HasControlBytes(s.programdir + s.progname) &&
                     !HasControlBytes(s.mediaroot) && !HasControlBytes(id) && !HasControlBytes(key);
  bool written = false;
  if (clean && !paths::ExtractFileName(s.scriptfile).empty()) {
    std::string script;
    // Room for it all at once, so no copy of the credentials is left behind.
    script.reserve(1024 + 4 * (mediaFile.size() + s.scriptfile.size() + s.programdir.size() +
                               s.progname.size() + s.mediaroot.size() + remoteSubfolder.size() +
                               id.size() + key.size()));
    auto line = [&script](const std::string& text) { script += text + "\r\n"; };
    line("# Zorvant media upload script");
    line("# " + Quoted(s.programdir + s.progname) + " /script=" + Quoted(s.scriptfile));
    line("# ...............................................");
    line("# Automatically abort script on errors");
    line("option batch abort");
    line("# Disable overwrite confirmations that conflict with the previous");
    line("option confirm off");
    line("# Connect");
    line("open " + Parameter("sftp://" + id) + " -hostkey=" + Quoted(key));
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
    // The credentials stand in the clear only here: the file is the owner's alone.
    written = tf::SaveFileAtomic(s.scriptfile, script, true);
    Wipe(script);
  }
  Wipe(id);
  Wipe(key);
  if (!written) {
    prompt::Info("Error in creating script file");
    return false;
  }
  return true;
}

std::vector<std::string> SftpArguments(const std::string& command, const std::string& scriptFile) {
  std::vector<std::string> args = SplitCommandLine(command);
  const bool separate = command.empty() || command.back() == ' ' || command.back() == '\t' || args.empty();
  if (separate)
    args.push_back(scriptFile);
  else
    args.back() += scriptFile;
  return args;
}

void RunSftpScript() {
  const MySFTPRec& s = SftpSettings;
  if (!s.available || !tf::FileExists(s.scriptfile)) return;
  sys::StartOptions options;
  options.hidden = true;
  sys::StartProgram(s.programdir + s.progname, SftpArguments(s.command, s.scriptfile), options);
}
