/*
 * Gives the chart record declared in MapRec.h its single definition.
 */
#include "MapRec.h"

MapRec CurrentMap;
