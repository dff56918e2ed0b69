/*
 * Defines the one shared simulation start, with course and speed 0.
 */
#include "SimulateRec.h"

SimulateRec SimulationStart;
