#include "network/network.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <glog/logging.h>

#include "core/globals.h"
#include "core/wizardpara.h"
#include "network/netforms.h"
#include "platform/hostactions/hostactions.h"

namespace {

// First number of the settings row "CntNet", read on a connection of our own
// before the settings are loaded. The file is opened read-only so that a
// missing "PARAM.db" is never created empty here. -1 when it cannot be read.
int ReadLinkSwitch() {
  const QString name = QStringLiteral("isopen");
  int value = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral("PARAM.db"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (QFileInfo(QStringLiteral("PARAM.db")).isFile() && db.open()) {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
      q.addBindValue(QStringLiteral("CntNet"));
      value = 0;
      if (q.exec() && q.next()) {
        const QString first = q.value(0).toString().section(QLatin1Char(' '), 0, 0,
                                                            QString::SectionSkipEmpty);
        value = first.toInt();
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return value;
}

}  // namespace

CNT_Net::CNT_Net(QObject* parent) : QTcpServer(parent) {
  const int link = ReadLinkSwitch();
  if (link < 0) {
    LOG(INFO) << "ErrorOpen";
    return;
  }
  if (link == 0) return;
  HostActions::makePath(QStringLiteral("./cnt_net/data/"));
  HostActions::removeFile(QStringLiteral("./cnt_net/chknettimes"));
  LOG(INFO) << "CNT: server is alread open...";
  isOpen = true;
}

bool CNT_Net::MaySend(bool needHeart) {
  if (!gpNet || !gpWPara || gpWPara->cntNetEnable == 0 || !gpNet->isOpen) return false;
  return !needHeart || gpNet->isHeartOk;
}

void CNT_Net::record(const QString& kind, const QVariantList& args, const QString& body) {
  QMutexLocker lock(&callsMutex_);
  calls_.append(Call{kind, args, body});
}

QList<CNT_Net::Call> CNT_Net::calls() const {
  QMutexLocker lock(&callsMutex_);
  // A list of its own, sharing no data with calls_: the caller drops it on
  // its thread while the saver's thread may be appending.
  return QList<Call>(calls_.cbegin(), calls_.cend());
}

void CNT_Net::clearCalls() {
  QMutexLocker lock(&callsMutex_);
  calls_.clear();
}

void CNT_Net::CNT_FirstInit() { record(QStringLiteral("CNT_FirstInit"), {}); }

void CNT_Net::CNT_ReStart() {
  record(QStringLiteral("CNT_ReStart"), {});
  const QString client = QStringLiteral("./cnt_net/runNetClient.py");
  if (QFileInfo::exists(client)) HostActions::startDetached(QStringLiteral("python3.4"), {client});
}

void CNT_Net::CNT_SendMemoryInfo() { record(QStringLiteral("CNT_SendMemoryInfo"), {}); }

void CNT_Net::CNT_SendRecord(const QDateTime& time, const QString& level, const QString& text) {
  record(QStringLiteral("CNT_SendRecord"), {time, level, text},
         NetForms::RecordBody(netCard.hostName, level, time, text));
}

void CNT_Net::CNT_SendParam() { record(QStringLiteral("CNT_SendParam"), {}); }

void CNT_Net::CNT_SendROIParam(int camera, int detect) {
  record(QStringLiteral("CNT_SendROIParam"), {camera, detect});
}

void CNT_Net::CNT_SendAlarmPic(const QString& path) {
  record(QStringLiteral("CNT_SendAlarmPic"), {path});
}

void CNT_Net::CNT_SendTempPic(const QString& path) {
  record(QStringLiteral("CNT_SendTempPic"), {path});
}

void CNT_Net::CNT_AddUseMemory(int camera, int width, int height, unsigned char*) {
  record(QStringLiteral("CNT_AddUseMemory"), {camera, width, height});
}

void CNT_Net::CNT_SendStatistics_Once(const QList<param_roi>& list, bool ng, int trigSource) {
  QVariantList rows;
  for (const param_roi& p : list) {
    rows.append(QVariantList{p.camIndex, p.detectIndex, p.roiIndex, p.algorithmType,
                             p.algorithmResult, p.algorithmPremin, p.algorithmPremax,
                             p.resultOk});
  }
  record(QStringLiteral("CNT_SendStatistics_Once"), {QVariant(rows), ng, trigSource});
}

void CNT_Net::ChkandAddStaticticsItem(int camera, int detection, int roi) {
  record(QStringLiteral("ChkandAddStaticticsItem"), {camera, detection, roi});
}

void CNT_Net::CNT_SendStatistics() { record(QStringLiteral("CNT_SendStatistics"), {}); }

void CNT_Net::CNT_AddNgTimes(int ms) { record(QStringLiteral("CNT_AddNgTimes"), {ms}); }

void CNT_Net::CNT_SendSaveNgVideo(int camera, int isNg) {
  const QString product = gpWPara ? QString::fromUtf8(gpWPara->cntProName) : QString();
  record(QStringLiteral("CNT_SendSaveNgVideo"), {camera, isNg},
         NetForms::SaveNgVideoBody(netCard.hostName, camera, product, isNg));
}

void CNT_Net::CNT_SendTelInfo(int detection, int count) {
  const QString name = gpWPara ? QString::fromUtf8(gpWPara->cntMsgTechName) : QString();
  const QString phone = gpWPara ? QString::fromUtf8(gpWPara->cntMsgTechNum) : QString();
  record(QStringLiteral("CNT_SendTelInfo"), {detection, count},
         NetForms::TelInfoBody(netCard.hostName, detection + 1, count, name, phone));
}

void CNT_Net::CNT_SendCancle() { record(QStringLiteral("CNT_SendCancle"), {}); }

void CNT_Net::CNT_SendManualStop() { record(QStringLiteral("CNT_SendManualStop"), {}); }
