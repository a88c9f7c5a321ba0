#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QVariantList>

#include "core/paramroi.h"

// Network interfaces as the settings dialog shows and edits them.
struct NetCard {
  QMap<QString, QStringList> addresses;  // interface name -> address texts
  QString hostName;
};

// The plant data platform link (gpNet). The monitor's parts hand it records,
// settings, ROI parameters, pictures, per-shot results and statistics; each
// send queues one message for the link's sender and returns at once.
//
// This is the link's seam for the core: until the platform server is built,
// every operation records what it was asked (its kind and arguments) so the
// callers' gating can be checked, and the message bodies that are plain form
// texts are built as the platform will receive them. No socket is opened.
//
// Callers send only while WizardPara::cntNetEnable of gpWPara is on and
// isOpen is set; every send except CNT_SendRecord, CNT_AddNgTimes and
// CNT_SendCancle also needs isHeartOk.
//
// Thread: created on the GUI thread by the start-up; the send operations may
// be called from the GUI thread and the image-saving thread (guarded).
// MaySend, isOpen and isHeartOk belong to the GUI thread (MaySend reads the
// settings in force, which only that thread may read while they change);
// the saver gets the link's state with each queued image (QueueFailImage).
class CNT_Net : public QTcpServer {
  Q_OBJECT
 public:
  explicit CNT_Net(QObject* parent = nullptr);

  bool isOpen = false;     // the link was switched on at start-up and its server started
  bool isHeartOk = false;  // the platform client is connected and its heartbeat current
  NetCard netCard;         // in force
  NetCard netCardEdit;     // the settings dialog's copy

  void CNT_FirstInit();
  void CNT_ReStart();
  void CNT_SendMemoryInfo();
  void CNT_SendRecord(const QDateTime& time, const QString& level, const QString& text);
  void CNT_SendParam();
  void CNT_SendROIParam(int camera, int detect);
  void CNT_SendAlarmPic(const QString& path);
  // A template or ignore-point bitmap was written at path (absolute).
  void CNT_SendTempPic(const QString& path);
  // Registers a camera's display picture (width x height, 32-bit) as shared video.
  void CNT_AddUseMemory(int camera, int width, int height, unsigned char* picture);
  void CNT_SendStatistics_Once(const QList<param_roi>& list, bool ng, int trigSource);
  void ChkandAddStaticticsItem(int camera, int detection, int roi);
  void CNT_SendStatistics();
  void CNT_AddNgTimes(int ms);
  void CNT_SendSaveNgVideo(int camera, int isNg);
  void CNT_SendTelInfo(int detection, int count);
  void CNT_SendCancle();
  void CNT_SendManualStop();

  // One operation the link was asked to do.
  struct Call {
    QString kind;       // operation name, e.g. "CNT_SendRecord"
    QVariantList args;  // its arguments
    QString body;       // the message body where it is a form text, else empty
  };
  QList<Call> calls() const;
  void clearCalls();

  // True when a caller may send: the link is on in gpWPara and the server is
  // open; with needHeart also the client connected. GUI thread.
  static bool MaySend(bool needHeart);

 private:
  void record(const QString& kind, const QVariantList& args, const QString& body = QString());

  mutable QMutex callsMutex_;
  QList<Call> calls_;
};
