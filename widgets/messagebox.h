#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class ColorButton;

// The modal boxes through which the system talks to the operator: the
// dialog background stretched over the box, the message in red in the upper
// half, a white frame and big buttons below. Every box is frameless, centred
// by a fixed size per screen class (again at every show) and exposes its
// message as the property "text". exec() returns 1 for Confirm or YES and 0
// for NO. GUI thread only; the singletons live for the whole process.

// What the warning and the question share: the message, its painting and
// the centring at every show.
class MessageBoxBase : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString text READ text)
 public:
  // textTop: top of the message rectangle (box width x half its height).
  MessageBoxBase(QWidget* parent, int textTop);
  ~MessageBoxBase() override = default;

  // Stores the message and repaints a box that is already up.
  void setText(const QString& text);
  QString text() const { return text_; }
  // Where the message was last painted, in box coordinates (empty before
  // the first paint). It always lies inside the box's frame.
  QRect messageRect() const { return messageRect_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString text_;
  int textTop_;
  QRect messageRect_;
};

// One-button warning; gpWarnBox serves every warning and notice (exec() to
// wait for Confirm, show()/hide() for notices that stay up).
class WarnBox : public MessageBoxBase {
  Q_OBJECT
 public:
  explicit WarnBox(QWidget* parent = nullptr);
  ~WarnBox() override = default;

  // Runs at every show of a warning box, before it appears. The main window
  // sets it to wake the screen: while the backlight is off (isLcdOff) it
  // switches it on with LCDOnOff(1) and, when WizardPara::screenSaverTime is
  // above 0, restarts pLcdTimer with screenSaverTime x 60000 ms. Questions
  // never run it. Without a hook a warning shows without waking anything.
  using ShowHook = std::function<void()>;
  static void SetShowHook(ShowHook hook);

  ColorButton* pConfirmButton;  // "Confirm", accepts

 protected:
  void showEvent(QShowEvent* event) override;
};

// The warning of a lost camera (gpLostCameraWarnBox): it cannot be put away
// while gisLost is set; hidden then (Confirm, or anyone hiding it), it shows
// itself again at the next pass of the event loop. Once gisLost is 0 the
// operator's Confirm closes it.
class LostCameraWarnBox : public WarnBox {
  Q_OBJECT
 public:
  explicit LostCameraWarnBox(QWidget* parent = nullptr);
  ~LostCameraWarnBox() override = default;

 protected:
  void hideEvent(QHideEvent* event) override;
};

// Yes/no question; gpChooseBox serves every confirmation. Only a result of 1
// counts as yes.
class ChooseBox : public MessageBoxBase {
  Q_OBJECT
 public:
  explicit ChooseBox(QWidget* parent = nullptr);
  ~ChooseBox() override = default;

  ColorButton* pYesButton;  // "YES", accepts
  ColorButton* pNoButton;   // "NO", rejects
};

extern WarnBox* gpWarnBox;
extern LostCameraWarnBox* gpLostCameraWarnBox;
extern ChooseBox* gpChooseBox;

// Makes window the parent of a box created without one, keeping the box a
// window of its own, so that it still centres on the screen and runs modal
// (a plain setParent(window) would turn it into a child widget).
void AdoptBox(QWidget* box, QWidget* window);
