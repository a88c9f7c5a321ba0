#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class Edit;
class QHBoxLayout;
class QLabel;

// IPv4 editor: a title and four octet edits separated by dots, in one row of
// fixed height per screen class. Every change of an octet clamps it to at
// most 255 and at least 0 (a text that is not a number shows 0) and emits textchange() with
// the whole dotted address; the '.' key in the first three octets sets the
// next octet to 0 and moves the focus (and so the keypads) to it. The octets
// open the numeric keypad in the editor's parent. GUI thread only.
class EditIP : public QWidget {
  Q_OBJECT
 public:
  EditIP(const QString& title, QWidget* parent);
  ~EditIP() override = default;

  // The four octets as decimal numbers joined by "." (an empty octet is 0);
  // kept in ipText too.
  QString getTextIP();
  // Walks text: characters go into the current octet (starting at the
  // first), each '.' starts the next one (after the fourth it starts the
  // fourth afresh). An octet that receives nothing keeps its text.
  void setTextIP(const QString& text);
  // Places the editor; its row fills the rectangle.
  void setGeometry(int x, int y, int w, int h);
  // Colour of the title (the dots keep theirs).
  void setTitleColor(const QColor& color);

  QLabel* pTitle;
  QLabel* pDot1;
  QLabel* pDot2;
  QLabel* pDot3;
  Edit* pOctet0;
  Edit* pOctet1;
  Edit* pOctet2;
  Edit* pOctet3;
  QHBoxLayout* pLayout;
  QColor titleColor;
  QString ipText;

 signals:
  void textchange(QString address);

 public slots:
  void SlotTextChg_0(QString text);
  void SlotTextChg_1(QString text);
  void SlotTextChg_2(QString text);
  void SlotTextChg_3(QString text);
  void SlotPressDot_0();
  void SlotPressDot_1();
  void SlotPressDot_2();

 private:
  Edit* Octet(int k) const;
  void OctetChanged(Edit* octet, const QString& text);
  void DotPressed(Edit* next);
};
