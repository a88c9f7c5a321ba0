/*
 * Flattens the settings table into name and value pairs, keeping the table's order; text rows pass
 * their factory text through unchanged.
 */
#include "core/factorysettings.h"

#include "core/settingsrows.h"

namespace FactorySettings {

std::vector<std::pair<QString, QString>> SettingsRows() {
  std::vector<std::pair<QString, QString>> rows;
  for (const SettingsRowDecl& row : SettingsTable()) {
    QString value;
    if (row.isText()) {
      value = QString::fromUtf8(row.factoryText);
    } else {
      std::vector<int> values;
      // Settings with factory values {1} and {2, 3} give one row of 1, 2, 3.
      for (const SettingDecl& s : row.settings)
        values.insert(values.end(), s.factory.begin(), s.factory.end());
      value = FormatRowValues(values);
    }
    rows.emplace_back(QString::fromLatin1(row.name), value);
  }
  return rows;
}

}  // namespace FactorySettings
