#pragma once

#include <QWidget>

// The page of the help shown next (0 the first); kept while the help is
// closed, so the help opens where the operator left it.
extern int gHelpC;

// Seam of the help pages (MoJuWizard::pHelpWidget): a child of the main
// window, hidden when built, that closes itself on a tap; the pages come
// with the full help (pageCount is 0 until then). GUI thread only.
class HelpWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWidget(QWidget* parent);
  ~HelpWidget() override = default;

  int pageCount = 0;  // help pages loaded

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
