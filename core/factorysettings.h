#pragma once

#include <QString>

#include <utility>
#include <vector>

// Settings rows of a factory "PARAM.db" (table sysparam), in save order, as
// (name, value text), made from the factory values of the settings table
// (core/settingsrows.h). Used by the factory data generator only: the monitor
// itself never creates its tables.
namespace FactorySettings {

std::vector<std::pair<QString, QString>> SettingsRows();

}  // namespace FactorySettings
