#include "app/monitorstart.h"

#include <QDir>

#include <memory>

#include <glog/logging.h>

#include "app/mapplication.h"
#include "app/mojuwizard.h"
#include "core/globals.h"
#include "core/glog.h"
#include "core/lanstr.h"
#include "core/stopsignals.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "platform/hostactions/hostactions.h"
#include "platform/panel/paneldevice.h"
#include "platform/panel/realpaneldevice.h"
#include "widgets/skin.h"

namespace MonitorStart {

namespace {
const char* const kLogDir = "./cnt_net/cnt_log_app/";
}

void StartFileLog(char** argv) {
  if (!QDir(QLatin1String(kLogDir)).exists()) HostActions::makePath(QLatin1String(kLogDir));
  gGlog = new GLog(kLogDir, argv, nullptr);
  LOG(INFO) << kVersionText << " release";
}

void PrepareProcess() {
  CreateProcessMutexes();
  FillLanStr();
  LoadSkinPixmaps();
  gpNet = new CNT_Net(nullptr);
}

int RunMonitor(int argc, char** argv) {
  // The panel device: "/dev/led" in live host mode, else the simulated one.
  std::unique_ptr<PanelDevice> panel = PanelDevice::ForHost();
  if (auto* real = dynamic_cast<RealPanelDevice*>(panel.get())) gfLED = real->descriptor();
  PanelDevice::Install(std::move(panel));
  int result = 0;
  {
    MApplication app(argc, argv);
    // Qt 6 takes program texts as UTF-8: nothing to set for the codecs.
    StartFileLog(argv);
    // SIGTERM and SIGINT from here on end the event loop in order; one
    // that comes during the start-up lets the start-up finish first.
    StopSignals stopSignals;
    PrepareProcess();
    gpWin = new MoJuWizard(nullptr);
    if (gpWPara && gpWPara->cntNetEnable != 0 && gpNet->isOpen) {
      gpNet->CNT_FirstInit();
      gpNet->CNT_ReStart();
      LOG(INFO) << "(start init) 'NetClinet' will restart...";
    }
    gpWin->showMaximized();
    if (!stopSignals.armQuit()) {
      LOG(INFO) << "start-up finished: the event loop runs";
      result = app.exec();
    }
    LOG(INFO) << "event loop ended (" << result << "): the worker threads end";
  }  // the application's post routine has ended the main window's worker threads
  LOG(INFO) << "worker threads ended: the monitor exits with status " << result;
  return result;
}

}  // namespace MonitorStart
