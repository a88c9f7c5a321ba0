#pragma once

#include <QByteArray>
#include <QString>

struct cJSON;

// Wire form of the messages the monitor sends to the platform client: the
// ASCII header "<kind>:<bytes>:..!" (the decimal message kind, then the
// number of bytes of the body in UTF-8) followed directly by the body's
// UTF-8 bytes, nothing after it. Pure functions, apart from any socket.
// The message kinds the monitor sends.
enum class CNT_MsgKind : int {
  Record = 1,
  Param = 2,
  AlarmPic = 5,
  TempPic = 6,
  Statistics = 7,
  ROIParam = 8,
  MemoryInfo = 9,
  ManualStop = 10,
  DelTempPic = 11,
  GetProduct = 14,
  SaveNgVideo = 15,
  TelInfo = 16,
  GetRemindList = 17,
  StatisticsOnce = 18,
  Cancle = 20,
};

namespace NetFrame {

QByteArray Frame(int kind, const QString& body);
inline QByteArray Frame(CNT_MsgKind kind, const QString& body) { return Frame(int(kind), body); }

// A JSON body: the document printed in cJSON's formatted style (indented,
// several lines), as UTF-8 text; empty for a null document.
QString JsonText(const cJSON* document);

}  // namespace NetFrame
