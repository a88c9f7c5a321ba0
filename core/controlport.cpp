/*
 * Translates between the logical inputs and outputs of the inspection logic and the bit words
 * exchanged with the IO board. Outputs collect in outBits and reach the IO thread only through
 * IOFlashOut; IOInTrigger fetches the input word, and IOState reads the copy it left behind.
 * Inversion and routing are looked up in gpWPara on each call, and while it is null every point is
 * plain.
 */
#include "core/controlport.h"

#include <glog/logging.h>

#include "core/globals.h"
#include "core/iowords.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/oprecord.h"
#include "core/seriallink.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"

SerialLink* gpCom = nullptr;
ControlPort* gpControlIO = nullptr;

namespace {

constexpr int kLanIoInitFailed = 40;  // "IO initialization failed!"
constexpr int kLanIoSilent = 515;     // "IO board not responding, ..."

// Bit of the output word that logical output drives.
int OutputBit(int output) {
  // The setting holds the output number plus one, 0 for no routing: 3 sends output 2 (Alrm) to bit
  // 3, and bit 2 is then left alone.
  const int routed = gpWPara ? gpWPara->output4Function : 0;
  return (routed != 0 && routed == output + 1) ? IoOutput::Spare : output;
}

bool OutputInverted(int output) { return gpWPara && gpWPara->outInitState[output] != 0; }

bool InputInverted(int input) { return gpWPara && gpWPara->inputInvert[input] != 0; }

void ReportPortFailure(const QString& path, const QString& why) {
  LOG(INFO) << "IO board: serial link " << path.toStdString()
            << " not opened: " << why.toStdString();
  InsertRecord(LanStr(kLanIoInitFailed));
  // Told once the start-up has ended, so that neither the start-up message
  // nor a start-up box covers it, and nothing waits for the operator.
  OperatorNotice::WarnAfterStartup(LanStr(kLanIoInitFailed));
}

// GUI thread: the IO thread found the board silent.
void TellBoardSilent() {
  InsertRecord(LanStr(kLanIoSilent));
  OperatorNotice::WarnAfterStartup(LanStr(kLanIoSilent));
}

}  // namespace

QString IoDevicePath(int com) { return QStringLiteral("/dev/ttyS%1").arg(com > 0 ? com + 1 : 0); }

QString IoDeviceName() {
  const QString custom = qEnvironmentVariable("MOULD_IO_DEVICE");
  return custom.isEmpty() ? IoDevicePath(gisCOM) : custom;
}

void ComInit() {
  delete gpCom;
  gpCom = nullptr;
  auto* link = new TermiosSerialLink;
  // Stored before the open, so that a link that fails to open still reaches the IO thread, which
  // can try it again.
  gpCom = link;
  const QString path = IoDeviceName();
  // With MOULD_IO_DEVICE set the && ends early and permit is not asked.
  if (qEnvironmentVariableIsEmpty("MOULD_IO_DEVICE") &&
      !HostActions::permit(QStringLiteral("open serial port %1").arg(path))) {
    ReportPortFailure(path, QStringLiteral("host actions are not live"));
    return;
  }
  if (!link->open(path)) {
    ReportPortFailure(path, link->error());
    return;
  }
  LOG(INFO) << "IO board: serial link " << path.toStdString() << " open";
}

bool ComSend(int command, int value) { return SendIoCommand(gpCom, command, value); }

ControlPort::ControlPort() {
  // Previous levels start as raw low, so a plain input that is already high counts as risen on its
  // first IOInTrigger.
  for (bool& b : inPrev) b = false;
  inBits = 0;
  ComInit();
  pIOThread = new IOThread(gpCom, &gIoWords);
  // The thread object lives on the GUI thread: the signal arrives queued here.
  QObject::connect(pIOThread, &IOThread::boardSilent, pIOThread, &TellBoardSilent,
                   Qt::QueuedConnection);
  // Needs pIOThread, and comes before start so that the thread finds the cleared word already
  // published.
  IOResetAllOut();
  IOFlashOut();
  pIOThread->start(QThread::InheritPriority);
}

void ControlPort::StopPolling() {
  if (!pIOThread) return;
  pIOThread->stop();
  pIOThread->wait();
}

void ControlPort::IOSetOut(int output, int on) {
  if (output < 0 || output >= kIoPoints) return;
  // The != acts as an exclusive or: "on" for an inverted output gives level 0, "off" gives 1.
  const int level = (on != 0) != OutputInverted(output) ? 1 : 0;
  const int bit = OutputBit(output);
  outBits = (outBits & ~(1 << bit)) | (level << bit);
}

void ControlPort::IOResetAllOut() {
  for (int i = 0; i < kIoPoints; ++i) IOSetOut(i, 0);
}

void ControlPort::IOFlashOut() { pIOThread->PublishOutputs(outBits); }

int ControlPort::IOState(int kind, int index) {
  if (index < 0 || index >= kIoPoints) return 0;
  if (kind != 0) return (outBits >> index) & 1;
  return ((inBits >> index) & 1) ^ (InputInverted(index) ? 1 : 0);
}

int ControlPort::IOOutState(int output) {
  if (output < 0 || output >= kIoPoints) return 0;
  return ((outBits >> OutputBit(output)) & 1) ^ (OutputInverted(output) ? 1 : 0);
}

void ControlPort::applySafetyDoorRule() {
  const int inv = InputInverted(IoInput::Safety) ? 1 : 0;
  // inPrev[Safety] moves on only in IOInTrigger(Safety); until then, calls for other inputs see
  // the same closed-to-open change and apply the rule again.
  const int wasClosed = (inPrev[IoInput::Safety] ? 1 : 0) ^ inv;
  const int isClosed = ((inBits >> IoInput::Safety) & 1) ^ inv;
  if (!(wasClosed == 1 && isClosed == 0)) return;
  if (IOOutState(IoOutput::Alrm)) IOSetOut(IoOutput::Alrm, 0);
  // Sends the whole of outBits, including changes made by earlier IOSetOut calls and not yet
  // published.
  IOFlashOut();
  gisSafeDoorOpen = true;
}

int ControlPort::IOInTrigger(int input) {
  inBits = gIoWords.inputs();
  const int substitute = gpWPara ? gpWPara->input4Function : 0;
  if (substitute != 0) {
    const int target = substitute == In4Open     ? IoInput::Open
                       : substitute == In4Safety ? IoInput::Safety
                                                 : IoInput::Back;
    // The spare level overwrites the target bit, and bit 3 keeps its own: with target 0, 0b1000
    // becomes 0b1001. The target's inversion is applied later.
    const int spare = (inBits >> IoInput::Spare) & 1;
    inBits = (inBits & ~(1 << target)) | (spare << target);
  }
  // Runs before inPrev is updated below, or a call for Safety would lose the edge; an index out of
  // range still gets this far.
  applySafetyDoorRule();
  if (input < 0 || input >= kIoPoints) return 0;
  const int raw = (inBits >> input) & 1;
  const int inv = InputInverted(input) ? 1 : 0;
  // Both levels are compared after inversion: an inverted input going from raw 1 to 0 goes from
  // logical 0 to 1 and counts as risen.
  const int rose = (((inPrev[input] ? 1 : 0) ^ inv) == 0 && (raw ^ inv) == 1) ? 1 : 0;
  inPrev[input] = raw != 0;
  return rose;
}
