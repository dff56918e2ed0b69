// The main window's side of the main-window messages (codes and sending are
// in core/MainMessages.h).
#pragma once

#include <string>

#include "core/MainMessages.h"

// Caption of the loading panel for MsgShowLoadPanel's argument; empty for an
// argument outside 0..4.
std::string LoadPanelText(int32_t lParam);
