#pragma once

// The support library: ROI shapes, image models, blob analysis, frame moves,
// pixel converters and the size globals.
#include "platform/supportlib/blobresult.h"
#include "platform/supportlib/findshape.h"
#include "platform/supportlib/graymatch.h"
#include "platform/supportlib/imagemove.h"
#include "platform/supportlib/pixelconvert.h"
#include "platform/supportlib/roishapes.h"
#include "platform/supportlib/supportglobals.h"
#include "platform/supportlib/surfmatch.h"
