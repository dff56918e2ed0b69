// The batch (see plot_batch.h): its painter, the figures it holds back and
// the runs of lines it leaves out.
#include "plot/plot_batch.h"

#include <cstdlib>
#include <cstring>

#include "plot/plot_labels.h"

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

// ---------------------------------------------------------------------------

PlotBatch::PlotBatch(TWPPlot& plot) : plot_(plot) {
  if (plot_.Printer() || !plot_.box_ || plot_.batch_ || PlotPlainDrawing()) return;
  QImage& image = plot_.box_->Canvas();
  if (image.isNull()) return;
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&image)) return;
  plot_.batch_ = std::move(painter);
  plot_.batchState_ = std::make_unique<TWPPlot::BatchState>();
  if (plot_.spentBatch_ && plot_.spentBatch_->Sprites.size() < 768) {
    // The marker sprites of the batches before, while there is room for new.
    plot_.batchState_->Sprites = std::move(plot_.spentBatch_->Sprites);
    plot_.batchState_->SpriteIndex = std::move(plot_.spentBatch_->SpriteIndex);
  }
  plot_.spentBatch_.reset();
  plot_.lineRun_.Open = false;
  if (!plot_.stamps_) plot_.stamps_ = TWPPlot::KeptFigures().TextsFor(image);
  plot_.stamps_->NewBatch();
  began_ = true;
}

PlotBatch::~PlotBatch() {
  if (!began_) return;
  plot_.FlushFold();
  plot_.lineRun_.Open = false;
  plot_.batch_->end();
  plot_.batch_.reset();
  plot_.spentBatch_ = std::move(plot_.batchState_);
  if (plot_.box_) plot_.box_->update();
}
