#pragma once

#include <QString>

#include <functional>

// Hands texts meant for the operator (warnings, yes/no questions) from code
// that has no screen of its own (settings store, engine, IO board) to the
// screen layer. The main window installs a handler that shows them in the
// warning and question boxes; tests install one that records and answers.
// Without a handler a text goes to the file log and a question answers no.
// Thread: GUI thread.
namespace OperatorNotice {

enum class Kind {
  Warning,        // shown, waits for the confirm button
  WarningNoWait,  // shown, returns at once
  Question,       // yes/no; the result is true for yes
};

using Handler = std::function<bool(Kind kind, const QString& text)>;

void SetHandler(Handler handler);
void Warn(const QString& text);
void WarnNoWait(const QString& text);
bool Ask(const QString& text);

// A warning that does not wait and must not vanish under the start-up's own
// messages: while the monitor starts (between BeginStartup and EndStartup)
// it is kept, and EndStartup shows the kept ones together, one per line;
// at any other time it shows at once, like WarnNoWait.
void WarnAfterStartup(const QString& text);
// The main window's start-up brackets itself with these two.
void BeginStartup();
void EndStartup();

}  // namespace OperatorNotice
