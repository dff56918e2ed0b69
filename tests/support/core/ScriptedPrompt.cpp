/*
 * Stands in for the user's prompts during a test and plays back answers prepared beforehand. The
 * chained calls append items to one queue; each prompt method first stores a record of what was
 * asked, then gets its answer through Take, which looks at the front item alone, so answers have
 * to be queued in the order the prompts will come. Message boxes have two ways round the queue,
 * WhileOpen and allowAny_. A prompt without a fitting answer fails the test but still returns a
 * declining result where it can, so the code under test runs on.
 */
#include "ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace {
const char* TypeName(PromptRecord::Type t) {
  switch (t) {
    case PromptRecord::Type::Message: return "message";
    case PromptRecord::Type::Input: return "input query";
    case PromptRecord::Type::OpenFile: return "open file";
    case PromptRecord::Type::SaveFile: return "save file";
    case PromptRecord::Type::Picture: return "picture";
    case PromptRecord::Type::Colour: return "colour";
    case PromptRecord::Type::Folder: return "folder";
    case PromptRecord::Type::Modal: return "modal window";
  }
  // Reached only by a value outside the enum; without a default case the compiler can warn when a
  // new Type has no name here.
  return "?";
}
}  // namespace

// Install hands back the prompt that was active, so scripted prompts can nest as long as they end
// in the reverse order.
ScriptedPrompt::ScriptedPrompt() { previous_ = prompt::Install(this); }

ScriptedPrompt::~ScriptedPrompt() {
  prompt::Install(previous_);
  // Leftover answers mean an expected prompt never came. The check is not fatal, so it can stand
  // in a destructor.
  EXPECT_TRUE(queue_.empty()) << queue_.size() << " scripted answer(s) not used";
}

ScriptedPrompt& ScriptedPrompt::Answer(prompt::Answer a) {
  Item i(PromptRecord::Type::Message);
  i.answer = a;
  queue_.push_back(i);
  return *this;
}

ScriptedPrompt& ScriptedPrompt::Expect(prompt::Answer a, const std::string& textContains) {
  Item i(PromptRecord::Type::Message);
  i.answer = a;
  i.expectText = textContains;
  queue_.push_back(i);
  return *this;
}

ScriptedPrompt& ScriptedPrompt::Enter(const std::string& textContains) {
  Item i(PromptRecord::Type::Message);
  i.enter = true;
  i.expectText = textContains;
  queue_.push_back(i);
  return *this;
}

ScriptedPrompt& ScriptedPrompt::InputAnswer(bool ok, const std::string& value) {
  Item i(PromptRecord::Type::Input);
  i.ok = ok;
  i.value = value;
  queue_.push_back(i);
  return *this;
}

ScriptedPrompt& ScriptedPrompt::FileAnswer(bool ok, const std::string& path, int filterIndex) {
  // OpenFile is the one tag for open, save and picture answers alike; Take accepts it for all
  // three.
  Item i(PromptRecord::Type::OpenFile);  // any file choice
  i.ok = ok;
  i.value = path;
  i.filterIndex = filterIndex;
  queue_.push_back(i);
  return *this;
}

ScriptedPrompt& ScriptedPrompt::ColourAnswer(bool ok, int32_t colour) {
  Item i(PromptRecord::Type::Colour);
  i.ok = ok;
  i.colour = colour;
  queue_.push_back(i);
  return *this;
}

ScriptedPrompt& ScriptedPrompt::FolderAnswer(bool ok, const std::string& folder) {
  Item i(PromptRecord::Type::Folder);
  i.ok = ok;
  i.value = folder;
  queue_.push_back(i);
  return *this;
}

ScriptedPrompt& ScriptedPrompt::ModalAnswer(std::function<int(void*)> fn) {
  Item i(PromptRecord::Type::Modal);
  i.modal = std::move(fn);
  queue_.push_back(i);
  return *this;
}

std::vector<std::string> ScriptedPrompt::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& r : records_) {
    if (r.type == PromptRecord::Type::Message) out.push_back(r.text);
  }
  return out;
}

// Moves the front item to out when its type fits. Otherwise it fails the test, leaves out as it
// was and keeps the item queued: with a colour answer in front, a save dialog fails, and the
// colour answer still serves a later colour prompt or is reported as unused by the destructor.
bool ScriptedPrompt::Take(PromptRecord::Type type, const std::string& what, Item& out) {
  auto matches = [type](PromptRecord::Type t) {
    if (t == type) return true;
    bool isFile = type == PromptRecord::Type::OpenFile || type == PromptRecord::Type::SaveFile ||
                  type == PromptRecord::Type::Picture;
    return isFile && t == PromptRecord::Type::OpenFile;
  };
  if (queue_.empty() || !matches(queue_.front().type)) {
    ADD_FAILURE() << "unexpected " << TypeName(type) << ": \"" << what << "\""
                  << (queue_.empty() ? " (no answer queued)" : " (another prompt was expected)");
    return false;
  }
  out = queue_.front();
  queue_.pop_front();
  return true;
}

// Tries three sources in turn: WhileOpen, which leaves the queue alone; the automatic answer; then
// the queue.
prompt::Answer ScriptedPrompt::Message(prompt::Kind kind, const std::string& caption, const std::string& text,
                                       unsigned buttons) {
  records_.push_back({PromptRecord::Type::Message, kind, caption, text, buttons});
  if (WhileOpen) return WhileOpen(records_.back());
  // A message answer at the front still wins over the automatic one, so a test can allow noise and
  // yet script a particular box. An answer for another prompt type at the front stays there for
  // its own prompt.
  if (allowAny_ && (queue_.empty() || queue_.front().type != PromptRecord::Type::Message)) {
    return (buttons & prompt::Yes) ? prompt::Answer::Yes : prompt::Answer::Ok;
  }
  Item i(PromptRecord::Type::Message);
  if (!Take(PromptRecord::Type::Message, text, i)) {
    // Picks the most declining button on offer: Yes, No and Cancel give Cancel, Yes and No give
    // No, and a box with neither Cancel nor No gives Ok.
    return (buttons & prompt::Cancel) ? prompt::Answer::Cancel
           : (buttons & prompt::No)   ? prompt::Answer::No
                                      : prompt::Answer::Ok;
  }
  // An empty expectText means any text will do. A mismatch fails the test, but the queued answer
  // is still returned.
  if (!i.expectText.empty()) {
    EXPECT_NE(text.find(i.expectText), std::string::npos)
        << "message \"" << text << "\" does not contain \"" << i.expectText << "\"";
  }
  // Enter depends on the buttons of this very box, so it is worked out here and not when the
  // answer was queued.
  return i.enter ? prompt::EnterAnswer(buttons) : i.answer;
}

bool ScriptedPrompt::InputQuery(const std::string& caption, const std::string& label, std::string& value) {
  records_.push_back({PromptRecord::Type::Input, prompt::Kind::Information, caption, label, 0});
  Item i(PromptRecord::Type::Input);
  if (!Take(PromptRecord::Type::Input, label, i)) return false;
  // On a cancelled query the caller's value stays untouched.
  if (i.ok) value = i.value;
  return i.ok;
}

static bool FileFrom(ScriptedPrompt& self, bool ok, const std::string& value, int index, prompt::FileChoice& choice) {
  (void)self;
  if (!ok) return false;
  choice.fileName = value;
  choice.filterIndex = index;
  return true;
}

bool ScriptedPrompt::OpenFile(prompt::FileChoice& choice) {
  records_.push_back({PromptRecord::Type::OpenFile, prompt::Kind::Information, choice.caption, choice.filter, 0});
  Item i(PromptRecord::Type::OpenFile);
  if (!Take(PromptRecord::Type::OpenFile, choice.caption, i)) return false;
  return FileFrom(*this, i.ok, i.value, i.filterIndex, choice);
}

bool ScriptedPrompt::SaveFile(prompt::FileChoice& choice) {
  // confirmOverwrite is only recorded; no existing file is looked for and no second question is
  // asked.
  records_.push_back({PromptRecord::Type::SaveFile, prompt::Kind::Information, choice.caption, choice.filter, 0,
                      choice.confirmOverwrite});
  // The type given here is just a starting value, which Take overwrites with the queued item.
  Item i(PromptRecord::Type::OpenFile);
  if (!Take(PromptRecord::Type::SaveFile, choice.caption, i)) return false;
  return FileFrom(*this, i.ok, i.value, i.filterIndex, choice);
}

bool ScriptedPrompt::ChoosePicture(prompt::FileChoice& choice) {
  records_.push_back({PromptRecord::Type::Picture, prompt::Kind::Information, choice.caption, choice.filter, 0});
  Item i(PromptRecord::Type::OpenFile);
  if (!Take(PromptRecord::Type::Picture, choice.caption, i)) return false;
  return FileFrom(*this, i.ok, i.value, i.filterIndex, choice);
}

bool ScriptedPrompt::ChooseColour(int32_t& colour) {
  records_.push_back({PromptRecord::Type::Colour, prompt::Kind::Information, "", "", 0});
  Item i(PromptRecord::Type::Colour);
  if (!Take(PromptRecord::Type::Colour, "colour", i)) return false;
  if (i.ok) colour = i.colour;
  return i.ok;
}

bool ScriptedPrompt::ChooseFolder(const std::string& caption, std::string& folder) {
  // The record's text is the folder the caller proposed, so it has to be stored before the answer
  // replaces it.
  records_.push_back({PromptRecord::Type::Folder, prompt::Kind::Information, caption, folder, 0});
  Item i(PromptRecord::Type::Folder);
  if (!Take(PromptRecord::Type::Folder, caption, i)) return false;
  if (i.ok) folder = i.value;
  return i.ok;
}

int ScriptedPrompt::RunModal(void* window, const std::string& name) {
  records_.push_back({PromptRecord::Type::Modal, prompt::Kind::Information, "", name, 0});
  Item i(PromptRecord::Type::Modal);
  // 0 is QDialog's Rejected code, so an unexpected dialog, or an answer without a function, counts
  // as dismissed.
  if (!Take(PromptRecord::Type::Modal, name, i)) return 0;
  return i.modal ? i.modal(window) : 0;
}
