#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class WizardPara;

// The settings rows of table sysparam ("PARAM.db") and where each of their
// values lives in the record. A numeric row's value is its integers in
// position order, decimal, separated by one blank ("5 0 -1"); a text row's
// value is the text itself (UTF-8).
//
// Every setting is declared once, in the settings table (SettingsTable): its
// row and position, its field, its factory value and the range rule the load
// applies to it. The row layouts of the save and the load (SettingsRowsOf),
// the range rules (core/settingsranges.h) and the factory rows
// (core/factorysettings.h) are all made from that table.
// Thread: GUI thread.

// Range rule of the load: a value is kept when low <= value <= high and
// replaced by fallback otherwise. An unsigned rule compares the value as
// unsigned 32-bit, so a negative value fails every range that starts at 0
// or at 1. The fallbacks are fixed; several differ from the factory value.
struct SettingRange {
  bool ruled = false;  // false: the setting has no range rule
  qint64 low = 0;
  qint64 high = 0;
  bool asUnsigned = true;
  int fallback = 0;

  bool Keeps(int value) const {
    const qint64 v = asUnsigned ? static_cast<qint64>(static_cast<quint32>(value)) : value;
    return v >= low && v <= high;
  }
};

// Where a setting lives: a field of the record, or the language global gLan.
struct SettingField {
  const char* name;                               // the field's name
  int* (*at)(WizardPara& p, int element);         // numeric: the element (ignored by a plain field)
  int* (*savedFrom)(WizardPara& p, int element);  // written from here by the save; null: at
  char* (*text)(WizardPara& p);                   // text field of kParaTextLen bytes; null: numeric
  int extent;                                     // elements of an array field; 0 a plain field
};

// One setting of a row: a plain field, or consecutive elements of an array
// field, at consecutive positions. Every spare position is the field spare.
struct SettingDecl {
  int position;  // 1-based position of its first value in the row
  SettingField field;
  int first;                 // first array element stored here; 0 for a plain field
  std::vector<int> factory;  // factory value of each position, in order; their number is the count
  SettingRange range;        // the load's range rule, applied to every position
  // In a row the load restores: the value of each position it inserts when
  // the row is missing (empty: all 0).
  std::vector<int> restored;
  // A secret setting: the load's messages never show its value.
  bool secret = false;

  int count() const { return static_cast<int>(factory.size()); }
};

struct SettingsRowDecl {
  const char* name;
  int loadRank;                       // place of the row in the load's order, from 1
  bool restoredWhenMissing;           // the load inserts the row when it is missing
  std::vector<SettingDecl> settings;  // numeric row: its settings in position order
  SettingField text;                  // text row: the field (text.text set)
  const char* factoryText;            // text row: factory text (also what a restored
                                      // text row is inserted with)
  bool isText() const { return text.text != nullptr; }
};

// The settings table, in the order of the save.
const std::vector<SettingsRowDecl>& SettingsTable();

struct SettingsRow {
  QString name;
  std::vector<int*> positions;  // numeric row: one value per position, in order
  char* text = nullptr;         // text row: the record's field, kParaTextLen bytes
  // A row the load restores: the values it inserts when the row is missing;
  // empty for every other row.
  std::vector<int> restored;
  // A text row the load restores: the text it inserts; null for every other row.
  const char* restoredText = nullptr;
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
QString FormatRowValues(const std::vector<int>& values);

// Reads text as blank-separated integers into the positions in order. A
// position past the last number gets 0; a token that is not a 32-bit
// integer gives 0 at its position.
struct RowParse {
  int numbers = 0;  // tokens found
  int invalid = 0;  // tokens that were not integers
};
RowParse ParseRowValues(const QString& text, const std::vector<int*>& positions);
