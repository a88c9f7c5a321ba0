#include "core/oprecord.h"

#include <glog/logging.h>

void InsertRecord(const QString& text) {
  LOG(INFO) << "record: " << text.toStdString();
}
