/*
 * Puts the length header before message bodies and prints cJSON documents as body text.
 */
#include "network/netframe.h"

#include <cjson/cJSON.h>

namespace NetFrame {

QByteArray Frame(int kind, const QString& body) {
  const QByteArray bytes = body.toUtf8();
  // Counts bytes, not characters: kind 1 with body "é" gives "1:2:..!".
  QByteArray frame = QByteArray::number(kind) + ':' + QByteArray::number(bytes.size()) + ":..!";
  frame += bytes;
  return frame;
}

QString JsonText(const cJSON* document) {
  if (!document) return QString();
  char* text = cJSON_Print(document);
  const QString out = QString::fromUtf8(text);
  cJSON_free(text);
  return out;
}

}  // namespace NetFrame
