#pragma once

#include <QByteArray>
#include <QString>

#include "core/wizardpara.h"

// The user password of the settings (WizardPara::password, row "password" of
// PARAM.db) is kept as a salted hash, never as the password itself:
//   "$pbkdf2-sha256$<iterations>$<salt>$<key>"
// PBKDF2 with HMAC-SHA-256 over the whole password in UTF-8, a random salt of
// 16 bytes and a key of 32 bytes, both in base64 without padding: 87 bytes,
// inside the 99 of the field, whatever the length of the password.
// An empty field is the factory's empty password: an empty entry matches it.
// Any other text that is not of the hash form is a password stored in the
// clear by an earlier version; it still matches itself, and is replaced by
// its hash after its first use (ReplaceClearText).
// Nothing here logs, shows or sends a password or a hash.
// Thread: the pure functions on any thread; those of the records on the GUI
// thread (they touch gpWPara, gpWParaBak and the "dbIn" connection).
namespace UserPassword {

// Iterations of a new hash: about 35 ms on a current x86-64 core, paid once
// per login attempt on the GUI thread (the inspection cycle waits that long
// at most). The count is part of the stored text, so a later version may
// raise it without making the stored hashes unusable.
constexpr int kIterations = 20000;
// A stored count above this is not taken for a hash: a damaged row must not
// hold the GUI thread for minutes.
constexpr int kMaxIterations = 1000000;

enum class Match { Refused, Matched, MatchedClearText };

// PBKDF2 with HMAC-SHA-256 (RFC 8018): keyLength bytes derived from
// password and salt; empty for iterations or keyLength below 1.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyLength);

// The stored form of password, salted from the system's random source.
QByteArray HashText(const QString& password);
// The stored form with the given salt and count (salt of 16 bytes).
QByteArray HashText(const QString& password, const QByteArray& salt, int iterations);

// True when stored has the hash form: the prefix, a count of 1 to
// kMaxIterations without sign or leading zero, a salt of 16 and a key of 32
// bytes.
bool IsHashText(const QByteArray& stored);

// Checks entry against a stored field (NUL-terminated UTF-8).
Match Check(const char (&field)[kParaTextLen], const QString& entry);

// Stores password into the record: its hash, or the empty field for the
// empty password. The settings dialog's password change calls it, then saves.
void Store(WizardPara& p, const QString& password);

// After entry matched the clear-text password of gpWPara: the hash of entry
// takes its place in gpWPara, in gpWParaBak where that still holds the same
// clear text, and in row "password" of PARAM.db (the freed bytes of the old
// row are zeroed). False when the row could not be written (logged); the
// records hold the hash all the same.
bool ReplaceClearText(const QString& entry);

}  // namespace UserPassword
