// The shared chart record and its one instance.
#pragma once

#include "NavState.h"

struct MapRec {
  NavStateRec NavState;
};

extern MapRec CurrentMap;
