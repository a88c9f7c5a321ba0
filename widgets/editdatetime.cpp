/*
 * Lets the operator edit a date and a time and hands both to the host-actions layer as one clock
 * value. The constructor only builds and arranges the editors, which hold Qt's default date and
 * time until ShowDateTime() loads the current ones, so that call belongs before the editors are
 * used. setSysDateTime() then merges the two editors into pDateTime and passes it on.
 */
#include "widgets/editdatetime.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

#include "core/screenclass.h"
#include "platform/hostactions/hostactions.h"

namespace {

// Step arrows of an editor class: down at the left end, up at the right.
QString ArrowSheet(const char* editorClass, int arrowSize) {
  // Each arg() call replaces every occurrence of the lowest marker left, so the class name fills
  // both %1 and the size all four %2. The image paths are relative to the working directory of the
  // process.
  return QStringLiteral(
             "%1::up-button{subcontrol-origin:border;subcontrol-position:right;image: url(./images/right.png);width: %2px;height: %2px;}%1::down-button {subcontrol-origin:border;subcontrol-position:left;image: url(./images/left.png);width: %2px;height: %2px;}")
      .arg(QLatin1String(editorClass))
      .arg(arrowSize);
}

}  // namespace

EditDateTime::EditDateTime(const QString& title, QWidget* parent) : QWidget(parent) {
  const bool small = IsSmallScreen();
  setFixedHeight(small ? 50 : 80);
  QFont font{QStringLiteral("wenquanyi")};
  font.setPointSize(small ? 17 : 30);
  const QSize editorSize = small ? QSize(200, 40) : QSize(330, 60);
  const int arrowSize = small ? 40 : 60;

  pTitle = new QLabel(title, this);
  pTitle->setFont(font);
  QPalette palette = pTitle->palette();
  palette.setColor(QPalette::WindowText, Qt::yellow);
  pTitle->setPalette(palette);
  pTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  pDateTime = new QDateTime(QDateTime::currentDateTime());

  pDateEdit = new QDateEdit(this);
  pDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  pDateEdit->setFont(font);
  pDateEdit->setFixedSize(editorSize);
  pDateEdit->setAlignment(Qt::AlignCenter);
  pDateEdit->setStyleSheet(ArrowSheet("QDateEdit", arrowSize));

  pTimeEdit = new QTimeEdit(this);
  pTimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  pTimeEdit->setFont(font);
  pTimeEdit->setStyleSheet(ArrowSheet("QTimeEdit", arrowSize));
  pTimeEdit->setFixedSize(editorSize);
  pTimeEdit->setAlignment(Qt::AlignCenter);

  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(small ? 6 : 10);
  grid->setVerticalSpacing(10);
  grid->addWidget(pTitle, 0, 0);
  if (small) {
    grid->addWidget(pDateEdit, 1, 0);
    grid->addWidget(pTimeEdit, 1, 1);
  } else {
    grid->addWidget(pDateEdit, 0, 1);
    grid->addWidget(pTimeEdit, 0, 2);
  }
  // The layout fixes the widget at the size its contents need, which overrides the height set at
  // the top; the two rows of a small screen would not fit into 50 px.
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

// QDateTime is a plain value without a QObject parent, so the child clean-up of QWidget does not
// reach it.
EditDateTime::~EditDateTime() { delete pDateTime; }

void EditDateTime::ShowDateTime() {
  // One reading serves both editors; two readings around midnight could pair the old date with the
  // new time.
  const QDateTime now = QDateTime::currentDateTime();
  pDateEdit->setDate(now.date());
  pTimeEdit->setTime(now.time());
}

void EditDateTime::setSysDateTime() {
  pDateTime->setDate(pDateEdit->date());
  pDateTime->setTime(pTimeEdit->time());
  HostActions::setClock(*pDateTime);
}
