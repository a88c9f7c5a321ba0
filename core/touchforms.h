#pragma once

class QEvent;
class QObject;

// The forms in which a touch of the screen reaches the application's event
// filter, reduced to what the panel's touch handling needs. Only events to
// a window (a QWindow, before Qt hands them to the widget under them) count,
// so that each input is seen once. Qt may deliver one touch twice: as touch
// events and as mouse events it makes from them (marked as made by Qt, or
// coming from a touch screen); those mouse events, and the double-click Qt
// adds to a second click, are mirrors of an input already counted. Mouse
// events that the window system made from a touch count as the mouse: they
// are then the only form of the touch.
// Thread: GUI thread.
namespace TouchForms {

enum class Form {
  None,     // not a pointer event to a window
  Press,    // exactly the left button down (at the press and every move
            // while held); a touch point down or moving
  Release,  // the end of a press: button released, touch ended or cancelled
  Other,    // any other pointer event: a move without a button, another button
  Mirror,   // another form of an input already counted
};

Form Classify(const QObject* watched, const QEvent* event);

}  // namespace TouchForms

// Swallows a touch to its end: started at the press that wakes the screen,
// it takes every further event of that touch up to and including its
// release, and the mirrors that Qt makes of them, so that nothing under the
// finger sees any part of it.
class TouchSwallow {
 public:
  // The touch in progress is swallowed from now on, to its end.
  void Start();
  // True when the event belongs to the touch being swallowed; at its
  // release the swallowing ends (the release's mirrors are still taken).
  bool Takes(TouchForms::Form form);

 private:
  bool active_ = false;
  bool lastTaken_ = false;  // the last counted event was taken: so are its mirrors
};
