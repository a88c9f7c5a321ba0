/*
 * Routes operator notices to the message boxes through one handler, whose result is the operator's
 * answer for a question and true for a warning that was shown.
 */
#include "widgets/operatornoticeboxes.h"

#include <glog/logging.h>

#include "core/operatornotice.h"
#include "widgets/messagebox.h"

namespace {

bool ShowInBoxes(OperatorNotice::Kind kind, const QString& text) {
  using Kind = OperatorNotice::Kind;
  const bool question = kind == Kind::Question;
  // Each kind needs just its own box: a warning still shows while gpChooseBox is null.
  if ((question && !gpChooseBox) || (!question && !gpWarnBox)) {
    LOG(INFO) << "operator notice (no box yet): " << text.toStdString();
    return false;
  }
  switch (kind) {
    case Kind::Warning:
      gpWarnBox->setText(text);
      gpWarnBox->exec();
      return true;
    case Kind::WarningNoWait:
      gpWarnBox->setText(text);
      gpWarnBox->show();
      gpWarnBox->raise();
      return true;
    case Kind::Question: gpChooseBox->setText(text); return gpChooseBox->exec() == 1;
  }
  return false;
}

}  // namespace

void InstallOperatorNoticeBoxes() { OperatorNotice::SetHandler(ShowInBoxes); }
