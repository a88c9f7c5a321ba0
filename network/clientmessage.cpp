/*
 * Cuts a client's read at its first NUL, splits the text into head and body, and classifies it by
 * the head's first line.
 */
#include "network/clientmessage.h"

#include <QStringList>

QString DecodeClientRead(const QByteArray& bytes) {
  const int end = bytes.indexOf('\0');
  return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

ClientMessage ParseClientMessage(const QString& text) {
  ClientMessage m;
  const QStringList parts = text.split(QStringLiteral("\r\n\r\n"), Qt::KeepEmptyParts);
  // Exactly one blank-line separator is accepted; a second one, even inside the body, leaves the
  // message invalid.
  if (parts.size() != 2) return m;
  m.valid = true;
  m.body = parts[1];
  const QStringList head = parts[0].split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
  const QString& first = head.first();
  if (first.contains(QLatin1String("/back/"))) {
    m.kind = ClientReply::Ack;
  } else if (first.contains(QLatin1String("/heart/"))) {
    m.kind = ClientReply::Heart;
  } else if (first.contains(QLatin1String("/reline/"))) {
    m.kind = ClientReply::Reline;
  } else {
    m.kind = ClientReply::Session;
    for (const QString& line : head) {
      if (!line.contains(QLatin1String("SessionId"))) continue;
      const QStringList fields = line.split(QLatin1Char(':'), Qt::KeepEmptyParts);
      // "SessionId: 12" gives 12, a non-numeric value gives 0, and a later matching line overrides
      // an earlier one.
      if (fields.size() == 2) m.session = fields[1].trimmed().toInt();
    }
  }
  return m;
}
