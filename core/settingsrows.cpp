#include "core/settingsrows.h"

#include <QStringList>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "core/globals.h"
#include "core/wizardpara.h"

namespace {

template <auto Member>
int* IntAt(WizardPara& p, int element) {
  auto& field = p.*Member;
  if constexpr (std::is_array_v<std::remove_reference_t<decltype(field)>>) {
    return &field[element];
  } else {
    (void)element;
    return &field;
  }
}

template <auto Member>
char* TextAt(WizardPara& p) {
  return p.*Member;
}

// A numeric (plain or array) or a text field of the record.
template <auto Member>
SettingField IntField(const char* name) {
  using Type = std::remove_reference_t<decltype(std::declval<WizardPara&>().*Member)>;
  return SettingField{name, &IntAt<Member>, nullptr, nullptr,
                      static_cast<int>(std::extent_v<Type>)};
}
template <auto Member>
SettingField TextField(const char* name) {
  return SettingField{name, nullptr, nullptr, &TextAt<Member>, 0};
}
#define MM_INT(f) IntField<&WizardPara::f>(#f)
#define MM_TEXT(f) TextField<&WizardPara::f>(#f)

int* LanAt(WizardPara&, int) { return &gLan; }

// The machine mode: read into machineMode, written from machineModeNew (the
// mode chosen in the settings dialog, in force from the next start).
const SettingField kMachineMode{"machineMode", &IntAt<&WizardPara::machineMode>,
                                &IntAt<&WizardPara::machineModeNew>, nullptr, 0};
const SettingField kLan{"gLan", &LanAt, nullptr, nullptr, 0};

// Range rules comparing the value as unsigned (the usual kind) or as signed.
constexpr SettingRange Range(qint64 low, qint64 high, int fallback) {
  return SettingRange{true, low, high, true, fallback};
}
constexpr SettingRange SignedRange(qint64 low, qint64 high, int fallback) {
  return SettingRange{true, low, high, false, fallback};
}
constexpr SettingRange kNoRange{};
// The ranges of the per-camera settings (each stored in three rows) and of
// the spare positions.
constexpr SettingRange kExposure = Range(0, 10000, 30);
constexpr SettingRange kGain = Range(0, 10000, 32);
constexpr SettingRange kSharp = Range(0, 10000, 0);
constexpr SettingRange kContrast = Range(1, 10000, 100);
constexpr SettingRange kSpare = Range(0, 100000000, 0);

// One line of the table: the setting at position (from element first of an
// array field), its factory values, its range rule and, in a restored row,
// the values a missing row is restored with.
SettingDecl S(int position, SettingField field, int first, std::vector<int> factory,
              SettingRange range = kNoRange, std::vector<int> restored = {}) {
  return SettingDecl{position, field, first, std::move(factory), range, std::move(restored)};
}

SettingDecl Spares(int position, int count) {
  return S(position, MM_INT(spare), 0, std::vector<int>(count, 0), kSpare);
}

SettingsRowDecl Row(const char* name, int loadRank, std::vector<SettingDecl> settings) {
  return {name, loadRank, false, std::move(settings), {}, nullptr};
}
SettingsRowDecl RestoredRow(const char* name, int loadRank, std::vector<SettingDecl> settings) {
  return {name, loadRank, true, std::move(settings), {}, nullptr};
}
SettingsRowDecl TextRow(const char* name, int loadRank, SettingField field, const char* factory) {
  return {name, loadRank, false, {}, field, factory};
}
// A text row that a missing row is restored with: its factory text.
SettingsRowDecl RestoredTextRow(const char* name, int loadRank, SettingField field,
                                const char* factory) {
  return {name, loadRank, true, {}, field, factory};
}

// A setting whose value the load's messages never show.
SettingDecl Secret(SettingDecl s) {
  s.secret = true;
  return s;
}

// Factory values are those of a new installation. Every one lies inside the
// range the settings load enforces and inside the range of the settings
// dialog's box, so a first start loads them unchanged.
std::vector<SettingsRowDecl> MakeTable() {
  return {
      // Product and mould detection 1.0 s after their trigger: the mould is
      // fully open and the part has settled; the other six for the
      // multi-detection mode.
      Row("trigInDelay", 1, {S(1, MM_INT(trigInDelay), 0, {10, 10, 10, 10, 10, 10, 10, 10})}),
      // Cameras 0..3 (4..7 in system5 and system6): exposure 30 ms,
      // sharpness 0, contrast 100, gain 32 (the middle of the gain range).
      Row("exposeTime", 2, {S(1, MM_INT(exposeTime), 0, {30, 30, 30, 30}, kExposure)}),
      Row("sharp", 12, {S(1, MM_INT(sharp), 0, {0, 0, 0, 0}, kSharp)}),
      Row("contrast", 13, {S(1, MM_INT(contrast), 0, {100, 100, 100, 100}, kContrast)}),
      Row("adjustPlus", 3, {S(1, MM_INT(adjustPlus), 0, {32, 32, 32, 32}, kGain)}),
      // Standard machine, left mould, no auto exposure or shading, no OK
      // record; black-point, white-point and similarity functions hidden.
      Row("numFailDetect", 4,
          {
              S(1, kMachineMode, 0, {Standard}, Range(0, 4, Standard)),
              S(2, MM_INT(mouldSide), 0, {LeftMold}),
              S(3, MM_INT(autoExposure), 0, {0}),
              S(4, MM_INT(autoWDR), 0, {0}),
              S(5, MM_INT(saveOkRecord), 0, {0}),
              S(6, MM_INT(blackPointsCheck), 0, {0}),
              S(7, MM_INT(whitePointsCheck), 0, {0}),
              S(8, MM_INT(similarityCheck), 0, {0}),
          }),
      // Gamma 100 (neutral) on every camera.
      Row("numAllDetect", 5,
          {S(1, MM_INT(gamma), 0, {100, 100, 100, 100, 100, 100, 100, 100}, Range(1, 10000, 100))}),
      // Password protection off until the installer sets a user password.
      Row("isPswUsed", 6, {S(1, MM_INT(isPswUsed), 0, {0})}),
      TextRow("password", 7, MM_TEXT(password), ""),
      Row("system1", 8,
          {
              // Fully automatic machine.
              S(1, MM_INT(semiAuto), 0, {0}),
              // Product detection on.
              S(2, MM_INT(enableProductDetect), 0, {1}),
              S(3, MM_INT(sameParamsBothDetections), 0, {0}),
              // Position correction off until a positioning area is drawn.
              S(4, MM_INT(motionCorrection), 0, {-1}, SignedRange(-1, 0, -1)),
              // A stop leaves clamping free.
              S(5, MM_INT(stopClampOnStopDetect), 0, {0}),
              // Alarm sound on.
              S(6, MM_INT(enableScreenAlert), 0, {1}),
              S(7, MM_INT(preCut), 0, {0}, Range(0, 10000, 0)),
              // No automatic re-check: a missed defect costs a mould.
              S(8, MM_INT(reCheckCount), 0, {0}, Range(0, 10000, 0)),
              S(9, MM_INT(okImageKeep), 0, {100}, Range(0, 10000, 0)),
              S(10, MM_INT(autoGenerateArea), 0, {0}),
          }),
      Row("system2", 9,
          {
              S(1, MM_INT(cutThimbleOnClamp), 0, {0}),
              S(2, MM_INT(maxTemplates), 0, {10}, Range(1, 50, 10)),
              S(3, MM_INT(minSpot), 0, {3}, Range(1, 100, 3)),
              S(4, MM_INT(ngImageKeep), 0, {200}, Range(0, 10000, 0)),
              // Ejector and clamp pulses 1.0 s.
              S(5, MM_INT(thimblePulse), 0, {10}, Range(0, 10000, 0)),
              S(6, MM_INT(moldPulse), 0, {10}, Range(0, 10000, 0)),
              // A product NG raises the alarm.
              S(7, MM_INT(thimblePulseOnNgNoAlarm), 0, {0}),
              // No clamp or ejector windows.
              S(8, MM_INT(cutClampAfterMoldOk), 0, {0}),
              S(9, MM_INT(noThimbleControlInProd), 0, {0}),
              // Passwords guard skipping, adding templates and ignoring alarm
              // points (they apply once protection is on).
              S(10, MM_INT(pswForNoDetect), 0, {1}),
              S(11, MM_INT(pswForAddTemplate), 0, {1}),
              S(12, MM_INT(pswForIgnoreAlarm), 0, {1}),
              // English.
              S(13, kLan, 0, {1}, Range(0, 1, 0)),
              // Output bit 3 free.
              S(14, MM_INT(output4Function), 0, {Out4Rsv}),
              // Match margin 200 px.
              S(15, MM_INT(maxOffset), 0, {200}, Range(1, 8000, 8000)),
              S(16, MM_INT(screenSaverTime), 0, {10}, Range(0, 1000, 10)),
              S(17, MM_INT(captureSpeed), 0, {12}, Range(0, 100, 12)),
              // No-input warning after 60 s.
              S(18, MM_INT(inputTimeoutLen), 0, {60}, Range(0, 100000000, 60)),
          }),
      Row("system3", 10,
          {
              // Input 3 free.
              S(1, MM_INT(input4Function), 0, {In4Rsv}),
              // Alarm actions without opening the door.
              S(2, MM_INT(doorOpenClearsAlarm), 0, {0}),
              S(3, MM_INT(differenceMultiplier), 0, {2}, Range(0, 3, 2)),
              // Defect, spot and ignore areas selectable, no manual
              // positioning edit; common minimum size and area.
              S(4, MM_INT(enableDefectDetect), 0, {1}),
              S(5, MM_INT(enableSpotDetect), 0, {1}),
              S(6, MM_INT(enableIgnoreArea), 0, {1}),
              S(7, MM_INT(enableManualEdit), 0, {0}),
              S(8, MM_INT(enableDisplayDetail), 0, {0}),
              // Logout after 300 s.
              S(9, MM_INT(autoLogoutTime), 0, {300}, Range(0, 10000, 0)),
              S(10, MM_INT(enableOneNotMold), 0, {0}),
              // The safety door does not trigger.
              S(11, MM_INT(safetyDoorTrigger), 0, {0}),
          }),
      Row("system4", 11,
          {
              S(1, MM_INT(templateAutoUpdate), 0, {0}),
              // Address 192.168.1.100/24, gateway .1.
              S(2, MM_INT(ip), 0, {192, 168, 1, 100}),
              S(6, MM_INT(mask), 0, {255, 255, 255, 0}),
              S(10, MM_INT(gateway), 0, {192, 168, 1, 1}),
              // Minimum defect size 3 px (the opening kernel), alarm area
              // 10 px: a defect of 5 x 5 pixels (25 px after the opening)
              // alarms, while noise that survives the 3 x 3 opening on a good
              // frame stays far below it.
              S(14, MM_INT(minimumSize), 0, {3}, Range(1, 100, 3)),
              S(15, MM_INT(minimumArea), 0, {10}, Range(1, 100000, 100)),
          }),
      // Cameras 4, 5 and 6, 7 as cameras 0..3; inhibit outputs (no OK/NG
      // pulses); no rotation correction.
      Row("system5", 14,
          {
              S(1, MM_INT(exposeTime), 4, {30, 30}, kExposure),
              S(3, MM_INT(adjustPlus), 4, {32, 32}, kGain),
              S(5, MM_INT(sharp), 4, {0, 0}, kSharp),
              S(7, MM_INT(contrast), 4, {100, 100}, kContrast),
              S(9, MM_INT(okNgOutputPulse), 0, {0}),
              S(10, MM_INT(rotationCorrection), 0, {0}, Range(0, 180, 0)),
              Spares(11, 2),
          }),
      Row("system6", 15,
          {
              S(1, MM_INT(exposeTime), 6, {30, 30}, kExposure),
              S(3, MM_INT(adjustPlus), 6, {32, 32}, kGain),
              S(5, MM_INT(sharp), 6, {0, 0}, kSharp),
              S(7, MM_INT(contrast), 6, {100, 100}, kContrast),
              Spares(9, 4),
          }),
      // When the row is missing the load restores it with every setting 0
      // except the inverted alarm output.
      RestoredRow("system7", 16,
                  {
                      // IO board on port 0.
                      S(1, MM_INT(ioPort), 0, {0}, Range(0, 100, 0)),
                      // Grey pipeline (colour off, so its channel choice is unused).
                      S(2, MM_INT(enableColorCamera), 0, {0}),
                      S(3, MM_INT(enableGrayChannel), 0, {0}),
                      // No manual trigger buttons.
                      S(4, MM_INT(snapShot), 0, {0}),
                      // Outputs 0, 1 as they are, output 2 (alarm) inverted.
                      S(5, MM_INT(outInitState), 0, {0, 0, 1}, kNoRange, {0, 0, 1}),
                      // Sensor crop allowed.
                      S(8, MM_INT(prohibitOptimize), 0, {0}),
                      S(9, MM_INT(outInitState), 3, {0}),
                      // Factory block hidden.
                      S(10, MM_INT(factoryParam), 0, {0}),
                      // Templates show the good state.
                      S(11, MM_INT(templateIsNg), 0, {0}),
                      S(12, MM_INT(volume), 0, {70}),
                      // No live areas.
                      S(13, MM_INT(showRoiRealtime), 0, {0}),
                      // No cavity numbers.
                      S(14, MM_INT(showCavityNo), 0, {0}),
                      // Area-group outputs 4..7 inverted (as the plan derives
                      // them while product NGs raise the alarm), output 8 as is.
                      S(15, MM_INT(outInitState), 4, {1, 1, 1, 1, 0}),
                      // A lost camera shows the non-modal box and is restarted.
                      S(20, MM_INT(lostCameraWarn), 0, {1}),
                  }),
      // Multi-detection: 2 detections; trigger rows 1..8 on custom inputs
      // 1..8; each trigger cuts all later outputs; no ejector window.
      Row("system8", 17,
          {
              S(1, MM_INT(customDetectNum), 0, {2}, Range(2, 8, 2)),
              S(2, MM_INT(customInputMap), 0, {0, 1, 2, 3, 4, 5, 6, 7}),
              S(10, MM_INT(customCutMode), 0,
                {CutAll, CutAll, CutAll, CutAll, CutAll, CutAll, CutAll, CutAll}),
              S(18, MM_INT(cutThimbleAfterProdOk), 0, {0}),
              Spares(19, 2),
          }),
      // Multi-detection: both detections on trigger row 1, the rest unused.
      Row("system9", 18,
          {
              S(1, MM_INT(customDetectSource), 0, {0, 0, -1, -1, -1, -1, -1, -1}),
              Spares(9, 12),
          }),
      // Multi-detection functions: input 1 mould open, input 3 ejector back,
      // inputs 4..9 core pulls A..C in/out; outputs 1, 2 clamp and ejector
      // permits, outputs 4..9 core pulls A..C in/out. A missing row is
      // restored with every function 0.
      RestoredRow("system10", 19,
                  {
                      S(1, MM_INT(inputFunc), 0, {0, 3, 10, 11, 12, 13, 14, 15}),
                      S(9, MM_INT(outputFunc), 0, {0, 1, 2, 3, 4, 5, 6, 7}),
                      Spares(17, 4),
                  }),
      // Platform link off; whole-screen video at 20 frames/s (index 3); no NG
      // video or technician notice; 6 cavities, quantity 1, batch 10000.
      Row("CntNet", 20,
          {
              S(1, MM_INT(cntNetEnable), 0, {0}),
              S(2, MM_INT(videoType), 0, {ScreenImage}),
              S(3, MM_INT(videoFps), 0, {3}),
              S(4, MM_INT(cntNgVideo), 0, {0}),
              S(5, MM_INT(cntMsgEnable), 0, {0}),
              S(6, MM_INT(cntProCavity), 0, {6}),
              S(7, MM_INT(cntProNum), 0, {1}),
              S(8, MM_INT(cntProSerial), 0, {10000}),
          }),
      // No network card chosen.
      TextRow("CntNet_UseName", 21, MM_TEXT(cntUseName), "null"),
      TextRow("CntNet_MsgTechName", 22, MM_TEXT(cntMsgTechName), ""),
      TextRow("CntNet_MsgTechNum", 23, MM_TEXT(cntMsgTechNum), ""),
      TextRow("CntNet_ProName", 24, MM_TEXT(cntProName), ""),
      TextRow("CntNet_Operator", 25, MM_TEXT(cntOperator), ""),
      // The maintenance password (core/maintenancecode.h): the code and the
      // hour offset of the date-bound code. A missing row is inserted with
      // the factory value, so that the service staff find it.
      RestoredTextRow("maintenanceCode", 26, MM_TEXT(maintenanceCode), "5862"),
      RestoredRow("maintenanceHourOffset", 27,
                  {Secret(S(1, MM_INT(maintenanceHourOffset), 0, {0}, Range(0, 76, 0), {0}))}),
  };
}

#undef MM_INT
#undef MM_TEXT

}  // namespace

const std::vector<SettingsRowDecl>& SettingsTable() {
  static const std::vector<SettingsRowDecl> table = MakeTable();
  return table;
}

std::vector<SettingsRow> SettingsRowsOf(WizardPara& p, RowUse use) {
  std::vector<const SettingsRowDecl*> order;
  for (const SettingsRowDecl& decl : SettingsTable()) order.push_back(&decl);
  if (use == RowUse::Load)
    std::stable_sort(order.begin(), order.end(),
                     [](const SettingsRowDecl* a, const SettingsRowDecl* b) {
                       return a->loadRank < b->loadRank;
                     });

  std::vector<SettingsRow> rows;
  rows.reserve(order.size());
  for (const SettingsRowDecl* decl : order) {
    SettingsRow row;
    row.name = QString::fromLatin1(decl->name);
    if (decl->isText()) {
      row.text = decl->text.text(p);
      if (decl->restoredWhenMissing) row.restoredText = decl->factoryText;
    } else {
      for (const SettingDecl& s : decl->settings) {
        auto* at = use == RowUse::Save && s.field.savedFrom ? s.field.savedFrom : s.field.at;
        for (int i = 0; i < s.count(); ++i) {
          row.positions.push_back(at(p, s.first + i));
          if (decl->restoredWhenMissing)
            row.restored.push_back(i < static_cast<int>(s.restored.size()) ? s.restored[i] : 0);
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

QString FormatRowValues(const std::vector<int>& values) {
  QStringList parts;
  parts.reserve(static_cast<int>(values.size()));
  for (int v : values) parts << QString::number(v);
  return parts.join(QLatin1Char(' '));
}

QString FormatRowValues(const std::vector<int*>& positions) {
  std::vector<int> values;
  values.reserve(positions.size());
  for (const int* v : positions) values.push_back(*v);
  return FormatRowValues(values);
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
