#pragma once

#include <QString>

class WizardPara;

// Names of the IO points on the IO status bar and the bilingual tables they
// come from. Built by the settings load, rebuilt by the settings dialog.
// Thread: GUI thread.

constexpr int kIoNameCount = 18;  // 9 inputs then 9 outputs (multi-detection)
constexpr int kInFunctionCount = 16;
constexpr int kOutFunctionCount = 14;
constexpr int kCustomIoCount = 8;

// IO status bar names. In the multi-detection mode entries 0..8 name inputs
// 0..8 and 9..17 outputs 0..8; in the other modes 0..3 name inputs 0..3 and
// 4..7 outputs 0..3. Entries nobody set keep their value (empty at start-up).
extern QString gaName[kIoNameCount];

// Function names of custom inputs and outputs, [function][language]
// (0 Chinese, 1 English), UTF-8. Index them through InFunctionName and
// OutFunctionName, which range-check the stored function number.
extern const char* const gInName[kInFunctionCount][2];
extern const char* const gOutName[kOutFunctionCount][2];
// Labels of custom inputs 0..7 (board inputs 1, 3..9) and custom outputs 0..7
// (board outputs 1, 2, 4..9), [index][language].
extern const char* const gCustomInputName[kCustomIoCount][2];
extern const char* const gCustomOutputName[kCustomIoCount][2];

// Name of input (output) function func in language lan; a number outside the
// table (only a damaged database holds one) names function 0.
QString InFunctionName(int func, int lan);
QString OutFunctionName(int func, int lan);

// Sets gaName for the machine mode of p in language gLan: the fixed names of
// the mode, or in the multi-detection mode the names of the chosen functions.
void ApplyModeIoNames(const WizardPara& p);

// The load's naming: when "name.txt" in the working directory opens, its
// first eight lines (UTF-8) become gaName[0..7], a line past the end of the
// file empty, and nothing else is set; otherwise ApplyModeIoNames(p).
void LoadIoNames(const WizardPara& p);
