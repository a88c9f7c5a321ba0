/*
 * Builds the "key=value" bodies for three kinds of platform message. Each function formats its
 * pairs one by one in a fixed order and joins them with "&"; the values go in as given, without
 * any escaping.
 */
#include "network/netforms.h"

#include <QStringList>

namespace NetForms {

QString RecordBody(const QString& deviceId, const QString& level, const QDateTime& time,
                   const QString& text) {
  // Each pair has its own arg() call, so a "%1" inside text stays as it is. A time one second
  // after the epoch gives "utc=1000".
  return QStringList{QStringLiteral("device_id=%1").arg(deviceId),
                     QStringLiteral("operater=%1").arg(level),
                     QStringLiteral("utc=%1").arg(time.toMSecsSinceEpoch()),
                     QStringLiteral("description=%1").arg(text)}
      .join(QLatin1Char('&'));
}

QString SaveNgVideoBody(const QString& deviceId, int camera, const QString& product, int isNg) {
  return QStringList{QStringLiteral("device_id=%1").arg(deviceId),
                     QStringLiteral("camera_id=%1").arg(camera),
                     QStringLiteral("product=%1").arg(product), QStringLiteral("isng=%1").arg(isNg)}
      .join(QLatin1Char('&'));
}

QString TelInfoBody(const QString& deviceId, int checkId, int productCount,
                    const QString& workerName, const QString& mobile) {
  return QStringList{
      QStringLiteral("device_id=%1").arg(deviceId), QStringLiteral("check_id=%1").arg(checkId),
      QStringLiteral("product_count=%1").arg(productCount),
      QStringLiteral("worker_name=%1").arg(workerName), QStringLiteral("mobile=%1").arg(mobile)}
      .join(QLatin1Char('&'));
}

}  // namespace NetForms
