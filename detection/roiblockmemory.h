#pragma once

#include <memory>

class CammerSingleton;

// ROI blocks whose memory is taken as it is written. A block holds 400
// polygons of 8096 points (about 26 MB), and constructing one writes every
// byte of it, although a camera uses a few ROIs at most. NewRoiBlock makes
// the block in zeroed pages instead and writes only the members whose
// initial value is not zero, so an empty block costs a page per polygon
// (about 1.6 MB); the pages of the ROIs in use come as they are filled. The
// block's bytes are those of CammerSingleton(camera).
// Thread: GUI thread.
struct RoiBlockDeleter {
  void operator()(CammerSingleton* block) const;
};
using RoiBlockPtr = std::unique_ptr<CammerSingleton, RoiBlockDeleter>;

// Null when the memory cannot be had.
RoiBlockPtr NewRoiBlock(int camera);

// Makes to a byte copy of from (the exchange of a view's live and edit
// blocks), writing only the pages whose bytes differ: the pages of the ROI
// slots that neither block uses are compared and left untaken, where a
// plain assignment would take all 26 MB of the destination.
void CopyRoiBlock(CammerSingleton& to, const CammerSingleton& from);
