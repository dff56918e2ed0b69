// The outline upload of the chart windows, with its progress window and its
// closing message.
#pragma once

#include "link/OutlineUpload.h"

// Uploads the points and lines under the cap of the connection's device type,
// showing the progress; a failed write gives UploadFailureText, points left
// out the upload limit notice.
OutlineUploadResult UploadOutlineShowingProgress(LinePort& port, TWayPointClass& points, TRouteClass& lines);
