/*
 * Builds style sheets for buttons, line edits, sliders and progress bars from colours given as
 * strings. For buttons, line edits and sliders, the overload taking a scheme looks up its row in
 * kSchemes and passes the colours on to the overload taking strings. Each string overload replaces
 * the widget's whole style sheet, so the last call wins and nothing adds up.
 */
#include "widgets/ctypecom.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStringList>

namespace {

// One row of the colour-scheme table.
struct Scheme {
  const char* normalBackground;
  const char* normalText;
  const char* hoverBackground;
  const char* hoverText;
  const char* pressedBackground;
  const char* pressedText;
  const char* focusBorder;   // line edit with the focus
  const char* sliderAccent;  // slider sub-page and handle
};

// The scheme's numeric value is the row index, so the rows must stay in the order of the C_Color
// values. In row 0 the hover colours equal the normal ones, so hovering changes nothing there.
constexpr Scheme kSchemes[] = {
    {"#323232", "#FFFFFF", "#323232", "#FFFFFF", "#C8934A", "#FFFFFF", "#34495E", "#191532"},
    {"#1ABC9C", "#E6F8F5", "#2EE1C1", "#FFFFFF", "#16A086", "#A7EEE6", "#1ABC9C", "#1ABC9C"},
    {"#3498DB", "#FFFFFF", "#5DACE4", "#E5FEFF", "#2483C7", "#A0DAFB", "#3498DB", "#3498DB"},
    {"#E74C3C", "#FFFFFF", "#EC7064", "#FFF5E7", "#DC2D1A", "#F5A996", "#E74C3C", "#E74C3C"},
};

// The border without focus is the same in every scheme; only the focus border varies.
constexpr const char* kEditNormalBorder = "#DCE4EC";
constexpr const char* kSliderGroove = "#FFFBF0";

// The scheme's row, or null for a value outside 0..3.
const Scheme* SchemeRow(C_Type_COM::C_Color scheme) {
  const int i = static_cast<int>(scheme);
  // The limit 3 belongs to the four rows of kSchemes and has to change with them. A value of 4
  // gives null, and the callers then leave the widget as it was.
  if (i < 0 || i > 3) return nullptr;
  return &kSchemes[i];
}

QString C(const char* colour) { return QLatin1String(colour); }

}  // namespace

C_Type_COM::C_Type_COM(QWidget* parent) : QWidget(parent) {}

void C_Type_COM::initForm() {}

void C_Type_COM::setBtnQss(QPushButton* button, QString normalBackground, QString normalText,
                           QString hoverBackground, QString hoverText, QString pressedBackground,
                           QString pressedText) {
  // This outlasts the style sheet: the button no longer takes the focus by click or Tab.
  button->setFocusPolicy(Qt::NoFocus);
  QStringList qss;
  // The text colour fills %1 and the background %2, the reverse of the parameter order.
  qss << QStringLiteral(
             "QPushButton{border-style:none;padding:3px;border-radius:5px;color:%1;background:%2;}")
             .arg(normalText)
             .arg(normalBackground);
  qss << QStringLiteral("QPushButton:hover{color:%1;background:%2;}")
             .arg(hoverText)
             .arg(hoverBackground);
  // This rule must follow the hover rule. A button pressed with the mouse is usually hovered too,
  // and of two equally specific rules the later one wins.
  qss << QStringLiteral("QPushButton:pressed{color:%1;background:%2;}")
             .arg(pressedText)
             .arg(pressedBackground);
  button->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setBtnQss(QPushButton* button, C_Color scheme) {
  const Scheme* s = SchemeRow(scheme);
  if (!s) return;
  // The order here must match the parameters: background before text, for normal, hover and
  // pressed in turn.
  setBtnQss(button, C(s->normalBackground), C(s->normalText), C(s->hoverBackground),
            C(s->hoverText), C(s->pressedBackground), C(s->pressedText));
}

void C_Type_COM::setTxtQss(QLineEdit* edit, QString normalBorder, QString focusBorder) {
  QStringList qss;
  qss << QStringLiteral(
             "QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid %1;}")
             .arg(normalBorder);
  // Both borders are 2 px wide, so the text does not shift when the focus comes or goes.
  qss << QStringLiteral("QLineEdit:focus{border:2px solid %1;}").arg(focusBorder);
  edit->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setTxtQss(QLineEdit* edit, C_Color scheme) {
  const Scheme* s = SchemeRow(scheme);
  if (!s) return;
  setTxtQss(edit, C(kEditNormalBorder), C(s->focusBorder));
}

void C_Type_COM::setSliderQss(QSlider* slider, QString grooveColour, QString subPageColour,
                              QString handleColour) {
  const int height = 14;
  const int radius = 4;
  QStringList qss;
  qss << QStringLiteral(
             "QSlider::groove:horizontal,QSlider::add-page:horizontal{height:%2px;border-radius:%3px;background:%1;}")
             .arg(grooveColour)
             .arg(height)
             .arg(radius);
  qss << QStringLiteral(
             "QSlider::sub-page:horizontal{height:%2px;border-radius:%3px;background:%1;}")
             .arg(subPageColour)
             .arg(height)
             .arg(radius);
  // The handle reaches 3 px beyond the groove above and below, so on the 14 px groove it is 20 px
  // high. %3 stands in the text twice, and one arg() call fills both places.
  qss << QStringLiteral(
             "QSlider::handle:horizontal{width:%2px;margin-top:-%3px;margin-bottom:-%3px;border-radius:%4px;background:qradialgradient(spread:pad,cx:0.5,cy:0.5,radius:0.5,fx:0.5,fy:0.5,stop:0.6 #FFFFFF,stop:0.8 %1);}")
             .arg(handleColour)
             .arg(16)
             .arg(3)
             .arg(6);
  qss << QStringLiteral(
      "QSlider {background:rgb(170,170,170);margin:5px;padding:2px;height:10px;border-radius:4px}");
  qss << QStringLiteral(
      "QSlider::sub-page:horizontal{background:qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:1 rgba(50,50,50, 255), stop:0 blue)}");
  slider->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setSliderQss(QSlider* slider, C_Color scheme) {
  const Scheme* s = SchemeRow(scheme);
  if (!s) return;
  setSliderQss(slider, C(kSliderGroove), C(s->sliderAccent), C(s->sliderAccent));
}

void C_Type_COM::setBarQss(QProgressBar* bar, QString barColour, QString chunkColour) {
  const int height = 8;
  const int radius = 8;
  QStringList qss;
  // barColour fills both places of %1, so the border has the colour of the background and does not
  // stand out.
  qss << QStringLiteral(
             "QProgressBar{font:9pt;height:%2px;background:%1;border-radius:%3px;text-align:center;border:1px solid %1;}")
             .arg(barColour)
             .arg(height)
             .arg(radius);
  qss << QStringLiteral("QProgressBar:chunk{border-radius:%2px;background-color:%1;}")
             .arg(chunkColour)
             .arg(radius);
  bar->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setBarQss(QProgressBar*, C_Color) {}
