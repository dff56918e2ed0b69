/*
 * Defines the shared project record, which starts with empty texts and startup -1.
 */
#include "ProjectRec.h"

ProjectRec CurrentProject;
