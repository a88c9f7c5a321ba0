#pragma once

#include <QString>

// Entry point of the operation record for code without a screen of its own
// (engine, cameras, settings store): appends one entry with message text.
// The main window's InsertRecord slot is the same operation.
// Thread: GUI thread.
void InsertRecord(const QString& text);
