/*
 * Splits received text into lines and keeps them in one list with the status notes. Append gathers
 * characters in partial_ until EndLine moves them to lines_, and TakeCompleteLines walks next_
 * forward over that list. lines_ and handOut_ grow and shrink together, so one index serves both.
 */
#include "LineBuffer.h"

#include "core/Unitlib.h"

void LineBuffer::EndLine() {
  if (!partial_.empty()) {
    lines_.push_back(std::move(partial_));
    handOut_.push_back(true);
  }
  partial_.clear();
}

void LineBuffer::Append(const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      if (!lastWasCr_) EndLine();
      lastWasCr_ = false;
    } else if (c == '\r') {
      EndLine();
      lastWasCr_ = true;
    } else {
      lastWasCr_ = false;
      partial_ += c;
      // 5000 characters without a line end give a line of 4096 and leave 904 pending.
      if (partial_.size() >= kMaxLineLength) EndLine();
    }
  }
}

bool LineBuffer::AppendCluster(const std::string& cluster) {
  if (partial_.empty() && IsBlank(cluster)) return false;
  Append(cluster);
  return true;
}

void LineBuffer::AddNote(const std::string& line) {
  // Pending text becomes a complete line ahead of the note and is still handed out.
  EndLine();
  lines_.push_back(line);
  handOut_.push_back(false);
}

std::vector<LineBuffer::Line> LineBuffer::TakeCompleteLines() {
  std::vector<Line> out;
  for (; next_ < lines_.size(); ++next_)
    if (handOut_[next_]) out.push_back({static_cast<int32_t>(next_), lines_[next_]});
  return out;
}

int32_t LineBuffer::LineCount() const { return static_cast<int32_t>(lines_.size() + (partial_.empty() ? 0 : 1)); }

std::vector<std::string> LineBuffer::Lines() const {
  std::vector<std::string> out = lines_;
  if (!partial_.empty()) out.push_back(partial_);
  return out;
}

std::string LineBuffer::LineAt(int32_t index) const {
  if (index < 0) return {};
  if (static_cast<size_t>(index) < lines_.size()) return lines_[static_cast<size_t>(index)];
  if (static_cast<size_t>(index) == lines_.size()) return partial_;
  return {};
}

void LineBuffer::Clear() {
  lines_.clear();
  handOut_.clear();
  partial_.clear();
  next_ = 0;
  lastWasCr_ = false;
}

// Indexes handed out earlier shift down by next_: with 3 of 5 lines passed, old index 3 becomes 0.
void LineBuffer::TrimHandled() {
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(next_));
  handOut_.erase(handOut_.begin(), handOut_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
}
