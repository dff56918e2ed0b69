#include "MediaName.h"

#include <dirent.h>

#include "Filelib.h"
#include "Paths.h"
#include "RecordRules.h"
#include "TextFile.h"

namespace {

using rules::Upper;

bool EndsWithUpper(const std::string& name, const char* suffix) {
  const std::string s = suffix;
  const std::string up = Upper(name);
  return up.size() > s.size() && up.compare(up.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

std::string CutAtLastDot(const std::string& path) {
  const std::string name = paths::ExtractFileName(path);
  return name.substr(0, name.size() - paths::ExtractFileExt(name).size());
}

std::string FindMediaFile(const std::string& folder, const std::string& name) {
  if (name.empty()) return "";
  const std::string dir = paths::WithSlash(folder);
  if (tf::FileExists(dir + name)) return dir + name;
  std::string found;
  const std::string wanted = Upper(name);
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (Upper(e->d_name) == wanted && tf::FileExists(dir + e->d_name)) {
        // The first in name order, so the choice does not depend on the folder's order.
        if (found.empty() || std::string(e->d_name) < paths::ExtractFileName(found)) found = dir + e->d_name;
      }
    }
    ::closedir(d);
  }
  return found;
}

bool IsPhotoFile(const std::string& path) { return Upper(paths::ExtractFileExt(path)) == ".JPG"; }
bool IsVideoFile(const std::string& path) { return Upper(paths::ExtractFileExt(path)) == ".MP4"; }

std::string LargeFileOf(const std::string& file) {
  const std::string name = paths::ExtractFileName(file);
  if (!EndsWithUpper(name, "S.JPG")) return "";
  return FindMediaFile(paths::ExtractFilePath(file), name.substr(0, name.size() - 5) + ".JPG");
}

std::string MediaBaseName(const std::string& path) {
  const std::string name = paths::ExtractFileName(path);
  if (!LargeFileOf(path).empty()) return name.substr(0, name.size() - 5);
  if (IsPhotoFile(name) || IsVideoFile(name)) return CutAtLastDot(name);
  return name;
}

std::string StripMediaExtension(const std::string& path) { return MediaBaseName(path); }

std::string SmallCopyName(const std::string& photo) { return CutAtLastDot(photo) + "s.jpg"; }

std::string SmallCopyOf(const std::string& photo) {
  if (!IsPhotoFile(photo)) return "";
  return FindMediaFile(paths::ExtractFilePath(photo), SmallCopyName(photo));
}

std::string StoredSmallCopy(const std::string& folder, const std::string& picture) {
  return picture.empty() ? "" : FindMediaFile(folder, picture + "s.JPG");
}

std::string StoredVideo(const std::string& folder, const std::string& video) {
  return video.empty() ? "" : FindMediaFile(folder, video + ".MP4");
}

std::string HoldableMediaBase(const std::string& base) {
  std::string out;
  for (char c : base) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"') c = '\'';
    else if (b < 0x20 || b == 0x7F || c == ':' || c == '\\' || c == '/' || (c == '.' && !out.empty() && out.back() == '.'))
      c = '_';
    out += c;
  }
  return out;
}

bool MediaBaseFree(const std::string& folder, const std::string& base, const std::string& ext) {
  if (!FindMediaFile(folder, base + ext).empty()) return false;
  if (Upper(ext) != ".JPG") return true;
  if (!FindMediaFile(folder, base + "s.jpg").empty()) return false;
  const bool endsInS = !base.empty() && (base.back() == 's' || base.back() == 'S');
  return !endsInS || FindMediaFile(folder, base.substr(0, base.size() - 1) + ".JPG").empty();
}
