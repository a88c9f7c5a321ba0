/*
 * Publishes the window as gpWin and fixes it to the primary screen's size, kept in gShowW and
 * gShowH.
 */
#include "core/mojuwizard.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/globals.h"

MoJuWizard* gpWin = nullptr;

MoJuWizard::MoJuWizard(QWidget* parent) : QWidget(parent) {
  gpWin = this;
  setWindowFlags(Qt::CustomizeWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  gShowW = screen.width();
  gShowH = screen.height();
  setFixedSize(gShowW, gShowH);
}
