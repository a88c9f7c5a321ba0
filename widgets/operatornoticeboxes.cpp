#include "widgets/operatornoticeboxes.h"

#include <glog/logging.h>

#include "core/operatornotice.h"
#include "widgets/messagebox.h"

namespace {

bool ShowInBoxes(OperatorNotice::Kind kind, const QString& text) {
  using Kind = OperatorNotice::Kind;
  const bool question = kind == Kind::Question;
  if ((question && !gpChooseBox) || (!question && !gpWarnBox)) {
    LOG(INFO) << "operator notice (no box yet): " << text.toStdString();
    return false;
  }
  switch (kind) {
    case Kind::Warning:
      // A notice still up (shown without waiting) is taken down first, so
      // that the warning comes up as a modal box waiting for its Confirm:
      // exec() on a box already shown would leave it modeless.
      if (gpWarnBox->isVisible() && !gpWarnBox->isModal()) gpWarnBox->hide();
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
