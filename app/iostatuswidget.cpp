#include "app/iostatuswidget.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include "app/mojuwizard.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/ionames.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "core/wizardpara.h"
#include "widgets/skin.h"

namespace {

constexpr int kUnloggedEntry = 156;
constexpr int kLoggedEntry = 308;
constexpr int kCycleEntry = 110;

struct Metrics {
  int height;          // bar height
  int lampW, lampH;    // lamp picture
  int pitch;           // from one lamp to the next
  int namePt, nameH;   // name font and name box height
  int oneRowNameY;     // name box top in the one-row layout
  int statusPt;        // status font
  int statusBaseline;  // status text baseline from the bar's top
  int statusStart;     // status text start after the last name box's left edge
  int loginAdvance;    // advance after the login text, without the language part
};

constexpr Metrics kSmall{50, 30, 40, 35, 10, 12, 50 - 17, 16, 40, 40, 60};
constexpr Metrics kLarge{180, 70, 80, 75, 16, 18, 180 - 23, 35, 155, 150, 150};

constexpr int kFirstLampX = 7;
constexpr int kInputOutputGap = 20;
constexpr int kInputs = 9;
constexpr int kMultiOutputNameBase = 9;  // gaName index of output 0 in the multi-detection mode
constexpr int kOutputNameBase = 4;       // ... in the other modes

const Metrics& M() { return IsSmallScreen() ? kSmall : kLarge; }

int InputState(int i) { return gpControlIO ? gpControlIO->IOState(0, i) : 0; }
// Logical state of an output (1 = on, whatever its inversion or routing).
int OutputState(int j) { return gpControlIO ? gpControlIO->IOOutState(j) : 0; }

}  // namespace

IOStatusWidget::IOStatusWidget(MoJuWizard* parent) : QWidget(parent) {
  const int h = BarHeight();
  setGeometry(0, gShowH - h, gShowW, h);
}

int IOStatusWidget::BarHeight() { return M().height; }

QList<IOStatusWidget::Lamp> IOStatusWidget::Lamps() const {
  const Metrics& m = M();
  const WizardPara* p = gpWPara;
  const bool multi = p && p->machineMode == MultiDetect;
  const bool twoRows = multi && !IsSmallScreen();
  const int h = m.height;

  // Which points are shown.
  bool input[kInputs] = {};
  QList<int> outputs = {0, 1, 2, 3};
  if (!multi) {
    for (int i = 0; i < 4; ++i) input[i] = true;
  } else {
    input[1] = true;
    for (int d = 0; d < kMaxDetections; ++d) {
      const int t = p->detectTrigger[d];
      if (t >= 0 && t < kInputs) input[t] = true;
    }
    for (int i = 4; i < kInputs; ++i)
      if (p->ioCount < i) input[i] = false;
    for (int j = 4; j < kInputs; ++j)
      if (p->ioCount >= j) outputs << j;
  }
  const int outputNameBase = multi ? kMultiOutputNameBase : kOutputNameBase;

  QList<Lamp> lamps;
  const int inTop = twoRows ? h - 2 * m.lampH - 10 : h - m.lampH - 5;
  const int inNameY = twoRows ? h - m.lampH - 30 : m.oneRowNameY;
  const int outTop = h - m.lampH - 5;
  const int outNameY = twoRows ? h - 26 : m.oneRowNameY;
  auto add = [&](int x, int top, int nameY, const QString& name, int state) {
    lamps << Lamp{QRect(x, top, m.lampW, m.lampH), QRect(x, nameY, m.lampW, m.nameH), name, state};
  };

  int x = kFirstLampX;
  for (int i = 0; i < kInputs; ++i) {
    if (!input[i]) continue;
    if (i == 0) x = kFirstLampX;
    else if (i == 1) x = kFirstLampX + m.pitch;
    else x += m.pitch;
    add(x, inTop, inNameY, gaName[i], InputState(i));
  }
  x = twoRows ? kFirstLampX : x + m.lampW + kInputOutputGap;
  bool first = true;
  for (int j : outputs) {
    if (!first) x += m.pitch;
    first = false;
    add(x, outTop, outNameY, gaName[outputNameBase + j], OutputState(j));
  }
  if (p && p->thimblePulseOnNgNoAlarm) {
    for (int g = 0; g < 4; ++g) {
      x += m.pitch;
      add(x, outTop, outNameY, QStringLiteral(" N %1 ").arg(g + 1),
          OutputState(IoOutput::AreaGroup1 + g));
    }
  }
  return lamps;
}

int IOStatusWidget::StatusTextX(const QList<Lamp>& lamps) {
  const int last = lamps.isEmpty() ? 0 : lamps.last().nameBox.left();
  return last + M().statusStart;
}

QString IOStatusWidget::CycleText(const QDateTime& now, int cycleTime) {
  return LanStr(kCycleEntry)
      .arg(now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")),
           QStringLiteral("%1").arg(cycleTime / 10.0, 4, 'f', 1));
}

QDateTime IOStatusWidget::ClockNow() const {
  return clock ? clock() : QDateTime::currentDateTime();
}

IOStatusWidget::Shown IOStatusWidget::Now() const {
  Shown s;
  // The second changes at the same instant in UTC and local time; the UTC
  // clock needs no time-zone look-up (which reads the zone file's state).
  s.second = clock ? clock().toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
  for (int i = 0; i < kIoPoints; ++i) {
    s.inputs |= InputState(i) << i;
    s.outputs |= OutputState(i) << i;
  }
  s.level = userLevel ? userLevel() : 0;
  s.cycle = cycleTime ? cycleTime() : 0;
  s.language = gLan;
  if (const WizardPara* p = gpWPara) {
    quint32 digest = quint32(p->machineMode) * 31u + quint32(p->ioCount);
    for (int d = 0; d < kMaxDetections; ++d) digest = digest * 31u + quint32(p->detectTrigger[d]);
    s.layout = digest * 4u + (p->thimblePulseOnNgNoAlarm ? 2u : 0u) + (p->isPswUsed ? 1u : 0u);
  }
  return s;
}

bool IOStatusWidget::Refresh() {
  const Shown now = Now();
  if (now == painted_) return false;
  update(Changed(now, Lamps()));
  return true;
}

QRegion IOStatusWidget::Changed(const Shown& now, const QList<Lamp>& lamps) const {
  const QRegion whole(rect());
  // Lamps that may stand elsewhere or read otherwise: all of it.
  if (painted_.second < 0 || now.layout != painted_.layout || now.language != painted_.language)
    return whole;
  if (lamps.size() != paintedLamps_.size()) return whole;
  QRegion changed;
  for (int i = 0; i < lamps.size(); ++i) {
    const Lamp& a = lamps[i];
    const Lamp& b = paintedLamps_[i];
    if (a.lamp != b.lamp || a.nameBox != b.nameBox || a.name != b.name) return whole;
    if (a.state != b.state) changed += a.lamp;
  }
  if (now.second != painted_.second || now.level != painted_.level || now.cycle != painted_.cycle) {
    const int x = StatusTextX(lamps);
    changed += QRect(x, 0, width() - x, height());
  }
  // A change no lamp or text shows: the whole bar, once, as it is painted.
  return changed.isEmpty() ? whole : changed;
}

void IOStatusWidget::paintEvent(QPaintEvent* event) {
  const Metrics& m = M();
  // What is shown now counts as painted only when this paint covers all
  // that changed (a repaint of a view beneath paints only the bar's part
  // above that view).
  const Shown now = Now();
  const QList<Lamp> lamps = Lamps();
  if ((Changed(now, lamps) - event->region()).isEmpty()) {
    painted_ = now;
    paintedLamps_ = lamps;
  }
  QPainter painter(this);
  painter.setFont(PanelFont(m.namePt));
  for (const Lamp& lamp : lamps) {
    const QPixmap* picture = gpPixmapOUT[lamp.state ? 1 : 0];
    if (picture && !picture->isNull()) painter.drawPixmap(lamp.lamp, *picture, picture->rect());
    painter.setPen(QColor(0, 255, 255));
    painter.drawText(lamp.nameBox, Qt::AlignCenter, lamp.name);
  }

  painter.setFont(PanelFont(m.statusPt));
  int x = StatusTextX(lamps);
  if (gpWPara && gpWPara->isPswUsed) {
    const bool unlogged = !userLevel || userLevel() == 0;
    painter.setPen(unlogged ? Qt::red : Qt::green);
    painter.drawText(x, m.statusBaseline, LanStr(unlogged ? kUnloggedEntry : kLoggedEntry));
    x += m.loginAdvance + 20 * gLan;
  }
  painter.setPen(Qt::green);
  painter.drawText(x, m.statusBaseline, CycleText(ClockNow(), cycleTime ? cycleTime() : 0));
}

void IOStatusWidget::mousePressEvent(QMouseEvent* event) {
  if (logOut) logOut();
  update();
  event->accept();
}
