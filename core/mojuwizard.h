#pragma once

#include <QWidget>

// The main window and inspection controller (gpWin). It covers the whole
// screen; its constructor performs the start-up of the monitor.
// Thread: GUI thread.
class MoJuWizard : public QWidget {
  Q_OBJECT
 public:
  explicit MoJuWizard(QWidget* parent = nullptr);
};

extern MoJuWizard* gpWin;
