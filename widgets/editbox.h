#pragma once

#include <QString>
#include <QWidget>

class ColorButton;
class Edit;
class QHBoxLayout;
class QLabel;

// Titled value box of the settings screens: a title, then "- 5", "- 1", the
// number edit, "+ 1", "+ 5" in one row of fixed size. Every change of the
// number is clamped into min..max and announced by valueChanged(int) (twice
// for a corrected text: the nested change first, then the outer one). The
// step buttons repeat while held. Size type 4 is the settings dialog's box,
// 3 the beginner wizard's, which shows only "- 1" and "+ 1".
// GUI thread only; the children belong to the box.
class EditBox : public QWidget {
  Q_OBJECT
 public:
  EditBox(int min, int max, QWidget* parent, const QString& title, int sizeType);
  ~EditBox() override = default;

  ColorButton* pAddOne;
  ColorButton* pSubOne;
  ColorButton* pAddFive;
  ColorButton* pSubFive;
  Edit* pEdit;
  QLabel* pTitle;
  QHBoxLayout* pLayout;
  int min;
  int max;
  int sizeType;
  QString title;

 signals:
  void valueChanged(int value);

 public slots:
  // value() + 1, - 1, + 5, - 5 through setValue (the range check clamps).
  void AddOne();
  void SubOne();
  void AddFive();
  void SubFive();
  int value();
  // Sets the number; the range check runs when the shown text changes.
  void setValue(int value);
  // Clamps the edit's number into min..max and emits valueChanged.
  void CheckRange(QString text);
  // Replaces the title, never the value.
  void setText(QString text);

 protected:
  // Paints nothing: the children paint.
  void paintEvent(QPaintEvent* event) override;
};
