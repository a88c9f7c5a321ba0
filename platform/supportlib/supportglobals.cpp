/*
 * Holds the storage of the four shared sizes, each zero until it is set.
 */
#include "platform/supportlib/supportglobals.h"

int gImageW = 0;
int gImageH = 0;
int gShowW = 0;
int gShowH = 0;
