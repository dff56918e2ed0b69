// Runs a dialog modally through the prompt seam.
#pragma once

#include <QDialog>

#include "core/UserPrompt.h"

inline int RunDialog(QDialog& dialog) { return prompt::RunModal(&dialog, dialog.objectName().toStdString()); }
