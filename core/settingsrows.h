#pragma once

#include <QString>

#include <vector>

class WizardPara;

// The settings rows of table sysparam ("PARAM.db") and where each of their
// values lives in the record. A numeric row's value is its integers in
// position order, decimal, separated by one blank ("5 0 -1"); a text row's
// value is the text itself (UTF-8).
// Thread: GUI thread.

struct SettingsRow {
  QString name;
  std::vector<int*> positions;  // numeric row: one value per position, in order
  char* text = nullptr;         // text row: the record's field, kParaTextLen bytes
  bool isText() const { return text != nullptr; }
};

enum class RowUse { Save, Load };

// Every settings row over p, in the order of the save or of the load. The
// two differ in order and in one position: numFailDetect position 1 is
// written from machineModeNew and read into machineMode. System2 position 13
// is the global gLan; every spare position is p.spare.
std::vector<SettingsRow> SettingsRowsOf(WizardPara& p, RowUse use);

// The value text of a numeric row.
QString FormatRowValues(const std::vector<int*>& positions);

// Reads text as blank-separated integers into the positions in order. A
// position past the last number gets 0; a token that is not a 32-bit
// integer gives 0 at its position.
struct RowParse {
  int numbers = 0;  // tokens found
  int invalid = 0;  // tokens that were not integers
};
RowParse ParseRowValues(const QString& text, const std::vector<int*>& positions);
