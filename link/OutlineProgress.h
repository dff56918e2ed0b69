// The outline upload of the chart windows, with its progress window and its
// closing message.
#pragma once

#include "link/OutlineUpload.h"

// Uploads the points and lines under the cap of the connection's device type,
// showing the progress with a Cancel button; a failed write gives
// UploadFailureText, a cancel UploadCancelText, points left out the upload
// limit notice.
OutlineUploadResult UploadOutlineShowingProgress(LinePort& port, TWayPointClass& points, TRouteClass& lines);
// Asks the running upload to stop after the point being sent, as its Cancel
// button does; false when none runs.
bool CancelOutlineUpload();
