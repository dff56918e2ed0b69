// A prompt for tests: records every prompt and answers from a queue. A prompt
// that the queue does not expect fails the test.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/UserPrompt.h"

struct PromptRecord {
  enum class Type { Message, Input, OpenFile, SaveFile, Picture, Colour, Folder, Modal };
  Type type;
  prompt::Kind kind = prompt::Kind::Information;  // messages only
  std::string caption;
  std::string text;  // message text, input label, dialog name
  unsigned buttons = 0;
  bool confirmOverwrite = false;  // save dialogs: the dialog would ask before replacing
};

class ScriptedPrompt final : public prompt::UserPrompt {
 public:
  ScriptedPrompt();            // installs itself
  ~ScriptedPrompt() override;  // restores the previous prompt; fails on unused answers

  // Queue answers in the order the prompts will come.
  ScriptedPrompt& Answer(prompt::Answer a);  // next message box
  ScriptedPrompt& Expect(prompt::Answer a, const std::string& textContains);
  // Next message box, answered as the Enter key would (prompt::EnterAnswer).
  ScriptedPrompt& Enter(const std::string& textContains = "");
  ScriptedPrompt& InputAnswer(bool ok, const std::string& value);
  ScriptedPrompt& FileAnswer(bool ok, const std::string& path, int filterIndex = 1);
  ScriptedPrompt& ColourAnswer(bool ok, int32_t colour);
  ScriptedPrompt& FolderAnswer(bool ok, const std::string& folder);
  // Next modal run: fn gets the toolkit's window object (a QDialog*) and
  // returns the dialog's result code.
  ScriptedPrompt& ModalAnswer(std::function<int(void* window)> fn);
  // Every message box gets OK / Yes without a queued answer (for noisy paths).
  void AllowAnyMessage(bool allow) { allowAny_ = allow; }
  // When set, answers every message box; what it does runs while the box is
  // open (timer ticks, other prompts).
  std::function<prompt::Answer(const PromptRecord&)> WhileOpen;

  const std::vector<PromptRecord>& Records() const { return records_; }
  std::vector<std::string> MessageTexts() const;
  size_t Pending() const { return queue_.size(); }

  prompt::Answer Message(prompt::Kind kind, const std::string& caption, const std::string& text,
                         unsigned buttons) override;
  bool InputQuery(const std::string& caption, const std::string& label, std::string& value) override;
  bool OpenFile(prompt::FileChoice& choice) override;
  bool SaveFile(prompt::FileChoice& choice) override;
  bool ChoosePicture(prompt::FileChoice& choice) override;
  bool ChooseColour(int32_t& colour) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  int RunModal(void* window, const std::string& name) override;

 private:
  struct Item {
    explicit Item(PromptRecord::Type t) : type(t) {}
    PromptRecord::Type type;
    prompt::Answer answer = prompt::Answer::Ok;
    bool enter = false;
    std::string expectText;
    bool ok = true;
    std::string value;
    int filterIndex = 1;
    int32_t colour = 0;
    std::function<int(void*)> modal;
  };
  bool Take(PromptRecord::Type type, const std::string& what, Item& out);

  std::deque<Item> queue_;
  std::vector<PromptRecord> records_;
  prompt::UserPrompt* previous_ = nullptr;
  bool allowAny_ = false;
};
