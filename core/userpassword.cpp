/*
 * Turns passwords into salted PBKDF2 texts, checks entries against them, and moves clear-text
 * fields over to the hashed form. Parse() is the gate: Check() derives a key with the stored salt
 * and count only when the text has the exact hash form, and otherwise compares it as plain text. A
 * MatchedClearText result is the cue for ReplaceClearText(), which relies on Store() to rewrite
 * the record before the row is saved.
 */
#include "core/userpassword.h"

#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <glog/logging.h>

#include <cstring>

#include "core/globals.h"

namespace UserPassword {
namespace {

const QByteArray kPrefix = QByteArrayLiteral("$pbkdf2-sha256$");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

struct Parsed {
  int iterations = 0;
  QByteArray salt;
  QByteArray key;
};

// Strict base64 (no padding, no other characters) of exactly bytes bytes.
bool DecodeExact(const QByteArray& text, int bytes, QByteArray* out) {
  // Length without padding, rounded up: 16 bytes give 66 / 3 = 22 characters, 32 bytes give 130 /
  // 3 = 43.
  const int chars = (bytes * 4 + 2) / 3;
  if (text.size() != chars) return false;
  const QByteArray::FromBase64Result r = QByteArray::fromBase64Encoding(
      text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!r || r.decoded.size() != bytes) return false;
  // The re-encoding must give the text back: no stray bits in the last character.
  if (r.decoded.toBase64(kBase64) != text) return false;
  *out = r.decoded;
  return true;
}

bool Parse(const QByteArray& stored, Parsed* out) {
  if (!stored.startsWith(kPrefix)) return false;
  // Neither base64 nor the count contains '$', so a well-formed text splits into exactly count,
  // salt and key.
  const QList<QByteArray> parts = stored.mid(kPrefix.size()).split('$');
  if (parts.size() != 3) return false;
  const QByteArray& count = parts[0];
  // At most seven digits keeps toInt() from overflowing; refusing a leading zero leaves one
  // spelling for each count.
  if (count.isEmpty() || count.size() > 7 || count[0] == '0') return false;
  for (char c : count)
    if (c < '0' || c > '9') return false;
  const int iterations = count.toInt();
  if (iterations < 1 || iterations > kMaxIterations) return false;
  Parsed p;
  p.iterations = iterations;
  // Decoded into a local Parsed, so that out stays untouched when any part fails.
  if (!DecodeExact(parts[1], kSaltBytes, &p.salt) || !DecodeExact(parts[2], kKeyBytes, &p.key))
    return false;
  *out = p;
  return true;
}

// Equal length and bytes, in a time that does not depend on where they differ.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over all bytes with no early exit, which is what keeps the time
  // independent of their position.
  for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QByteArray FieldBytes(const char (&field)[kParaTextLen]) {
  // The length is bounded by the field, so a text that fills it without a terminator is not read
  // past its end.
  return QByteArray(field, static_cast<int>(qstrnlen(field, kParaTextLen)));
}

}  // namespace

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyLength) {
  if (iterations < 1 || keyLength < 1) return {};
  QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
  QByteArray key;
  key.reserve(keyLength);
  // Each block adds 32 bytes, the size of a SHA-256 result. The 32-byte key used here takes one
  // block; a 40-byte key would take two, cut from 64 to 40 at the end.
  for (quint32 block = 1; key.size() < keyLength; ++block) {
    // U1 = HMAC(password, salt || INT(block)); T = U1 ^ U2 ^ ... ^ Uc.
    const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
    // Drops the message data but keeps the password as the key, so one object serves every round.
    mac.reset();
    mac.addData(salt);
    mac.addData(index, 4);
    QByteArray u = mac.result();
    QByteArray t = u;
    // Starts at 1 because U1 is already in t: a count of 1 skips the loop.
    for (int i = 1; i < iterations; ++i) {
      mac.reset();
      mac.addData(u);
      u = mac.result();
      for (int j = 0; j < t.size(); ++j) t[j] = char(t[j] ^ u[j]);
    }
    key.append(t);
  }
  key.truncate(keyLength);
  return key;
}

// A salt of any other length than 16 bytes still yields a text, but Parse() would not accept it as
// a hash.
QByteArray HashText(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray key = Pbkdf2Sha256(password.toUtf8(), salt, iterations, kKeyBytes);
  return kPrefix + QByteArray::number(iterations) + '$' + salt.toBase64(kBase64) + '$' +
         key.toBase64(kBase64);
}

QByteArray HashText(const QString& password) {
  QByteArray salt(kSaltBytes, '\0');
  // A fresh salt for each call, so storing the same password twice gives different texts.
  QRandomGenerator::system()->generate(salt.begin(), salt.end());
  return HashText(password, salt, kIterations);
}

bool IsHashText(const QByteArray& stored) {
  Parsed p;
  return Parse(stored, &p);
}

Match Check(const char (&field)[kParaTextLen], const QString& entry) {
  const QByteArray stored = FieldBytes(field);
  Parsed p;
  if (Parse(stored, &p)) {
    // The stored count is used, not kIterations, so hashes made with another count keep matching.
    const QByteArray key = Pbkdf2Sha256(entry.toUtf8(), p.salt, p.iterations, kKeyBytes);
    return SameBytes(key, p.key) ? Match::Matched : Match::Refused;
  }
  // Empty: the factory's empty password. Otherwise clear text.
  if (ParaText(field) != entry) return Match::Refused;
  // An empty stored text reports Matched, as there is no clear text to replace.
  return stored.isEmpty() ? Match::Matched : Match::MatchedClearText;
}

void Store(WizardPara& p, const QString& password) {
  const QByteArray text = password.isEmpty() ? QByteArray() : HashText(password);
  // Clearing the whole field first removes the tail of a longer old text and supplies the
  // terminating NUL, which memcpy() below does not copy.
  std::memset(p.password, 0, kParaTextLen);
  std::memcpy(p.password, text.constData(), static_cast<size_t>(text.size()));
}

bool ReplaceClearText(const QString& entry) {
  if (!gpWPara) return false;
  // Copied before Store() overwrites it, as the backup is compared with the old text.
  const QByteArray clear = FieldBytes(gpWPara->password);
  Store(*gpWPara, entry);
  // A backup holding a different password is left alone. One with the same text receives the
  // identical hash, salt included, so the two records stay equal.
  if (gpWParaBak && gpWParaBak != gpWPara && FieldBytes(gpWParaBak->password) == clear)
    std::memcpy(gpWParaBak->password, gpWPara->password, kParaTextLen);
  LOG(INFO) << "settings: the user password was stored in the clear; its hash replaces it";
  return gpWPara->SaveRowToFile(QStringLiteral("password"));
}

}  // namespace UserPassword
