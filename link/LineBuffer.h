// The line buffer of a receiving window: received text is appended exactly
// as it came; a line is handed out once, when its line end (CR, LF or CR LF)
// has arrived. Empty lines are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LineBuffer {
 public:
  struct Line {
    int32_t index = 0;  // 0-based position in the buffer
    std::string text;   // without its line end
  };

  // A line without an end longer than this is cut into a line of its own.
  static constexpr size_t kMaxLineLength = 4096;

  void Append(const std::string& text);
  // A received cluster. A blank one (blanks and control characters only) is
  // dropped while the last line is complete; after a cut line it is kept, so
  // its line end finishes that line. True when taken.
  bool AppendCluster(const std::string& cluster);
  // A line of its own (a status note such as "COM1 port shut down"); shown,
  // never handed out.
  void AddNote(const std::string& line);
  // The complete lines not handed out yet, in order.
  std::vector<Line> TakeCompleteLines();
  // Complete lines kept, plus the incomplete last one when there is one.
  int32_t LineCount() const;
  // The kept lines for display (the incomplete last one included).
  std::vector<std::string> Lines() const;
  // The line at index (the incomplete one at LineCount() - 1); "" outside.
  std::string LineAt(int32_t index) const;
  const std::string& Pending() const { return partial_; }
  void Clear();
  // Drops the lines handed out and the notes before them; the lines not
  // handed out yet and the unfinished last line stay.
  void TrimHandled();

 private:
  void EndLine();
  std::vector<std::string> lines_;
  std::vector<bool> handOut_;  // per kept line: it is received text, not a note
  std::string partial_;
  size_t next_ = 0;  // first kept line not handed out
  bool lastWasCr_ = false;
};
