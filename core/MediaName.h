// The names of a logbook photograph or video in its media folder: the large
// file "<base>.JPG", its small copy "<base>s.jpg" (both found in any case),
// the base kept in the day or note record, and the name a copy into the
// media folder gets. The copy, the small copy, the windows, the records and
// the upload script all name a photograph through these.
#pragma once

#include <string>

// The file of that name in folder: the exact name first, else the first in
// name order whose name differs only in case; "" when there is none.
std::string FindMediaFile(const std::string& folder, const std::string& name);

// The extension is ".JPG" / ".MP4" (any case).
bool IsPhotoFile(const std::string& path);
bool IsVideoFile(const std::string& path);

// The name without folder and without the extension after its last dot.
std::string CutAtLastDot(const std::string& path);

// The base a record keeps for a media path (without folder): a small copy
// ("...s.JPG", any case) whose large file exists beside it gives the large
// file's base; otherwise a photograph or video is cut at its last dot; any
// other name is kept whole.
std::string MediaBaseName(const std::string& path);

// For a chosen small copy whose large file exists beside it, that large
// file; else "".
std::string LargeFileOf(const std::string& file);

// The name of a photograph's small copy: its base + "s.jpg".
std::string SmallCopyName(const std::string& photo);
// The photograph's small copy when it exists (found in any case); "" for a
// video or when there is none.
std::string SmallCopyOf(const std::string& photo);

// The files of a stored base in folder: the small copy of a picture and the
// video ("" when missing).
std::string StoredSmallCopy(const std::string& folder, const std::string& picture);
std::string StoredVideo(const std::string& folder, const std::string& video);

// A base every store can hold as it is and that names a file inside the
// media folder: '"' becomes "'" (the ship's log file's own rule), a control
// byte, ':', '/' or '\' becomes '_', and a dot after a dot becomes '_'. Every
// door that brings a base in (a chosen file, the server, an XML import)
// takes it through this.
std::string HoldableMediaBase(const std::string& base);

// No file of the media folder would be taken for base + ext or for its
// small copy: for a photograph neither base.JPG nor bases.jpg exists, and
// base.JPG would not be the small copy of another photograph.
bool MediaBaseFree(const std::string& folder, const std::string& base, const std::string& ext);
