#pragma once

#include <QString>

// Keeps a damaged file of the working directory for inspection instead of
// losing it: the file is moved, through the host-actions layer, to
// "<file>.damaged-<yyyyMMdd-hhmmss>" beside it. The result is the new name,
// or empty when there was no file or it could not be moved (both logged).
// Thread: GUI thread.
QString KeepAside(const QString& file);
