// The batch (see plot_batch.h): its painter, the figures it holds back and
// the runs of lines it leaves out.
#include "plot/plot_batch.h"

#include <cstdlib>
#include <cstring>


using namespace plotrooms;

bool PlotPlainDrawing() {
  const char* plain = std::getenv("ZORVANT_PLAIN_DRAWING");
  return plain && std::strcmp(plain, "1") == 0;
}

bool TWPPlot::CanFold() const { return !Printer() && batch_ && batch_->isActive() && batchState_ && box_; }

void TWPPlot::FlushFold() {
  if (!batchState_ || !batchState_->Pending) return;
  lineRun_.Open = false;
  BatchState& b = *batchState_;
  b.Pending = false;
  if (!batch_ || !batch_->isActive()) return;
  QPainter& p = *batch_;
  auto marker = [&] { b.DrawMarker(p, b.Marker, b.MarkerPen, b.MarkerBrush); };
  if (b.Pairs > 0) DrawFoldedText(p, b.Pairs - 1);
  marker();
  if (b.Pairs > 0) {
    DrawFoldedText(p, 1);
    if (b.Trailing) marker();
  }
}

void TWPPlot::LineRun::Start() {
  Count = 0;
  if (++Run == 0) {
    // The marks wrapped: every slot emptied once.
    for (Slot& s : Slots) s.Run = 0;
    Run = 1;
  }
}

bool TWPPlot::LineRun::Add(uint64_t line) {
  constexpr size_t kSlots = size_t{1} << 16;
  if (Slots.empty()) Slots.resize(kSlots);
  // Half full: a new run, as if another figure came between.
  if (Count >= kSlots / 2) Start();
  uint64_t h = line * 0x9E3779B97F4A7C15ull;
  for (size_t i = static_cast<size_t>(h >> 48);; i = (i + 1) & (kSlots - 1)) {
    Slot& s = Slots[i];
    if (s.Run != Run) {
      s = {line, Run};
      ++Count;
      return true;
    }
    if (s.Line == line) return false;
  }
}
