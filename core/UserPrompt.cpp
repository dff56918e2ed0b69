/*
 * Sends modal questions and messages to the one prompt object that g_prompt points to, so callers
 * need not know who answers. The shorthands build a button mask, go through Ask and compare the
 * answer with the agreeing button. With nothing installed, Ask falls back on EnterAnswer, while
 * Input and RunModal report a cancel.
 */
#include "UserPrompt.h"

namespace prompt {
namespace {
UserPrompt* g_prompt = nullptr;
}  // namespace

// The order of the tests is the rule. Yes | No gives Yes, but with Destructive added the first
// block is entered and gives No; Ok | Cancel | Destructive gives Cancel. A destructive box with
// neither No nor Cancel falls through to the ordinary order.
Answer EnterAnswer(unsigned buttons) {
  if (buttons & Destructive) {
    if (buttons & No) return Answer::No;
    if (buttons & Cancel) return Answer::Cancel;
  }
  if (buttons & Ok) return Answer::Ok;
  if (buttons & Yes) return Answer::Yes;
  if (buttons & No) return Answer::No;
  if (buttons & Cancel) return Answer::Cancel;
  return Answer::Ok;  // a box without buttons shows OK
}

UserPrompt* Current() { return g_prompt; }

UserPrompt* Install(UserPrompt* p) {
  UserPrompt* old = g_prompt;
  g_prompt = p;
  return old;
}

Answer Ask(Kind kind, const std::string& text, unsigned buttons, const std::string& caption) {
  if (!g_prompt) return EnterAnswer(buttons);
  return g_prompt->Message(kind, caption, text, buttons);
}

void ShowMessage(const std::string& text) { Ask(Kind::Information, text, Ok, "Zorvant"); }
void Info(const std::string& text, const std::string& caption) { Ask(Kind::Information, text, Ok, caption); }
void Warning(const std::string& text, const std::string& caption) { Ask(Kind::Warning, text, Ok, caption); }
void Error(const std::string& text, const std::string& caption) { Ask(Kind::Error, text, Ok, caption); }

bool AskYesNo(const std::string& text, const std::string& caption) {
  return Ask(Kind::Confirmation, text, Yes | No, caption) == Answer::Yes;
}

bool AskOkCancel(const std::string& text, const std::string& caption) {
  return Ask(Kind::Confirmation, text, Ok | Cancel, caption) == Answer::Ok;
}

bool AskYesNoDestructive(const std::string& text, const std::string& caption) {
  return Ask(Kind::Confirmation, text, Yes | No | Destructive, caption) == Answer::Yes;
}

bool AskOkCancelDestructive(const std::string& text, const std::string& caption) {
  return Ask(Kind::Confirmation, text, Ok | Cancel | Destructive, caption) == Answer::Ok;
}

bool Input(const std::string& caption, const std::string& label, std::string& value) {
  if (!g_prompt) return false;
  return g_prompt->InputQuery(caption, label, value);
}

// The 0 given without a prompt equals QDialog::Rejected, so callers take it as a cancelled window.
int RunModal(void* window, const std::string& name) {
  if (!g_prompt) return 0;
  return g_prompt->RunModal(window, name);
}

}  // namespace prompt
