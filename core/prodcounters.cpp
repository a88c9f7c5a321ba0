#include "core/prodcounters.h"

#include <QFile>
#include <QList>

#include <glog/logging.h>

#include "core/atomicfile.h"
#include "core/globals.h"

namespace ProductionCounters {

namespace {

quint32 Clamped(qint32 value) {
  const quint32 u = static_cast<quint32>(value);
  return u > kMaxCount ? 0u : u;
}

// The text CountWrite stores.
QByteArray CountText() {
  QByteArray text;
  for (int i = 0; i < kMaxCameras; ++i) {
    text += QByteArray::number(static_cast<qint32>(gAllNum[i])) + ' ';
    text += QByteArray::number(static_cast<qint32>(gFailNum[i])) + ' ';
  }
  return text;
}

}  // namespace

void CountRead() {
  for (int i = 0; i < kMaxCameras; ++i) gAllNum[i] = gFailNum[i] = 0;
  QFile file{QString::fromLatin1(kCountFile)};
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  const QList<QByteArray> words = file.readAll().simplified().split(' ');
  auto number = [&words](int k) -> qint32 {
    bool ok = false;
    const qint32 v = k < words.size() ? words[k].toInt(&ok) : 0;
    return ok ? v : 0;
  };
  for (int i = 0; i < kMaxCameras; ++i) {
    gAllNum[i] = Clamped(number(2 * i));
    gFailNum[i] = Clamped(number(2 * i + 1));
  }
}

bool CountWrite() {
  if (WriteFileAtomically(QLatin1String(kCountFile), CountText())) return true;
  LOG(INFO) << kCountFile << " could not be written; the counters are not stored";
  return false;
}

}  // namespace ProductionCounters
