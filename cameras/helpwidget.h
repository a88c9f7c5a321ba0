#pragma once

#include <QWidget>

// Seam of the help pages (MoJuWizard::pHelpWidget): a child of the main
// window, hidden when built, that closes itself on a tap; the pages come
// with the full help. GUI thread only.
class HelpWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWidget(QWidget* parent);
  ~HelpWidget() override = default;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
