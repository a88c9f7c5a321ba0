/*
 * Loads and stores the production counters as one line of text. CountRead zeroes them first, has
 * Damage judge all the words and assigns values only when the whole file passes, so a damaged file
 * never gives a partial set. CountWrite goes through the atomic writer and leaves the counters in
 * memory as they are.
 */
#include "core/prodcounters.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <glog/logging.h>

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/keepaside.h"
#include "core/lanstr.h"
#include "core/oprecord.h"

namespace ProductionCounters {

namespace {

quint32 Clamped(qint32 value) {
  // As an unsigned number -1 becomes 4294967295, so one comparison catches negative and oversized
  // values; 100000000 itself is kept.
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

constexpr int kLanCountDamaged = 516;  // "The counter file is damaged and kept as %1; ..."

// Why the words of "count.txt" are not a file CountWrite could have left;
// empty when they are.
QString Damage(const QList<QByteArray>& words) {
  // Checks the form only: a number too long for 32 bits passes here and becomes 0 in CountRead.
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  if (words.isEmpty()) return QStringLiteral("it holds no number");
  if (words.size() > 2 * kMaxCameras)
    return QStringLiteral("it holds %1 words, more than %2").arg(words.size()).arg(2 * kMaxCameras);
  for (const QByteArray& w : words)
    if (!integer.match(QString::fromLatin1(w)).hasMatch())
      return QStringLiteral("it holds text that is not a number");
  return QString();
}

void KeepDamagedFile(const QString& why) {
  const QString file = QString::fromLatin1(kCountFile);
  LOG(INFO) << kCountFile << " is damaged (" << why.toStdString() << "); the counters start at 0";
  const QString aside = KeepAside(file);
  // If no copy could be set aside, the message names the original file instead.
  InsertRecord(LanStr(kLanCountDamaged).arg(aside.isEmpty() ? file : QFileInfo(aside).fileName()));
}

}  // namespace

void CountRead() {
  for (int i = 0; i < kMaxCameras; ++i) gAllNum[i] = gFailNum[i] = 0;
  QFile file{QString::fromLatin1(kCountFile)};
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray text = file.readAll();
  file.close();
  const QByteArray flat = text.simplified();
  // Simplifying drops the trailing blank, which would otherwise give an empty last word. Empty
  // text is handled apart because split would return one empty word for it.
  const QList<QByteArray> words = flat.isEmpty() ? QList<QByteArray>() : flat.split(' ');
  const QString damage = Damage(words);
  if (!damage.isEmpty()) {
    KeepDamagedFile(damage);
    return;
  }
  auto number = [&words](int k) -> qint32 {
    bool ok = false;
    const qint32 v = k < words.size() ? words[k].toInt(&ok) : 0;
    return ok ? v : 0;
  };
  // Camera i owns words 2i and 2i + 1, so camera 2 reads words 4 and 5; with only five words its
  // NG count is 0.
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
