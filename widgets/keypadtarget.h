#pragma once

class Edit;

// The keypads' target: the Edit that last gained the focus, into which the
// on-screen keypads type. There is one target in the process. It is held
// weakly: an Edit that is destroyed stops being the target (the target is
// then null), so a keypad never types into a dead edit; with no target a key
// does nothing.
//
// The main window keeps its field MoJuWizard::pCurEdit as a KeypadTarget: the
// field reads and writes this one target, so the widget kit never needs the
// main window to find it.
// GUI thread only.
class KeypadTarget {
 public:
  // The current target, or null.
  static Edit* Current();
  // Makes edit (or nobody, for null) the target.
  static void Set(Edit* edit);

  // Field view of the target.
  operator Edit*() const { return Current(); }
  Edit* operator->() const { return Current(); }
  KeypadTarget& operator=(Edit* edit) {
    Set(edit);
    return *this;
  }
};
