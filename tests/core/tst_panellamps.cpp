// The front lamps and the backlight through the simulated panel device: the
// requests each series of calls sends (lines of "panel-device.log"), the
// lamp byte from 0xFF, the heartbeat's blink and its phase across a stop,
// and an absent device that sends nothing while the state follows.
#include <QFile>
#include <QTest>

#include <memory>

#include "core/panellamps.h"
#include "platform/panel/paneldevice.h"
#include "platform/panel/realpaneldevice.h"
#include "platform/panel/simulatedpaneldevice.h"
#include "tests/support/panellog.h"
#include "tests/support/tempworkdir.h"

namespace {

// Runs one call: "led <bit> <value>" (LEDOnOff), "lcd <on>" (LCDOnOff),
// "beat run" or "beat stop" (a heartbeat while detection runs or is stopped).
bool Call(const QString& call, PanelLamps& lamps, HeartbeatLamp& heartbeat) {
  const QStringList w = call.split(QLatin1Char(' '));
  if (w.size() == 3 && w[0] == QLatin1String("led")) lamps.SetLamp(w[1].toInt(), w[2].toInt());
  else if (w.size() == 2 && w[0] == QLatin1String("lcd")) lamps.SetBacklight(w[1].toInt() != 0);
  else if (w.size() == 2 && w[0] == QLatin1String("beat"))
    lamps.SetLamp(PanelLamps::kHeartbeatLamp, heartbeat.Next(w[1] == QLatin1String("stop")));
  else return false;
  return true;
}

}  // namespace

class TestPanelLamps : public QObject {
  Q_OBJECT
 private slots:
  void callsSendTheseRequests_data();
  void callsSendTheseRequests();
  void absentDeviceSendsNothingAndKeepsTheState();
  void offThePanelTheDeviceIsSimulated();
};

void TestPanelLamps::callsSendTheseRequests_data() {
  QTest::addColumn<QStringList>("calls");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("NG alarm begins: bit 7 is 1 already")
      << QStringList{"led 6 0", "led 7 1"} << QStringList{"0x5A0180BF", "0x5A0180BF"};
  QTest::newRow("OK shown, then the display ends")
      << QStringList{"led 6 1", "led 7 0", "led 6 1", "led 7 1"}
      << QStringList{"0x5A0180FF", "0x5A01807F", "0x5A01807F", "0x5A0180FF"};
  QTest::newRow("run lamp off and on")
      << QStringList{"led 4 0", "led 4 1"} << QStringList{"0x5A0180EF", "0x5A0180FF"};
  QTest::newRow("only the value's lowest bit counts")
      << QStringList{"led 4 2", "led 4 3"} << QStringList{"0x5A0180EF", "0x5A0180FF"};
  QTest::newRow("a bit outside the byte is ignored")
      << QStringList{"led 8 0", "led -1 0", "led 31 0"} << QStringList{};
  QTest::newRow("heartbeat while detecting")
      << QStringList{"beat run", "beat run", "beat run"}
      << QStringList{"0x5A0180DF", "0x5A0180FF", "0x5A0180DF"};
  QTest::newRow("heartbeat while stopped")
      << QStringList{"beat stop", "beat stop"} << QStringList{"0x5A0180FF", "0x5A0180FF"};
  QTest::newRow("a restart resumes from the phase")
      << QStringList{"beat run", "beat stop", "beat stop", "beat run", "beat run"}
      << QStringList{"0x5A0180DF", "0x5A0180FF", "0x5A0180FF", "0x5A0180FF", "0x5A0180DF"};
  QTest::newRow("heartbeat keeps the result lamps")
      << QStringList{"led 6 0", "led 7 1", "beat run"}
      << QStringList{"0x5A0180BF", "0x5A0180BF", "0x5A01809F"};
  QTest::newRow("backlight off and on")
      << QStringList{"lcd 0", "lcd 1"} << QStringList{"0x5A018A00", "0x5A018B00"};
}

void TestPanelLamps::callsSendTheseRequests() {
  QFETCH(QStringList, calls);
  QFETCH(QStringList, lines);
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  SimulatedPanelDevice device;
  PanelLamps lamps(&device);
  HeartbeatLamp heartbeat;
  QCOMPARE(lamps.lampByte(), quint8(0xFF));
  for (const QString& call : calls) QVERIFY2(Call(call, lamps, heartbeat), qPrintable(call));
  QCOMPARE(PanelLog(), lines);
  // The device holds what the last requests said.
  if (lines.filter(QStringLiteral("0x5A0180")).isEmpty()) QCOMPARE(device.lamps(), -1);
  else QCOMPARE(device.lamps(), int(lamps.lampByte()));
  QCOMPARE(device.backlightOn(), lines.lastIndexOf(QStringLiteral("0x5A018A00")) <=
                                     lines.lastIndexOf(QStringLiteral("0x5A018B00")));
}

// A device that did not open sends nothing; the lamp byte follows the calls
// as with the device, so that nothing else changes.
void TestPanelLamps::absentDeviceSendsNothingAndKeepsTheState() {
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  RealPanelDevice device(wd.filePath(QStringLiteral("no-such-device")));
  QVERIFY(!device.isPresent());
  QCOMPARE(device.descriptor(), -1);
  PanelLamps lamps(&device);
  lamps.SetLamp(PanelLamps::kResultOkLamp, 0);
  lamps.SetLamp(PanelLamps::kRunLamp, 0);
  lamps.SetBacklight(false);
  QCOMPARE(lamps.lampByte(), quint8(0xAF));
  QVERIFY(!QFile::exists(wd.filePath(QStringLiteral("no-such-device"))));
  QVERIFY(!QFile::exists(SimulatedPanelDevice::LogFileName()));
}

void TestPanelLamps::offThePanelTheDeviceIsSimulated() {
  qunsetenv("MOULD_HOST_ACTIONS");
  QVERIFY(dynamic_cast<SimulatedPanelDevice*>(PanelDevice::ForHost().get()));
  qputenv("MOULD_HOST_ACTIONS", "recorded");
  QVERIFY(dynamic_cast<SimulatedPanelDevice*>(PanelDevice::ForHost().get()));
  QVERIFY(dynamic_cast<SimulatedPanelDevice*>(&PanelDevice::Current()));  // none installed
}

QTEST_GUILESS_MAIN(TestPanelLamps)
#include "tst_panellamps.moc"
