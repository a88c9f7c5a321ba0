#pragma once

#include <QComboBox>

class QListView;

// Drop-down list of the dialogs: takes no focus, has a list view of its own
// (pListView, whose width setItemWidth fixes) and emits clicked() on every
// press on the box, before the press goes on to the box, so the list still
// opens. A press on the box while its list is open emits clicked() as well
// (the open list takes that press and closes; a press on the list outside
// the box's place is no press on the box). GUI thread only.
class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ComboBox(QWidget* parent);
  ~ComboBox() override = default;

  // Replaces the box's style sheet with one that gives the list items the
  // height px.
  void setItemHeight(int px);
  // Fixes the width of the list to px.
  void setItemWidth(int px);

  QListView* pListView;

 signals:
  void clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
