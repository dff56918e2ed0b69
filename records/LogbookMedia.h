// The photographs and videos of the ship's log: the dated media folder, the
// lookup of a media file, the copy into the media folder, the small copy of
// a photograph and the upload with its wait.
#pragma once

#include <functional>
#include <string>

#include "core/DateTime.h"
#include "core/MediaUpload.h"

// WorkingDir + "yyyy/MM/" of the day.
std::string MediaFolder(TDateTime day);
// "yyyy/MM" of the day (the remote subfolder).
std::string RemoteMediaFolder(TDateTime day);

// path lies inside folder (compared at a separator).
bool IsInFolder(const std::string& path, const std::string& folder);
// A chosen file is copied into the media folder: it lies outside it, or its
// name is not one the stores can hold.
bool NeedsMediaCopy(const std::string& file, const std::string& folder);

// Copies source into folder (created when missing) as its holdable base
// name (up to the last dot) + ext. A file of that name there is never
// replaced, and a photograph's name never meets another's large file or
// small copy: the copy takes the first free name base + "-1", "-2", ...; an
// identical file of the name is reused. The path in the folder, or "" when
// the copy failed; made (when given) tells whether a new file was written.
std::string CopyIntoMediaFolder(const std::string& source, const std::string& folder, const std::string& ext,
                                bool* made = nullptr);

// The photograph's small copy (base + "s.jpg", found in any case), made with
// the longer side 1024 pixels when missing. "" when it cannot be made.
std::string EnsureSmallCopy(const std::string& photo);

// The upload of a media file: script, runner, the wait for its end (the wait
// helper runs the event loop; the runner's limit plus a minute, then its
// group is ended), the script removed when rmscript is "yes". A failure of
// the runner shows "sftp upload of " + file + " failed\r" + its last
// message line. True when uploaded (or when no upload is set up).
bool UploadMediaFile(const std::string& file, const std::string& remoteFolder);

// Marks a photograph or video operation (copy, wait, small copy, upload) as
// running for its scope.
class MediaOperation {
 public:
  MediaOperation();
  ~MediaOperation();
  MediaOperation(const MediaOperation&) = delete;
  MediaOperation& operator=(const MediaOperation&) = delete;
};

// True while a media operation or an upload runs (the windows refuse closing
// and the media buttons).
bool MediaOperationRunning();
