#pragma once

#include <QColor>
#include <QRgb>

// The colours of the camera views' overlay and pixel marks and of the
// result images, defined once.
// The outline and text colours are Qt's named colours; the alarm-area
// colour is "#E9967A". Pixel marks are written into the display buffer
// as pure red and cyan.
namespace ViewColours {
inline const QColor kGreen{Qt::green};        // 0, 255, 0: OK outlines, counters
inline const QColor kRed{Qt::red};            // 255, 0, 0: NG outlines and defect boxes
inline const QColor kCyan{Qt::cyan};          // 0, 255, 255: resampling, the edited polygon point
inline const QColor kBlue{Qt::blue};          // 0, 0, 255: filter size
inline const QColor kDarkBlue{Qt::darkBlue};  // 0, 0, 128: outlines on the live screen
inline const QColor kAlarmArea{0xE9, 0x96, 0x7A};  // "#E9967A": alarm area
constexpr QRgb kDefectMark = 0xFFFF0000u;          // red
constexpr QRgb kIgnoreMark = 0xFF00FFFFu;          // cyan
}  // namespace ViewColours
