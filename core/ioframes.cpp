/*
 * Builds command frames and takes report frames out of a byte stream; an incomplete tail stays at
 * the front of the buffer, where the caller appends the next bytes.
 */
#include "core/ioframes.h"

#include <cstring>

unsigned char calcLRC(const unsigned char* data, unsigned short length) {
  unsigned char sum = 0;
  for (unsigned short i = 0; i < length; ++i) sum = static_cast<unsigned char>(sum + data[i]);
  return sum;
}

void BuildIoCommandFrame(int command, int value, unsigned char frame[kIoCommandFrameLen]) {
  frame[0] = kIoFrameStart;
  frame[1] = static_cast<unsigned char>(command);
  frame[2] = static_cast<unsigned char>(value & 0xFF);
  frame[3] = static_cast<unsigned char>((value >> 8) & 0xFF);
  frame[4] = calcLRC(frame, 4);
  frame[5] = kIoFrameEnd;
}

bool ParseIoReportFrame(const unsigned char* p, IoReport* report) {
  if (p[0] != kIoFrameStart || p[7] != kIoFrameEnd || p[6] != calcLRC(p, 6)) return false;
  // The mask keeps bits 8 and 9 only: p[2] = 0x05 with p[3] = 0x02 gives 0x205.
  report->inputs = p[2] | ((p[3] & 0x03) << 8);
  report->outputs = p[4] | ((p[5] & 0x03) << 8);
  return true;
}

IoScanResult ScanIoReports(unsigned char* buf, int len) {
  IoScanResult r;
  int pos = 0;
  while (len - pos > kIoReportFrameLen - 1) {
    IoReport report;
    if (ParseIoReportFrame(buf + pos, &report)) {
      // frames counts on past the array, so a reader of echoes must bound its index by both.
      if (r.frames < kIoMaxReportsPerScan) r.echoes[r.frames] = report.outputs;
      ++r.frames;
      r.lastInputs = report.inputs;
      pos += kIoReportFrameLen;
    } else {
      ++r.droppedBytes;
      ++pos;
    }
  }
  r.remaining = len - pos;
  // Source and target can overlap (pos 1, 7 bytes left), which memcpy does not allow.
  if (pos > 0 && r.remaining > 0) std::memmove(buf, buf + pos, static_cast<size_t>(r.remaining));
  return r;
}
