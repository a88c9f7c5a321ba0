#pragma once

#include <QString>
#include <QWidget>

class QDateEdit;
class QDateTime;
class QLabel;
class QTimeEdit;

// Date and time editors beside (large screens) or under (small screens) a
// yellow title: "yyyy-MM-dd" and "HH:mm:ss", each with its step-down arrow
// ("./images/left.png") at the left end and its step-up arrow
// ("./images/right.png") at the right end. setSysDateTime() sets the system
// clock from them through the host-actions layer (only recorded unless the
// panel runs live). GUI thread only.
class EditDateTime : public QWidget {
  Q_OBJECT
 public:
  EditDateTime(const QString& title, QWidget* parent);
  ~EditDateTime() override;

  // Loads the current local date and time into the editors.
  void ShowDateTime();
  // Sets the system clock to the local date and time of the editors
  // (HostActions::setClock). A refused clock change is not reported.
  void setSysDateTime();

  QDateEdit* pDateEdit;
  QTimeEdit* pTimeEdit;
  QLabel* pTitle;
  QDateTime* pDateTime;  // work value of setSysDateTime
};
