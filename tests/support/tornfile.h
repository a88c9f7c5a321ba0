#pragma once

#include <QString>

// Damages a file as a torn write leaves a database: its first 4 KiB (the
// first SQLite page, with the table list) stay, everything after them is
// overwritten with a fixed pattern. False when the file is not longer than
// two such pages or cannot be written. Thread: the caller's.
bool OverwriteAfterFirstPage(const QString& path);
