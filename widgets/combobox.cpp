#include "widgets/combobox.h"

#include <QListView>
#include <QMouseEvent>

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
  installEventFilter(this);
  setFocusPolicy(Qt::NoFocus);
  pListView = new QListView(this);
  setView(pListView);
  // While the list is open it takes every press, those on the box among
  // them: its frame the presses beside the list, the list those on an item
  // (the style may lay the list over the box).
  if (QWidget* container = pListView->parentWidget()) container->installEventFilter(this);
  pListView->viewport()->installEventFilter(this);
}

void ComboBox::setItemHeight(int px) {
  setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item{height:%1px;}").arg(px) +
                QStringLiteral("QComboBox::tab-bar{border-width:0px;}"));
}

void ComboBox::setItemWidth(int px) { pListView->setFixedWidth(px); }

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == this) {
      emit clicked();
    } else {
      // A press taken by the open list counts where it lands on the box.
      const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      if (rect().contains(mapFromGlobal(global))) emit clicked();
    }
  }
  return QComboBox::eventFilter(watched, event);
}
