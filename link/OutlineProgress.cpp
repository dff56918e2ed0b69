#include "link/OutlineProgress.h"

#include <QApplication>
#include <QPointer>

#include "core/ConnectRec.h"
#include "core/UserPrompt.h"
#include "ui/Waitfrm.h"

namespace {
// The progress window of the upload that runs, if any.
QPointer<TWaitForm> running;
}  // namespace

OutlineUploadResult UploadOutlineShowingProgress(LinePort& port, TWayPointClass& points, TRouteClass& lines) {
  // Over the modal window that runs the upload, so its Cancel can be used.
  auto* progress = WaitForm ? WaitForm : new TWaitForm(QApplication::activeModalWidget());
  QPointer<TWaitForm> shown(progress);
  progress->Setup(0, 100, "");
  progress->OfferCancel(true);
  running = progress;
  const OutlineUploadResult r = UploadOutline(
      port, GpsConnection, points, lines,
      [shown](const std::string& text, int32_t percent) {
        if (shown) shown->ShowStep(text, percent);
      },
      OutlineLimitOf(GpsConnection.Com.DeviceType), [shown] { return shown && shown->CancelRequested(); });
  running = nullptr;
  if (shown) delete shown.data();
  if (r.Failed) prompt::Error(UploadFailureText(r));
  else if (r.Cancelled) prompt::Info(UploadCancelText(r));
  else if (r.LeftOut > 0) prompt::Info(UploadLimitText(r.LeftOut));
  return r;
}

bool CancelOutlineUpload() {
  if (!running) return false;
  running->RequestCancel();
  return true;
}
