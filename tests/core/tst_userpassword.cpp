// The user password's stored form: PBKDF2 against Qt's own implementation,
// the hash text and what is taken for one, the checks of an entry against
// the stored forms, and the replacement of a clear-text row on real
// PARAM.db files.
#include <QtTest>

#include <QPasswordDigestor>

#include <cstring>

#include "core/globals.h"
#include "core/userpassword.h"
#include "core/wizardpara.h"
#include "tests/support/logcapture.h"
#include "tests/support/settingsconnections.h"
#include "tests/support/tempworkdir.h"

using UserPassword::Match;

// QFETCH and addColumn carry Match through a QVariant, which needs this registration. The macro
// specialises a Qt template, so it has to stand at global scope, outside the anonymous namespace
// and ahead of check_data.
Q_DECLARE_METATYPE(UserPassword::Match)

namespace {

// The characters run upwards from U+5BC6 and stay in the three-byte UTF-8 range for the lengths
// used here: Chinese(200) ends at U+5C8D. Chinese(40) is thus 120 bytes.
QString Chinese(int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QChar(0x5BC6 + i);  // 3 UTF-8 bytes each
  return s;
}

// A fixed salt makes a hash repeatable. Its 16 bytes become 22 base64 characters without padding,
// a length the short-salt row of isHashText relies on.
const QByteArray kSalt = QByteArray::fromHex("00112233445566778899aabbccddeeff");

// A record whose password field holds stored, byte for byte.
WizardPara WithStored(const QByteArray& stored) {
  WizardPara p;
  // At most kParaTextLen - 1 bytes are copied and no terminator is added, so the text ends where
  // the zero bytes of a new record begin.
  std::memcpy(p.password, stored.constData(),
              size_t(qMin<qsizetype>(stored.size(), kParaTextLen - 1)));
  return p;
}

// The raw bytes of the file are searched, not a query result. SQLite can keep an old value in
// freed space after an UPDATE, and only a search like this sees it there.
bool FileHolds(const QString& file, const QByteArray& bytes) {
  return FileContents(file).contains(bytes);
}

}  // namespace

class TestUserPassword : public QObject {
  Q_OBJECT

 private slots:
  // The rows vary one thing at a time, so a failure points at the part of the derivation that is
  // wrong. SHA-256 yields 32 bytes per block, which is why most lengths are 32.
  void pbkdf2MatchesQt_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<int>("length");
    QTest::newRow("one iteration") << QByteArray("password") << QByteArray("salt") << 1 << 32;
    // 50 bytes need two blocks: all 32 bytes of the first and 18 of the second. This covers the
    // block counter and the cut at the end.
    QTest::newRow("two blocks, cut") << QByteArray("passwd") << QByteArray("salt") << 3 << 50;
    QTest::newRow("the stored count")
        << QByteArray("2468") << kSalt << UserPassword::kIterations << 32;
    QTest::newRow("empty password") << QByteArray() << kSalt << 7 << 32;
    // HMAC-SHA256 works on 64-byte blocks and hashes a longer key first. 100 bytes takes that
    // path; the short passwords above are padded instead.
    QTest::newRow("key longer than a block") << QByteArray(100, 'k') << kSalt << 2 << 32;
    QTest::newRow("UTF-8") << Chinese(40).toUtf8() << kSalt << 5 << 32;
  }
  void pbkdf2MatchesQt() {
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(int, length);
    const QByteArray ours = UserPassword::Pbkdf2Sha256(password, salt, iterations, length);
    // The length is compared first, so a wrong size is reported as such and not as a mismatch of
    // two keys.
    QCOMPARE(ours.size(), length);
    QCOMPARE(ours, QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt,
                                                      iterations, quint64(length)));
  }

  // A count or length of zero gives an empty array, not an unstretched or partial key.
  void pbkdf2RefusesNothingToDo() {
    QVERIFY(UserPassword::Pbkdf2Sha256("a", "b", 0, 32).isEmpty());
    QVERIFY(UserPassword::Pbkdf2Sha256("a", "b", 1, 0).isEmpty());
  }

  // One text within the field, salted afresh each time, holding neither the
  // password nor a part of it that could be read back.
  void hashText() {
    const QString password = QStringLiteral("8642097531");
    const QByteArray a = UserPassword::HashText(password);
    const QByteArray b = UserPassword::HashText(password);
    // The password is the same in both calls, so a difference can come only from the salt.
    QVERIFY(a != b);
    for (const QByteArray& h : {a, b}) {
      QVERIFY(UserPassword::IsHashText(h));
      QVERIFY(h.startsWith("$pbkdf2-sha256$20000$"));
      // Strictly less, because the field must also hold the terminating zero.
      QVERIFY(h.size() < kParaTextLen);
      QVERIFY(!h.contains(password.toUtf8()));
    }
    // The same salt and count give the same text.
    QCOMPARE(UserPassword::HashText(password, kSalt, 9),
             UserPassword::HashText(password, kSalt, 9));
    // The count is part of the text and also changes the key, so 9 and 10 iterations differ even
    // with the same salt.
    QVERIFY(UserPassword::HashText(password, kSalt, 9) !=
            UserPassword::HashText(password, kSalt, 10));
    // 600 bytes of UTF-8 go in, far more than the field holds, yet the text keeps its form because
    // the derived key has a fixed length.
    QVERIFY(UserPassword::IsHashText(UserPassword::HashText(Chinese(200))));
  }

  void isHashText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("hash");
    // The valid text comes from HashText itself, so the rows below start from what is really
    // stored and break one part each.
    const QByteArray good = UserPassword::HashText(QStringLiteral("1"), kSalt, 20000);
    const QList<QByteArray> parts = good.split('$');  // "", "pbkdf2-sha256", count, salt, key
    const QByteArray salt = parts[3];
    const QByteArray key = parts[4];
    auto form = [&](const QByteArray& count, const QByteArray& s, const QByteArray& k) {
      return "$pbkdf2-sha256$" + count + '$' + s + '$' + k;
    };
    QTest::newRow("hash") << good << true;
    // The key was derived with 20000 iterations, not 1, and the text still passes: IsHashText
    // judges the form and does not verify the key against the count.
    QTest::newRow("count 1") << form("1", salt, key) << true;
    QTest::newRow("largest count") << form("1000000", salt, key) << true;
    // With the row above this pins the upper limit at 1000000, the last count accepted.
    QTest::newRow("count above the largest") << form("1000001", salt, key) << false;
    QTest::newRow("count 0") << form("0", salt, key) << false;
    QTest::newRow("leading zero") << form("020000", salt, key) << false;
    QTest::newRow("signed count") << form("+20000", salt, key) << false;
    QTest::newRow("no count") << form("", salt, key) << false;
    // A 16-byte salt takes 22 characters, so 21 is one too few.
    QTest::newRow("short salt") << form("20000", salt.left(21), key) << false;
    QTest::newRow("padded key") << form("20000", salt, key + "=") << false;
    // A 32-byte key takes 43 characters without padding, so 42 is one too few.
    QTest::newRow("short key") << form("20000", salt, key.left(42)) << false;
    // The length stays at the correct 43, which leaves the character outside the alphabet as the
    // one reason to refuse.
    QTest::newRow("not base64") << form("20000", salt, key.left(42) + "!") << false;
    // The salt's last character carries 2 bits; "B" sets one of the 4 unused.
    QTest::newRow("stray bits") << form("20000", salt.left(21) + "B", key) << false;
    QTest::newRow("another digest") << QByteArray(good).replace("sha256", "sha1") << false;
    QTest::newRow("extra part") << good + "$x" << false;
    QTest::newRow("clear text") << QByteArray("123456") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void isHashText() {
    QFETCH(QByteArray, text);
    QFETCH(bool, hash);
    QCOMPARE(UserPassword::IsHashText(text), hash);
  }

  // (stored form, entry) to the match.
  void check_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Match>("match");
    const QByteArray hash = UserPassword::HashText(QStringLiteral("2468"));
    QTest::newRow("hash, its password") << hash << "2468" << Match::Matched;
    QTest::newRow("hash, longer") << hash << "24680" << Match::Refused;
    QTest::newRow("hash, shorter") << hash << "246" << Match::Refused;
    QTest::newRow("hash, empty") << hash << "" << Match::Refused;
    // A stored hash is never compared as text with the entry; otherwise anyone who could read the
    // row could type it in as the password.
    QTest::newRow("hash, the hash typed") << hash << QString::fromLatin1(hash) << Match::Refused;
    QTest::newRow("another password's hash")
        << UserPassword::HashText(QStringLiteral("1357")) << "2468" << Match::Refused;
    // No password set and none typed is Matched, not MatchedClearText, so there is no clear text
    // to replace.
    QTest::newRow("empty, empty") << QByteArray() << "" << Match::Matched;
    QTest::newRow("empty, a digit") << QByteArray() << "0" << Match::Refused;
    // The separate result lets the caller see that the entry was right but the row still holds
    // clear text, the case ReplaceClearText handles.
    QTest::newRow("clear text, itself") << QByteArray("1357") << "1357" << Match::MatchedClearText;
    QTest::newRow("clear text, other case") << QByteArray("abC") << "abc" << Match::Refused;
    QTest::newRow("clear text, prefix") << QByteArray("1357") << "135" << Match::Refused;
    QTest::newRow("clear UTF-8, itself") << QString::fromUtf8("密码9").toUtf8()
                                         << QString::fromUtf8("密码9") << Match::MatchedClearText;
    const QString long40 = Chinese(40);  // 120 bytes: more than the field holds in the clear
    const QByteArray longHash = UserPassword::HashText(long40);
    QTest::newRow("40 non-Latin-1 characters") << longHash << long40 << Match::Matched;
    // 33 characters are 99 bytes, as much as the field could keep of this password in the clear.
    // Refusing them shows that the hash covers the whole entry, not a cut one.
    QTest::newRow("their first 33") << longHash << long40.left(33) << Match::Refused;
    QTest::newRow("all but the last") << longHash << long40.left(39) << Match::Refused;
    // 39 digits and one accented letter, which lies within Latin-1 but takes two bytes in UTF-8.
    // The next two rows show that it counts as itself and is not reduced to a plain letter.
    const QString latin40 = QString(39, QLatin1Char('7')) + QChar(0xE9);
    QTest::newRow("40 characters ending in an accent")
        << UserPassword::HashText(latin40) << latin40 << Match::Matched;
    QTest::newRow("the accent typed as a plain e")
        << UserPassword::HashText(latin40) << QString(39, QLatin1Char('7')) + 'e' << Match::Refused;
  }
  void check() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, entry);
    QFETCH(Match, match);
    const WizardPara p = WithStored(stored);
    QCOMPARE(UserPassword::Check(p.password, entry), match);
  }

  void storeWritesTheHashOrNothing() {
    WizardPara p;
    // Filling the field with a non-zero byte makes anything that Store leaves behind visible.
    std::memset(p.password, 'x', kParaTextLen);
    UserPassword::Store(p, QStringLiteral("2468"));
    const QByteArray stored(p.password);
    QVERIFY(UserPassword::IsHashText(stored));
    // The loop starts at the terminator, since QByteArray(p.password) stopped at the first zero.
    // The rest of the field must be cleared too, or the end of an earlier password could survive
    // there.
    for (int i = stored.size(); i < kParaTextLen; ++i) QCOMPARE(p.password[i], '\0');
    QCOMPARE(UserPassword::Check(p.password, QStringLiteral("2468")), Match::Matched);
    // An empty password is stored as an empty field, not as the hash of an empty text, and matches
    // an empty entry.
    UserPassword::Store(p, QString());
    for (char c : p.password) QCOMPARE(c, '\0');
    QCOMPARE(UserPassword::Check(p.password, QString()), Match::Matched);
  }

  // A new password saved through the settings store leaves no clear text in
  // the file, even where a clear-text row stood before.
  void savedPasswordLeavesNoClearText() {
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    SettingsConnections c;
    QVERIFY(c.ok());
    WizardPara p;
    p.LoadDatafromFile();
    const QByteArray old = "earlier7531";
    qstrcpy(p.password, old.constData());
    QVERIFY(p.SaveDatatoFile());
    // The old text has to be in the file at this point; without this check, its absence further
    // down would prove nothing.
    QVERIFY(FileHolds(QStringLiteral("PARAM.db"), old));
    UserPassword::Store(p, QStringLiteral("86420975"));
    QVERIFY(p.SaveDatatoFile());
    QVERIFY(UserPassword::IsHashText(SysparamRow(QStringLiteral("password")).toLatin1()));
    QVERIFY(!FileHolds(QStringLiteral("PARAM.db"), "86420975"));
    QVERIFY(!FileHolds(QStringLiteral("PARAM.db"), old));
    // A fresh record shows that the password works from what the file holds, not from what is
    // still in memory.
    WizardPara q;
    q.LoadDatafromFile();
    QCOMPARE(UserPassword::Check(q.password, QStringLiteral("86420975")), Match::Matched);
  }

  // A clear-text row that has been used is replaced by its hash in the
  // record in force, in the dialog's copy and in the file, with a log line
  // that names neither.
  void clearTextReplaced_data() {
    QTest::addColumn<bool>("copyHoldsIt");
    QTest::newRow("the copy holds the clear text") << true;
    QTest::newRow("the copy holds another password") << false;
  }
  void clearTextReplaced() {
    QFETCH(bool, copyHoldsIt);
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    SettingsConnections c;
    QVERIFY(c.ok());
    const QString clear = QStringLiteral("97531864");
    {
      // This record only plants the clear-text row. It goes out of scope, and the record in force
      // then gets the text by a load from the file.
      WizardPara p;
      p.LoadDatafromFile();
      SetParaText(p.password, clear);
      QVERIFY(p.SaveDatatoFile());
    }
    WizardPara inForce;
    inForce.LoadDatafromFile();
    // The copy is taken after the load and so holds the same clear text, unless the second data
    // row gives it a password of its own.
    WizardPara copy = inForce;
    if (!copyHoldsIt) UserPassword::Store(copy, QStringLiteral("1111"));
    const QByteArray copyBefore(copy.password);
    gpWPara = &inForce;
    gpWParaBak = &copy;
    LogCapture log;
    QCOMPARE(UserPassword::Check(inForce.password, clear), Match::MatchedClearText);
    const bool saved = UserPassword::ReplaceClearText(clear);
    gpWPara = gpWParaBak = nullptr;
    QVERIFY(saved);
    QCOMPARE(UserPassword::Check(inForce.password, clear), Match::Matched);
    // A copy with another password carries a change made in the dialog, and the replacement must
    // not overwrite it. A copy with the same clear text takes the very same hash text, salt
    // included.
    if (copyHoldsIt) QCOMPARE(QByteArray(copy.password), QByteArray(inForce.password));
    else QCOMPARE(QByteArray(copy.password), copyBefore);
    const QString row = SysparamRow(QStringLiteral("password"));
    // Row and record agree byte for byte. Two separate calls of HashText would differ in their
    // salts, so one hash serves both places.
    QCOMPARE(row.toLatin1(), QByteArray(inForce.password));
    QVERIFY(!FileHolds(QStringLiteral("PARAM.db"), clear.toUtf8()));
    QVERIFY(log.logged({QStringLiteral("in the clear")}));
    // The hash is kept out of the log as well as the password, since it could be used to try
    // passwords offline.
    for (const QString& m : log.messages()) {
      QVERIFY(!m.contains(clear));
      QVERIFY(!m.contains(row));
    }
  }

  // Without the database the records still take the hash; the failure is
  // told.
  void clearTextReplacedWithoutDatabase() {
    WizardPara inForce;
    SetParaText(inForce.password, QStringLiteral("4321"));
    gpWPara = &inForce;
    LogCapture log;
    const bool saved = UserPassword::ReplaceClearText(QStringLiteral("4321"));
    // The global is cleared before the checks, because a failed QVERIFY returns at once and would
    // leave it pointing at a local that no longer exists.
    gpWPara = nullptr;
    QVERIFY(!saved);
    QCOMPARE(UserPassword::Check(inForce.password, QStringLiteral("4321")), Match::Matched);
    QVERIFY(log.logged({QStringLiteral("PARAM.db is not open")}));
  }
};

QTEST_GUILESS_MAIN(TestUserPassword)
#include "tst_userpassword.moc"
