// The one way the program talks to the user in a modal way: message boxes,
// questions, input queries, file, picture and colour choices, and modal runs
// of windows. The windows install a Qt implementation; tests install a
// scripted one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace prompt {

enum class Kind { Information, Warning, Error, Confirmation };

// Buttons, combinable.
enum Buttons : unsigned {
  Ok = 1u << 0,
  Cancel = 1u << 1,
  Yes = 1u << 2,
  No = 1u << 3,
  // Not a button: Yes or OK deletes, discards or replaces data, so Enter
  // gives the answer that keeps (No, else Cancel).
  Destructive = 1u << 8,
};

// The button that closed a message box.
enum class Answer { Ok, Cancel, Yes, No };

struct FileChoice {
  std::string caption;
  std::string folder;      // initial folder
  std::string fileName;    // initial name in, chosen path out
  std::string filter;      // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
  int filterIndex = 1;     // 1-based, in and out
  std::string defaultExt;  // without the dot
  // Save dialogs: the dialog itself asks before a chosen file is replaced;
  // false for a caller that asks its own question.
  bool confirmOverwrite = true;
};

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // Texts are Windows-1252 bytes; "\r" in a text is a line break.
  virtual Answer Message(Kind kind, const std::string& caption, const std::string& text, unsigned buttons) = 0;
  // True when the user confirmed; value is changed in place.
  virtual bool InputQuery(const std::string& caption, const std::string& label, std::string& value) = 0;
  virtual bool OpenFile(FileChoice& choice) = 0;
  virtual bool SaveFile(FileChoice& choice) = 0;
  virtual bool ChoosePicture(FileChoice& choice) = 0;
  // Colour as red + 256 * green + 65536 * blue.
  virtual bool ChooseColour(int32_t& colour) = 0;
  virtual bool ChooseFolder(const std::string& caption, std::string& folder) = 0;
  // Runs a window modally. window is the toolkit's dialog object (a QDialog*
  // in the program), name its object name. Returns the dialog's result code.
  virtual int RunModal(void* window, const std::string& name) = 0;
};

// The answer Enter gives in a box with these buttons: the answer that keeps
// for a destructive question, else the first of Ok, Yes, No, Cancel.
Answer EnterAnswer(unsigned buttons);

// The installed prompt. Without one, every call answers as if the user
// cancelled (message boxes answer as Enter would: EnterAnswer).
UserPrompt* Current();
// Installs p (not owned) and returns the previous one.
UserPrompt* Install(UserPrompt* p);

// Keeps a prompt installed for a scope.
class ScopedPrompt {
 public:
  explicit ScopedPrompt(UserPrompt* p) : previous_(Install(p)) {}
  ~ScopedPrompt() { Install(previous_); }
  ScopedPrompt(const ScopedPrompt&) = delete;
  ScopedPrompt& operator=(const ScopedPrompt&) = delete;

 private:
  UserPrompt* previous_;
};

// Shorthands.
void ShowMessage(const std::string& text);
void Info(const std::string& text, const std::string& caption = "Information");
void Warning(const std::string& text, const std::string& caption = "Warning");
void Error(const std::string& text, const std::string& caption = "Error");
// Yes/No question; true for Yes.
bool AskYesNo(const std::string& text, const std::string& caption = "Confirm");
// Yes/No question whose Yes deletes, discards or replaces: Enter gives No.
bool AskYesNoDestructive(const std::string& text, const std::string& caption = "Confirm");
// OK/Cancel question; true for OK.
bool AskOkCancel(const std::string& text, const std::string& caption = "Confirm");
// OK/Cancel question whose OK deletes or discards: Enter gives Cancel.
bool AskOkCancelDestructive(const std::string& text, const std::string& caption = "Confirm");
Answer Ask(Kind kind, const std::string& text, unsigned buttons, const std::string& caption = "Confirm");
bool Input(const std::string& caption, const std::string& label, std::string& value);
int RunModal(void* window, const std::string& name);

}  // namespace prompt
