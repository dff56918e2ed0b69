#include "link/OutlineProgress.h"

#include <QPointer>

#include "core/ConnectRec.h"
#include "core/UserPrompt.h"
#include "ui/Waitfrm.h"

OutlineUploadResult UploadOutlineShowingProgress(LinePort& port, TWayPointClass& points, TRouteClass& lines) {
  auto* progress = WaitForm ? WaitForm : new TWaitForm(nullptr);
  QPointer<TWaitForm> shown(progress);
  progress->Setup(0, 100, "");
  const OutlineUploadResult r = UploadOutline(
      port, GpsConnection, points, lines,
      [shown](const std::string& text, int32_t percent) {
        if (shown) shown->ShowStep(text, percent);
      },
      OutlineLimitOf(GpsConnection.Com.DeviceType));
  if (shown) delete shown.data();
  if (r.Failed) prompt::Error(UploadFailureText(r));
  else if (r.LeftOut > 0) prompt::Info(UploadLimitText(r.LeftOut));
  return r;
}
