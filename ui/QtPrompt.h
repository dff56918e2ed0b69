// The Qt implementation of the prompt seam.
#pragma once

#include "core/UserPrompt.h"

#include <QStringList>

class QWidget;

// Each dialog blocks its caller until it is closed, while Qt events go on being handled. The
// reference parameters carry the starting value in and the user's answer out.
class QtPrompt final : public prompt::UserPrompt {
 public:
  prompt::Answer Message(prompt::Kind kind, const std::string& caption, const std::string& text,
                         unsigned buttons) override;
  bool InputQuery(const std::string& caption, const std::string& label, std::string& value) override;
  bool OpenFile(prompt::FileChoice& choice) override;
  bool SaveFile(prompt::FileChoice& choice) override;
  // An empty filter is filled with a picture filter, which stays in choice even after a cancel.
  bool ChoosePicture(prompt::FileChoice& choice) override;
  bool ChooseColour(int32_t& colour) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  int RunModal(void* window, const std::string& name) override;
};

// "Text (*.txt)|*.txt|All (*.*)|*.*" -> Qt filter list, extensions in any case.
QStringList QtFilterList(const std::string& filter);
