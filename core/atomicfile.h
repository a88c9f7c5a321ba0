#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path by data so that a power cut at any moment leaves
// either the old or the new content, never a torn file: the data goes to a
// temporary file beside it, is flushed to the disk, and is renamed over the
// old one. False when any step fails (the old file then stays as it was).
// Thread: any.
bool WriteFileAtomically(const QString& path, const QByteArray& data);
