/*
 * Holds the shared skin pictures and fills them from files. The pointers stay null until
 * LoadSkinPixmaps has run, which needs an existing QGuiApplication because QPixmap does.
 */
#include "widgets/skin.h"

#include <QPixmap>
#include <QString>

QPixmap* gpPixmapBG = nullptr;
QPixmap* gpPixmapTitle = nullptr;
QPixmap* gpPixmapLine = nullptr;
QPixmap* gpPixmapEdit = nullptr;
QPixmap* gpPixmapSlideru = nullptr;
QPixmap* gpPixmapSliderd = nullptr;
QPixmap* gpPixmapSlidert = nullptr;
QPixmap* gpPixmapButton[2] = {nullptr, nullptr};
QPixmap* gpPixmapOUT[2] = {nullptr, nullptr};

namespace {
QPixmap* load(const char* file) {
  // The path is relative, so the process's working directory decides where the pictures are looked
  // for; a failed load still gives a non-null pointer.
  return new QPixmap(QStringLiteral("./images/") + QLatin1String(file));
}
}  // namespace

void LoadSkinPixmaps() {
  gpPixmapBG = load("background.png");
  gpPixmapTitle = load("title.png");
  gpPixmapLine = load("line.png");
  gpPixmapEdit = load("edit.png");
  gpPixmapSlideru = load("slideru.png");
  gpPixmapSliderd = load("sliderd.png");
  gpPixmapSlidert = load("slidert.png");
  gpPixmapButton[0] = load("buttonu.png");
  gpPixmapButton[1] = load("buttond.png");
  gpPixmapOUT[0] = load("OUT1.png");
  gpPixmapOUT[1] = load("OUT0.png");
}
