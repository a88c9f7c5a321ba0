#pragma once

// Wire formats of the IO board's serial link, as pure functions over byte
// buffers: no port, no globals, no allocation. All bytes are unsigned; a
// "sum" is the 8-bit sum of the named bytes with carries dropped.
//
// Command frame, host to board, 6 bytes:
//   0x5F, command, value & 0xFF, (value >> 8) & 0xFF, sum of bytes 0..3, 0xF5
// Report frame, board to host, 8 bytes:
//   0x5F, (not examined), inputs bits 0..7, inputs bits 8..9 (low two bits),
//   outputs bits 0..7, outputs bits 8..9 (low two bits), sum of bytes 0..5, 0xF5
//
// Thread: any; the functions touch only the buffers they are given.

constexpr unsigned char kIoFrameStart = 0x5F;
constexpr unsigned char kIoFrameEnd = 0xF5;
constexpr int kIoCommandFrameLen = 6;
constexpr int kIoReportFrameLen = 8;
constexpr int kIoReceiveBufferLen = 1024;  // bytes the IO thread holds for reassembly
constexpr int kIoMaxReportsPerScan = kIoReceiveBufferLen / kIoReportFrameLen;

enum class IoCommand { SetOutputs = 1, Poll = 2 };

// 8-bit sum of the first length bytes; 0 for length 0.
unsigned char calcLRC(const unsigned char* data, unsigned short length);

// Fills frame with the command frame for command and value (the output word
// for SetOutputs, 0 for Poll).
void BuildIoCommandFrame(int command, int value, unsigned char frame[kIoCommandFrameLen]);

// The two words of a report frame.
struct IoReport {
  int inputs = 0;   // bits 0..9
  int outputs = 0;  // bits 0..9, the word the board drives
};

// True when the 8 bytes at p are a report frame (start byte, sum, end byte);
// then report holds its words.
bool ParseIoReportFrame(const unsigned char* p, IoReport* report);

// What one scan of the receive buffer found.
struct IoScanResult {
  int frames = 0;      // valid report frames consumed
  int lastInputs = 0;  // input word of the last of them (when frames > 0)
  // The output words they echo, in order (the first min(frames,
  // kIoMaxReportsPerScan) entries).
  int echoes[kIoMaxReportsPerScan] = {};
  int droppedBytes = 0;  // bytes skipped while resynchronising
  int remaining = 0;     // bytes left at the start of buf (0..7), kept for the next pass
};

// Scans buf[0..len) from the start while more than 7 bytes remain: a valid
// report frame is consumed whole, anything else drops one byte
// (resynchronisation one byte at a time). The unconsumed tail is moved to the
// start of buf. Whether an echo is the word the board should drive is the
// poll ledger's question (IoPollLedger), asked of each entry of echoes.
IoScanResult ScanIoReports(unsigned char* buf, int len);
