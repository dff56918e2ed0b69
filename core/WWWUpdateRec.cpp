#include "WWWUpdateRec.h"

const std::string UpdateSite1 = ZORVANT_UPDATE_SITE1;
const std::string UpdateSite2 = ZORVANT_UPDATE_SITE2;
const std::string RetiredUpdateMarker = ZORVANT_RETIRED_UPDATE_MARKER;

WWWUpdateRec UpdateSettings;
