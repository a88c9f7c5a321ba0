/*
 * Defines the string table's storage, whose elements start out empty.
 */
#include "core/lanstr.h"

QString gaLanStr[kLanStrSize];

void FillLanStr() {}
