#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class WizardPara;

// The maintenance password, which gives the service staff the advanced login
// level. Settings (table sysparam of PARAM.db, written by the factory data):
//   maintenanceCode        4 decimal digits, factory "5862";
//   maintenanceHourOffset  0 to 76, factory 0 (the hour 23 plus 76 keeps two
//                          digits).
// With password protection off (WizardPara::isPswUsed 0) the password is the
// code itself. With protection on it is the date-bound code of 10 digits,
// built from one reading of the local clock at every check: the code, the
// month and the day (two digits each, month first), then the hour (0 to 23)
// plus the offset in two digits. It changes at every full hour.
// Neither setting is ever shown, logged, recorded or sent to the platform;
// the service staff change them in the database.
// Thread: GUI thread.
namespace MaintenanceCode {

inline constexpr char kFactoryCode[] = "5862";
inline constexpr int kMaxHourOffset = 76;

// The clock the date-bound code reads: local time. Tests install their own;
// null puts the system clock back.
using Clock = std::function<QDateTime()>;
void SetClock(Clock clock);
QDateTime Now();

// The maintenance password in force for the settings p (the factory code
// stands in for a stored code that is not 4 digits).
QString Password(const WizardPara& p);
// The date-bound code of p at the local time local.
QString DateBound(const WizardPara& p, const QDateTime& local);

// True for exactly 4 ASCII decimal digits.
bool IsCode(const QByteArray& text);

// Rule of the settings load: a stored code that is not 4 digits gives the
// factory code (logged, without the stored text). True when it did.
bool ApplyCodeRule(WizardPara& p);

}  // namespace MaintenanceCode
