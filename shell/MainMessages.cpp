/*
 * Turns a loading step number into the panel's caption through a fixed table, checking the range
 * before the index is used.
 */
#include "MainMessages.h"

#include <array>

namespace {
const std::array<const char*, 5> kLoadPanelTexts = {
    "open project ......", "open database .....", "open chart data ...", "load GRIB data ....", "starting line chart",
};
}

std::string LoadPanelText(int32_t lParam) {
  if (lParam < 0 || lParam >= static_cast<int32_t>(kLoadPanelTexts.size())) return {};
  return kLoadPanelTexts[static_cast<size_t>(lParam)];
}
