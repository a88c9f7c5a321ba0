/*
 * Defines the single shared list that the header declares extern.
 */
#include "core/paramroi.h"

QList<param_roi> g_listParamROI;
