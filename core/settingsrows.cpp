#include "core/settingsrows.h"

#include <QStringList>

#include "core/globals.h"
#include "core/wizardpara.h"

namespace {

// Collects the positions of one numeric row.
class Positions {
 public:
  explicit Positions(int* spare) : spare_(spare) {}
  Positions& operator()(int& value) { v_.push_back(&value); return *this; }
  Positions& array(int* values, int count) {
    for (int i = 0; i < count; ++i) v_.push_back(values + i);
    return *this;
  }
  Positions& spare(int count) {
    for (int i = 0; i < count; ++i) v_.push_back(spare_);
    return *this;
  }
  std::vector<int*> take() { return std::move(v_); }

 private:
  int* spare_;
  std::vector<int*> v_;
};

}  // namespace

std::vector<SettingsRow> SettingsRowsOf(WizardPara& p, RowUse use) {
  auto P = [&p]() { return Positions(&p.spare); };
  auto numeric = [](const char* name, Positions& pos) {
    return SettingsRow{QString::fromLatin1(name), pos.take(), nullptr};
  };
  auto text = [](const char* name, char* field) {
    return SettingsRow{QString::fromLatin1(name), {}, field};
  };

  const SettingsRow trigInDelay = numeric("trigInDelay", P().array(p.trigInDelay, 8));
  const SettingsRow exposeTime = numeric("exposeTime", P().array(p.exposeTime, 4));
  const SettingsRow sharp = numeric("sharp", P().array(p.sharp, 4));
  const SettingsRow contrast = numeric("contrast", P().array(p.contrast, 4));
  const SettingsRow adjustPlus = numeric("adjustPlus", P().array(p.adjustPlus, 4));
  const SettingsRow numFailDetect = numeric(
      "numFailDetect", P()(use == RowUse::Save ? p.machineModeNew : p.machineMode)(p.mouldSide)(
                           p.autoExposure)(p.autoWDR)(p.saveOkRecord)(p.blackPointsCheck)(
                           p.whitePointsCheck)(p.similarityCheck));
  const SettingsRow numAllDetect = numeric("numAllDetect", P().array(p.gamma, 8));
  const SettingsRow isPswUsed = numeric("isPswUsed", P()(p.isPswUsed));
  const SettingsRow password = text("password", p.password);
  const SettingsRow system1 = numeric(
      "system1", P()(p.semiAuto)(p.enableProductDetect)(p.sameParamsBothDetections)(
                     p.motionCorrection)(p.stopClampOnStopDetect)(p.enableScreenAlert)(p.preCut)(
                     p.reCheckCount)(p.okImageKeep)(p.autoGenerateArea));
  const SettingsRow system2 = numeric(
      "system2", P()(p.cutThimbleOnClamp)(p.maxTemplates)(p.minSpot)(p.ngImageKeep)(
                     p.thimblePulse)(p.moldPulse)(p.thimblePulseOnNgNoAlarm)(
                     p.cutClampAfterMoldOk)(p.noThimbleControlInProd)(p.pswForNoDetect)(
                     p.pswForAddTemplate)(p.pswForIgnoreAlarm)(gLan)(p.output4Function)(
                     p.maxOffset)(p.screenSaverTime)(p.captureSpeed)(p.inputTimeoutLen));
  const SettingsRow system3 = numeric(
      "system3", P()(p.input4Function)(p.doorOpenClearsAlarm)(p.differenceMultiplier)(
                     p.enableDefectDetect)(p.enableSpotDetect)(p.enableIgnoreArea)(
                     p.enableManualEdit)(p.enableDisplayDetail)(p.autoLogoutTime)(
                     p.enableOneNotMold)(p.safetyDoorTrigger));
  const SettingsRow system4 = numeric(
      "system4", P()(p.templateAutoUpdate).array(p.ip, 4).array(p.mask, 4).array(p.gateway, 4)(
                     p.minimumSize)(p.minimumArea));
  const SettingsRow system5 = numeric(
      "system5", P()(p.exposeTime[4])(p.exposeTime[5])(p.adjustPlus[4])(p.adjustPlus[5])(
                     p.sharp[4])(p.sharp[5])(p.contrast[4])(p.contrast[5])(p.okNgOutputPulse)(
                     p.rotationCorrection).spare(2));
  const SettingsRow system6 = numeric(
      "system6", P()(p.exposeTime[6])(p.exposeTime[7])(p.adjustPlus[6])(p.adjustPlus[7])(
                     p.sharp[6])(p.sharp[7])(p.contrast[6])(p.contrast[7]).spare(4));
  const SettingsRow system7 = numeric(
      "system7", P()(p.ioPort)(p.enableColorCamera)(p.enableGrayChannel)(p.snapShot)(
                     p.outInitState[0])(p.outInitState[1])(p.outInitState[2])(
                     p.prohibitOptimize)(p.outInitState[3])(p.factoryParam)(p.templateIsNg)(
                     p.volume)(p.showRoiRealtime)(p.showCavityNo)
                     .array(p.outInitState + 4, 5)(p.lostCameraWarn));
  const SettingsRow system8 = numeric(
      "system8", P()(p.customDetectNum).array(p.customInputMap, 8).array(p.customCutMode, 8)(
                     p.cutThimbleAfterProdOk).spare(2));
  const SettingsRow system9 = numeric("system9", P().array(p.customDetectSource, 8).spare(12));
  const SettingsRow system10 =
      numeric("system10", P().array(p.inputFunc, 8).array(p.outputFunc, 8).spare(4));
  const SettingsRow cntNet = numeric(
      "CntNet", P()(p.cntNetEnable)(p.videoType)(p.videoFps)(p.cntNgVideo)(p.cntMsgEnable)(
                    p.cntProCavity)(p.cntProNum)(p.cntProSerial));
  const SettingsRow useName = text("CntNet_UseName", p.cntUseName);
  const SettingsRow techName = text("CntNet_MsgTechName", p.cntMsgTechName);
  const SettingsRow techNum = text("CntNet_MsgTechNum", p.cntMsgTechNum);
  const SettingsRow proName = text("CntNet_ProName", p.cntProName);
  const SettingsRow opName = text("CntNet_Operator", p.cntOperator);

  if (use == RowUse::Save)
    return {trigInDelay, exposeTime, sharp,   contrast, adjustPlus, numFailDetect, numAllDetect,
            isPswUsed,   password,   system1, system2,  system3,    system4,       system5,
            system6,     system7,    system8, system9,  system10,   cntNet,        useName,
            techName,    techNum,    proName, opName};
  return {trigInDelay, exposeTime, adjustPlus, numFailDetect, numAllDetect, isPswUsed, password,
          system1,     system2,    system3,    system4,       sharp,        contrast,  system5,
          system6,     system7,    system8,    system9,       system10,     cntNet,    useName,
          techName,    techNum,    proName,    opName};
}

QString FormatRowValues(const std::vector<int*>& positions) {
  QStringList parts;
  parts.reserve(static_cast<int>(positions.size()));
  for (const int* v : positions) parts << QString::number(*v);
  return parts.join(QLatin1Char(' '));
}

RowParse ParseRowValues(const QString& text, const std::vector<int*>& positions) {
  const QStringList tokens = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  RowParse r;
  r.numbers = tokens.size();
  for (size_t i = 0; i < positions.size(); ++i) {
    int value = 0;
    if (static_cast<int>(i) < tokens.size()) {
      bool ok = false;
      value = tokens[static_cast<int>(i)].toInt(&ok, 10);
      if (!ok) {
        value = 0;
        ++r.invalid;
      }
    }
    *positions[i] = value;
  }
  return r;
}
