/*
 * Builds the settings dialog hidden and commits its edit copy on acceptance. accept() settles the
 * machine type in gpWParaBak first, then copies it whole over gpWPara, saves and closes. Without
 * both settings objects it returns with the dialog still open; callbacks that are not set are
 * skipped.
 */
#include "settings/wizardparawidget.h"

#include <glog/logging.h>

#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/wizardpara.h"

namespace {

constexpr int kParameterFileErrorEntry = 160;

bool ValidMode(int mode) { return mode >= Standard && mode <= MultiDetect; }

}  // namespace

WizardParaWidget::WizardParaWidget(QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint), pWin(window) {
  hide();
}

void WizardParaWidget::accept() {
  if (!gpWPara || !gpWParaBak) return;
  if (stopSound) stopSound();
  WizardPara& edit = *gpWParaBak;

  const int chosen = edit.machineModeNew;
  const int current = gpWPara->machineMode;
  if (!ValidMode(chosen)) {
    LOG(INFO) << "settings dialog: machine type " << chosen << " outside 0..4, type in force kept";
    // The refused choice must not be stored by the copy below; no plan is derived in this case.
    edit.machineModeNew = current;
  } else if ((chosen == MultiDetect) == (current == MultiDetect)) {
    edit.machineMode = chosen;
    const DetectionPlan plan = ApplyDetectionPlan(edit);
    if (planDerived) planDerived(plan);
  }

  // Compared before the copy, after which both sides would be equal.
  const bool triggerButtonsChanged = edit.snapShot != gpWPara->snapShot ||
                                     edit.enableProductDetect != gpWPara->enableProductDetect;
  *gpWPara = edit;
  // A failed save does not undo the copy: the new settings stay in force in memory and the dialog
  // still closes.
  if (!gpWPara->SaveDatatoFile()) OperatorNotice::Warn(LanStr(kParameterFileErrorEntry));
  if (triggerButtonsChanged && refreshSidePanel) refreshSidePanel();
  QDialog::accept();
}
