#include "core/factorysettings.h"

#include <QStringList>

namespace FactorySettings {
namespace {
QString Zeros(int n) {
  QStringList l;
  for (int i = 0; i < n; ++i) l << QStringLiteral("0");
  return l.join(QLatin1Char(' '));
}
}  // namespace

std::vector<std::pair<QString, QString>> SettingsRows() {
  return {
      {QStringLiteral("trigInDelay"), Zeros(8)},
      {QStringLiteral("exposeTime"), Zeros(4)},
      {QStringLiteral("sharp"), Zeros(4)},
      {QStringLiteral("contrast"), Zeros(4)},
      {QStringLiteral("adjustPlus"), Zeros(4)},
      {QStringLiteral("numFailDetect"), Zeros(8)},
      {QStringLiteral("numAllDetect"), Zeros(8)},
      {QStringLiteral("isPswUsed"), Zeros(1)},
      {QStringLiteral("password"), QString()},
      {QStringLiteral("system1"), Zeros(10)},
      {QStringLiteral("system2"), Zeros(18)},
      {QStringLiteral("system3"), Zeros(11)},
      {QStringLiteral("system4"), Zeros(15)},
      {QStringLiteral("system5"), Zeros(12)},
      {QStringLiteral("system6"), Zeros(12)},
      {QStringLiteral("system7"), QStringLiteral("0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0")},
      {QStringLiteral("system8"), Zeros(20)},
      {QStringLiteral("system9"), Zeros(20)},
      {QStringLiteral("system10"), Zeros(20)},
      {QStringLiteral("CntNet"), QStringLiteral("0 1 3 0 0 6 1 10000")},
      {QStringLiteral("CntNet_UseName"), QString()},
      {QStringLiteral("CntNet_MsgTechName"), QString()},
      {QStringLiteral("CntNet_MsgTechNum"), QString()},
      {QStringLiteral("CntNet_ProName"), QString()},
      {QStringLiteral("CntNet_Operator"), QString()},
  };
}

}  // namespace FactorySettings
