/*
 * Fills gaName, the names shown for the IO points, from a text file or from the machine mode.
 * LoadIoNames tries the file first and falls back to ApplyModeIoNames, which takes fixed texts
 * from LanStr and names of chosen functions from the bilingual tables here. The language comes
 * from gLan at the time of the call, so a later change shows only after the names are built again.
 */
#include "core/ionames.h"

#include <QFile>
#include <QTextStream>

#include <glog/logging.h>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"

QString gaName[kIoNameCount];

const char* const gInName[kInFunctionCount][2] = {
    {"开模到位", "Mol op"}, {"安全门关", "clo door"}, {"安全门开", "op door"},
    {"顶针退", "Thim O"},   {"顶针进", "Thim I"},     {"开模阀", "Mol val"},
    {"机械手", "Manip"},    {"复位键", "Res but"},    {"滑块退", "Slid bac"},
    {"机手上行", "Mac up"}, {"中子A进", "Neu A I"},   {"中子A退", "Neu A O"},
    {"中子B进", "Neu B I"}, {"中子B退", "Neu B O"},   {"中子C进", "Neu C I"},
    {"中子C退", "Neu C O"},
};

const char* const gOutName[kOutFunctionCount][2] = {
    {"允许合模", "Al clam"}, {"允许顶针", "Al thim"}, {"中子A进", "Neu A I"},
    {"中子A退", "Neu A O"},  {"中子B进", "Neu B I"},  {"中子B退", "Neu B O"},
    {"中子C进", "Neu C I"},  {"中子C退", "Neu C O"},  {"允许绞牙", "Thr rot"},
    {"允许旋转", "Rot"},     {"允许左移", "L shift"}, {"允许右移", "R shift"},
    {"允许移模", "Mov mol"}, {"机手动作", "Mac mov"},
};

// Input 2 is left out because that point is not configurable: ApplyModeIoNames gives gaName[1] the
// fixed kSafety text.
const char* const gCustomInputName[kCustomIoCount][2] = {
    {"输入 1", "Input 1"}, {"输入 3", "Input 3"}, {"输入 4", "Input 4"}, {"输入 5", "Input 5"},
    {"输入 6", "Input 6"}, {"输入 7", "Input 7"}, {"输入 8", "Input 8"}, {"输入 9", "Input 9"},
};

// Output 3 is left out likewise: its entry, gaName[11], is fixed to kAlrm.
const char* const gCustomOutputName[kCustomIoCount][2] = {
    {"输出 1", "Output 1"}, {"输出 2", "Output 2"}, {"输出 4", "Output 4"}, {"输出 5", "Output 5"},
    {"输出 6", "Output 6"}, {"输出 7", "Output 7"}, {"输出 8", "Output 8"}, {"输出 9", "Output 9"},
};

namespace {

// Entries of the string table naming the points in modes 0..3.
enum : int {
  kOpen = 301,
  kSafety = 302,
  kBack = 303,
  kRsv = 304,
  kClmp = 305,
  kThim = 306,
  kAlrm = 307,
  kLeftMold = 376,
  kRightMold = 377,
  kTransferMold = 378,
  kShiftLeft = 379,
  kResetKey = 380,
  kStartKey = 381,
  kShiftRight = 382,
};

// Maps every value but 1 to column 0, so the language can't index outside a table row.
int Lan(int lan) { return lan == 1 ? 1 : 0; }

// Keeps a stored number from reading past a table: with count 16, 15 is returned as it is, while
// -1 or 16 is logged and becomes 0.
int CheckedFunction(int func, int count, const char* what) {
  if (func >= 0 && func < count) return func;
  LOG(INFO) << "settings: " << what << " function " << func << " outside 0.." << count - 1
            << ", function 0 used";
  return 0;
}

}  // namespace

QString InFunctionName(int func, int lan) {
  return QString::fromUtf8(gInName[CheckedFunction(func, kInFunctionCount, "input")][Lan(lan)]);
}

QString OutFunctionName(int func, int lan) {
  return QString::fromUtf8(gOutName[CheckedFunction(func, kOutFunctionCount, "output")][Lan(lan)]);
}

void ApplyModeIoNames(const WizardPara& p) {
  if (p.machineMode == MultiDetect) {
    gaName[0] = InFunctionName(p.inputFunc[0], gLan);
    gaName[1] = LanStr(kSafety);
    // Entry 1 is taken by kSafety, so inputs 1..7 move up one place, to gaName[2..8].
    for (int k = 1; k < 8; ++k) gaName[1 + k] = InFunctionName(p.inputFunc[k], gLan);
    gaName[9] = OutFunctionName(p.outputFunc[0], gLan);
    gaName[10] = OutFunctionName(p.outputFunc[1], gLan);
    gaName[11] = LanStr(kAlrm);
    // Outputs begin at entry 9 and entry 11 is fixed, hence the offset of 10: j = 2 goes to
    // gaName[12], j = 7 to gaName[17].
    for (int j = 2; j < 8; ++j) gaName[10 + j] = OutFunctionName(p.outputFunc[j], gLan);
    return;
  }
  static const int kStandard[8] = {kOpen, kSafety, kBack, kRsv, kClmp, kThim, kAlrm, kRsv};
  static const int kTwoColor[8] = {kOpen, kSafety,       kLeftMold, kRightMold,
                                   kClmp, kTransferMold, kAlrm,     kRsv};
  static const int kTurntable[8] = {kShiftLeft,    kResetKey, kStartKey, kShiftRight,
                                    kTransferMold, kThim,     kAlrm,     kRsv};
  // A mode other than TwoColor and Turntable ends up with the standard names.
  const int* entries = p.machineMode == TwoColor    ? kTwoColor
                       : p.machineMode == Turntable ? kTurntable
                                                    : kStandard;
  // Entries 8..17 are not cleared, so after a change from multi-detection they still hold that
  // mode's names.
  for (int i = 0; i < 8; ++i) gaName[i] = LanStr(entries[i]);
}

void LoadIoNames(const WizardPara& p) {
  QFile file(QStringLiteral("name.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ApplyModeIoNames(p);
    return;
  }
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  // The file wins in every machine mode. With three lines in it, gaName[3..7] become empty instead
  // of keeping older names.
  for (int i = 0; i < 8; ++i) gaName[i] = in.atEnd() ? QString() : in.readLine();
}
