// Windows-1252 core text <-> QString for the windows, and file system paths
// (bytes as the file system holds them, UTF-8 on Linux) <-> QString.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

#include "core/Codepage.h"

inline QString ToQ(const std::string& text) { return QString::fromStdString(cp::Win1252ToUtf8(text)); }
inline std::string FromQ(const QString& text) { return cp::Utf8ToWin1252(text.toStdString()); }

// A message or label that may name a file: the path's UTF-8 bytes kept as
// the file system names them, the rest read as Windows-1252.
inline QString MessageToQ(const std::string& text) { return QString::fromStdString(cp::MixedToUtf8(text)); }

// Paths never go through Windows-1252: a name with characters outside it
// (or in it, as UTF-8) would no longer name its file.
inline QString PathToQ(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
inline std::string PathFromQ(const QString& path) { return QFile::encodeName(path).toStdString(); }
