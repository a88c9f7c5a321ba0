#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

// Style-sheet utility of the widget kit: fills fixed Qt style-sheet templates
// with colours, given by the caller or taken from one of four colour schemes,
// and sets the result on the widget it is handed, replacing that widget's
// previous sheet. It keeps no state: an instance may be made for one call and
// destroyed; the sheet stays on the target. Colour texts ("#RRGGBB") are
// passed to Qt's style-sheet parser unchanged. GUI thread only.
class C_Type_COM : public QWidget {
  Q_OBJECT
 public:
  enum C_Color { Black = 0, Green = 1, Blue = 2, Red = 3 };

  explicit C_Type_COM(QWidget* parent = nullptr);
  ~C_Type_COM() override = default;

  // Focus policy Qt::NoFocus, then the three button rules (normal, hover,
  // pressed); each colour pair is taken background first.
  void setBtnQss(QPushButton* button, QString normalBackground, QString normalText,
                 QString hoverBackground, QString hoverText, QString pressedBackground,
                 QString pressedText);
  // The six button colours of the scheme; a scheme outside 0..3 changes nothing.
  void setBtnQss(QPushButton* button, C_Color scheme);

  // The normal-border rule and the focus-border rule of a line edit.
  void setTxtQss(QLineEdit* edit, QString normalBorder, QString focusBorder);
  // Normal border "#DCE4EC" and the scheme's focus border; outside 0..3 nothing.
  void setTxtQss(QLineEdit* edit, C_Color scheme);

  // The five rules of a horizontal slider (groove, sub-page, handle, then two
  // fixed rules).
  void setSliderQss(QSlider* slider, QString grooveColour, QString subPageColour,
                    QString handleColour);
  // Groove "#FFFBF0", the scheme's accent for sub-page and handle; outside
  // 0..3 nothing.
  void setSliderQss(QSlider* slider, C_Color scheme);

  // The bar rule (bar colour as background and border) and the chunk rule.
  void setBarQss(QProgressBar* bar, QString barColour, QString chunkColour);
  // Does nothing for any scheme.
  void setBarQss(QProgressBar* bar, C_Color scheme);

 public slots:
  // Does nothing.
  void initForm();
};
