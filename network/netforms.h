#pragma once

#include <QDateTime>
#include <QString>

// Form-text bodies of the platform messages ("key=value" joined by "&"),
// pure functions apart from any socket.
namespace NetForms {

QString RecordBody(const QString& deviceId, const QString& level, const QDateTime& time,
                   const QString& text);
QString SaveNgVideoBody(const QString& deviceId, int camera, const QString& product, int isNg);
QString TelInfoBody(const QString& deviceId, int checkId, int productCount,
                    const QString& workerName, const QString& mobile);

}  // namespace NetForms
