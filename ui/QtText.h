// Windows-1252 core text <-> QString for the windows.
#pragma once

#include <QString>
#include <string>

#include "core/Codepage.h"

inline QString ToQ(const std::string& text) { return QString::fromStdString(cp::Win1252ToUtf8(text)); }
inline std::string FromQ(const QString& text) { return cp::Utf8ToWin1252(text.toStdString()); }
