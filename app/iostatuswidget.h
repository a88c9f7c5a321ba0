#pragma once

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>

class MoJuWizard;

// The IO status bar along the bottom edge of the main screen: one lamp per
// shown input and output with its name beneath, the area-group lamps when
// the NG pulse option is on, the login state and the date, time and last
// cycle time. It keeps no state: every repaint draws from the settings in
// force (gpWPara), the IO names (gaName), the logical IO states of
// gpControlIO and the main window. A tap on the bar logs the operator out.
// It paints no background of its own, so each of its repaints also repaints
// what lies beneath it: the inspection cycle asks it to repaint only what it
// shows that has changed (Refresh). GUI thread only.
class IOStatusWidget : public QWidget {
  Q_OBJECT
 public:
  // Child of the main window along its bottom edge, gShowW wide.
  explicit IOStatusWidget(MoJuWizard* parent);
  ~IOStatusWidget() override = default;

  // Height of the bar in the current screen class.
  static int BarHeight();

  // One lamp as drawn: its picture rectangle, the box of its name (both in
  // bar coordinates), the name and the logical state (0 or 1).
  struct Lamp {
    QRect lamp;
    QRect nameBox;
    QString name;
    int state = 0;
  };
  // The lamps of the settings and IO states now, inputs first, in drawing order.
  QList<Lamp> Lamps() const;
  // Where the status texts start: the left edge of the last name box plus
  // the start offset of the screen class.
  static int StatusTextX(const QList<Lamp>& lamps);
  // Entry 110 filled with the local date and time and the cycle time in
  // 0.1 s, shown with one decimal in at least four characters.
  static QString CycleText(const QDateTime& now, int cycleTime);

  // Set by the main window: its login level (MoJuWizard::userLevel), its
  // last cycle time (MoJuWizard::cycleTime, 0.1 s) and the log-out of a tap
  // (userLevel = Unlogged). Without them the bar shows level 0 and cycle 0
  // and a tap only repaints.
  std::function<int()> userLevel;
  std::function<int()> cycleTime;
  std::function<void()> logOut;
  // The clock of the status text; the local time when empty.
  std::function<QDateTime()> clock;

  // Asks for a repaint when a lamp state, the shown lamps, the login state,
  // the cycle time, the language or the second of the clock differ from the
  // last paint; true when it asked. Called by the cycle at every pass. Only
  // what changed is repainted (and with it only that part of the views
  // beneath): the pictures of the lamps whose state changed and the status
  // texts when the login, the cycle time or the second changed; the whole
  // bar when the lamps, their names or the language changed.
  bool Refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // What a paint shows, in a few numbers.
  struct Shown {
    qint64 second = -1;  // of the clock, since 1970
    int inputs = 0;      // logical states, bit i = input i
    int outputs = 0;     // logical states, bit j = output j
    int level = 0;
    int cycle = 0;
    int language = 0;
    quint32 layout = 0;  // digest of the settings that choose the lamps and the login text
    bool operator==(const Shown& o) const {
      return second == o.second && inputs == o.inputs && outputs == o.outputs && level == o.level &&
             cycle == o.cycle && language == o.language && layout == o.layout;
    }
  };
  Shown Now() const;
  QDateTime ClockNow() const;
  // What a paint of now (with lamps, as Lamps() gives them now) must cover,
  // from what the last paint showed.
  QRegion Changed(const Shown& now, const QList<Lamp>& lamps) const;

  Shown painted_;
  QList<Lamp> paintedLamps_;  // as the last paint drew them
};
