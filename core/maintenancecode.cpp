/*
 * Builds the maintenance password from the settings and the clock. Password returns the code alone
 * when protection is off, and otherwise hands one reading of Now to DateBound, which appends
 * month, day and shifted hour. Both take the code through CodeOf, so a malformed stored code never
 * reaches the result.
 */
#include "core/maintenancecode.h"

#include <glog/logging.h>

#include "core/wizardpara.h"

namespace MaintenanceCode {
namespace {

Clock& InstalledClock() {
  static Clock clock;
  return clock;
}

QString TwoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// The code of p; the factory code while p holds none of 4 digits (a record
// that was never loaded).
QString CodeOf(const WizardPara& p) {
  const QString code = ParaText(p.maintenanceCode);
  return IsCode(code.toUtf8()) ? code : QString::fromLatin1(kFactoryCode);
}

}  // namespace

void SetClock(Clock clock) { InstalledClock() = std::move(clock); }

QDateTime Now() {
  const Clock& clock = InstalledClock();
  return clock ? clock() : QDateTime::currentDateTime();
}

bool IsCode(const QByteArray& text) {
  // The size counts UTF-8 bytes, so four non-ASCII digits fail here already.
  if (text.size() != 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

QString DateBound(const WizardPara& p, const QDateTime& local) {
  const QDate day = local.date();
  // Code 1234 on 7 March at 14:30 with offset 10 gives 1234, 03, 07 and 24: 1234030724.
  return CodeOf(p) + TwoDigits(day.month()) + TwoDigits(day.day()) +
         TwoDigits(local.time().hour() + p.maintenanceHourOffset);
}

QString Password(const WizardPara& p) {
  if (p.isPswUsed == 0) return CodeOf(p);
  return DateBound(p, Now());
}

bool ApplyCodeRule(WizardPara& p) {
  if (IsCode(ParaText(p.maintenanceCode).toUtf8())) return false;
  LOG(INFO) << "settings: maintenanceCode is not 4 decimal digits, the factory code applies";
  SetParaText(p.maintenanceCode, QString::fromLatin1(kFactoryCode));
  return true;
}

}  // namespace MaintenanceCode
