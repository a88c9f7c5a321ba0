#pragma once

#include <QPoint>
#include <QSize>

// Where an edit's keypad stands in its host widget. at is the place below
// the edit (its left edge, 5 px under its bottom), in host coordinates.
//   - a pad that would pass the host's right edge is moved left until the
//     right edges meet;
//   - a pad that would reach within 49 px of the screen's bottom (screenH)
//     moves up by its height plus 45 (above an edit 40 px high);
//   - then a pad that would pass the host's bottom is moved up until the
//     bottom edges meet.
// No lower bound is applied: a host smaller than the pad gets negative places.
QPoint KeypadPlace(QPoint at, QSize pad, QSize host, int screenH);
