/*
 * Loads and saves one camera's ROI settings, held as rows of space-separated numbers in that
 * camera's own database table. On loading, each detection's row gives its ROI count, and each
 * ROI's row then fills the parameter arrays and one shape, whose mask goes to the view. Saving
 * builds the same texts from the arrays and writes them in one transaction. The reading and
 * writing code agree only through token positions, so a change to one row layout must be made on
 * both sides. Both directions need the named database connection to be open already.
 */
#include "detection/cammersingleton.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "network/network.h"

namespace {

const QString kConnection = QStringLiteral("dbIn");

QString DetectRowName(int d) { return QStringLiteral("detect%1").arg(d); }
QString RoiRowName(int d, int r) { return QStringLiteral("ROI%1-%2").arg(d).arg(r); }

// The numbers of a value text, in order; a token that is not a decimal
// integer reads as 0 (and marks the row damaged).
struct Numbers {
  // A bad token still takes its place as 0, so later fields keep their index: "3 x 7" gives 3, 0,
  // 7 with damaged set.
  std::vector<qint64> v;
  bool damaged = false;
  // Reading past the last token gives 0, so a short or empty row yields zeros for its trailing
  // fields without being marked damaged.
  qint64 at(size_t i) const { return i < v.size() ? v[i] : 0; }
  qint32 int32(size_t i) const {
    const qint64 x = at(i);
    // A number beyond 32 bits becomes 0 rather than being cut down to some unrelated value.
    if (x < std::numeric_limits<qint32>::min() || x > std::numeric_limits<qint32>::max()) return 0;
    return static_cast<qint32>(x);
  }
};

Numbers Parse(const QString& text) {
  static const QRegularExpression ws(QStringLiteral("\\s+"));
  Numbers n;
  const QStringList tokens = text.split(ws, Qt::SkipEmptyParts);
  n.v.reserve(size_t(tokens.size()));
  for (const QString& t : tokens) {
    bool ok = false;
    const qint64 x = t.toLongLong(&ok, 10);
    if (!ok) n.damaged = true;
    n.v.push_back(ok ? x : 0);
  }
  return n;
}

// Brings a stored coordinate into range through CheckInRange, which changes it in place. The
// callers pass axis 1 for x and 0 for y.
int Clamped(qint32 v, int axis) {
  int x = v;
  CheckInRange(&x, axis);
  return x;
}

QString TableName(int camera) { return QStringLiteral("cammer%1").arg(camera); }

// Value of row name, or a null string when the row does not exist or the
// statement is refused (missing table and the like; logged).
QString ReadRow(QSqlDatabase& db, const QString& table, const QString& name) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT value FROM %1 WHERE name = ?").arg(table));
  q.addBindValue(name);
  if (!q.exec()) {
    LOG(INFO) << "ROI data: reading " << table.toStdString() << " " << name.toStdString()
              << " failed: " << q.lastError().text().toStdString();
    return QString();
  }
  // A null string tells the caller that there is no row. A row that exists with a NULL value must
  // therefore come back as non-null text, or it would be taken for a missing one.
  if (!q.next()) return QString();
  const QString v = q.value(0).toString();
  return v.isNull() ? QStringLiteral("") : v;
}

// The numbers of the value of row name, a damaged value logged.
Numbers ParseRow(const QString& table, const QString& name, const QString& value) {
  Numbers n = Parse(value);
  if (n.damaged)
    LOG(INFO) << "ROI data: " << table.toStdString() << " " << name.toStdString()
              << " holds a damaged value \"" << value.toStdString() << "\"";
  return n;
}

}  // namespace

CammerSingleton::CammerSingleton(int camera) {
  // Every count, parameter, function, kind, group and cavity state 0; the
  // shapes are value-initialised as their classes define.
  camIndex = camera;
  std::memset(roiCount, 0, sizeof(roiCount));
  std::memset(minWH, 0, sizeof(minWH));
  std::memset(sensitivity, 0, sizeof(sensitivity));
  std::memset(area, 0, sizeof(area));
  std::memset(func, 0, sizeof(func));
  std::memset(kind, 0, sizeof(kind));
  std::memset(outN, 0, sizeof(outN));
  std::memset(cavity, 0, sizeof(cavity));
}

// Resets ROI r of detection d to the default parameters and a rectangle from (50,50) to (100,100),
// and returns its mask. Only memory changes; the row is written by the next SaveDatatoFile. The
// caller stores the mask in the view.
cv::Mat CammerSingleton::SetDefaultRoi(int d, int r) {
  minWH[d][r] = RoiDefaults::kMinWH;
  sensitivity[d][r] = RoiDefaults::kSensitivity;
  area[d][r] = RoiDefaults::kArea;
  func[d][r] = RoiFunction::Defect;
  kind[d][r] = RoiKind::Rect;
  outN[r] = 0;
  ClustomRect& s = rect[d][r];
  s.x1 = 50;
  s.y1 = 50;
  s.x2 = 100;
  s.y2 = 100;
  s.setImageRect();
  return s.UpdateMask();
}

void CammerSingleton::LoadDatafromFile(CameraViewData* view) {
  // The false argument keeps Qt from opening a closed connection here, so the isOpen check below
  // decides.
  QSqlDatabase db = QSqlDatabase::database(kConnection, false);
  const QString table = TableName(camIndex);
  if (!db.isOpen()) {
    LOG(INFO) << "ROI data: PARAM.db is not open; camera " << camIndex << " loads without ROIs";
    for (int d = 0; d < kMaxDetections; ++d) roiCount[d] = 0;
    return;
  }
  for (int d = 0; d < kMaxDetections; ++d) {
    const QString detect = ReadRow(db, table, DetectRowName(d));
    // A missing detection row is created with count 0. A failed read also arrives here as null, so
    // it leaves the detection without ROIs too.
    if (detect.isNull()) {
      roiCount[d] = 0;
      QSqlQuery ins(db);
      ins.prepare(QStringLiteral("INSERT INTO %1 (name, value) VALUES (?, ?)").arg(table));
      ins.addBindValue(DetectRowName(d));
      ins.addBindValue(QStringLiteral("0"));
      if (!ins.exec())
        LOG(INFO) << "ROI data: creating " << table.toStdString() << " "
                  << DetectRowName(d).toStdString()
                  << " failed: " << ins.lastError().text().toStdString();
    } else {
      const Numbers n = ParseRow(table, DetectRowName(d), detect);
      roiCount[d] = n.int32(0);
      // The row holds the count in token 0 and the eight cavity values in tokens 1 to 8.
      for (int c = 0; c < 8; ++c) cavity[d][c] = n.int32(size_t(1 + c));
    }
    // The count is checked before it bounds the loop below, which indexes arrays and masks by ROI
    // number.
    if (roiCount[d] < 0 || roiCount[d] > kMaxRois) {
      LOG(INFO) << "ROI data: " << table.toStdString() << " " << DetectRowName(d).toStdString()
                << " counts " << roiCount[d] << " ROIs; the detection loads without ROIs";
      OperatorNotice::Warn(LanStr(0));
      roiCount[d] = 0;
      continue;
    }
    for (int r = 0; r < roiCount[d]; ++r) {
      cv::Mat mask;
      const QString value = ReadRow(db, table, RoiRowName(d, r));
      if (value.isNull()) {
        mask = SetDefaultRoi(d, r);
      } else {
        const Numbers n = ParseRow(table, RoiRowName(d, r), value);
        minWH[d][r] = n.int32(0);
        sensitivity[d][r] = n.int32(1);
        area[d][r] = n.int32(2);
        func[d][r] = n.int32(3);
        kind[d][r] = n.int32(4);
        outN[r] = n.int32(5);
        if (outN[r] < 0 || outN[r] > 3) outN[r] = 0;
        // Tokens 0 to 5 are the parameters common to all shapes. Token 6 is the point count of a
        // polygon and a filler 0 for circles and rectangles, whose own numbers start at token 7.
        const qint64 first = n.at(6);
        switch (kind[d][r]) {
          case RoiKind::Polygon: {
            // Checked as 64-bit and before any point is stored, so a bad count cannot run past
            // pts. The default then also replaces the parameters just read, including the kind.
            if (first < 1 || first > kShapeMaxPoints) {
              mask = SetDefaultRoi(d, r);
              break;
            }
            RePolygon& p = poly[d][r];
            p.count = static_cast<qint32>(first);
            // Point i sits in tokens 7 + 2i and 8 + 2i, so point 2 is read from tokens 11 and 12.
            for (int i = 0; i < p.count; ++i)
              p.pts[i] = ShapePoint{Clamped(n.int32(size_t(7 + 2 * i)), 1),
                                    Clamped(n.int32(size_t(8 + 2 * i)), 0)};
            p.setImageRect();
            mask = p.UpdateMask();
            break;
          }
          case RoiKind::Circle: {
            Circle& c = circle[d][r];
            c.cx = Clamped(n.int32(7), 1);
            c.cy = Clamped(n.int32(8), 0);
            // Both radii share one number, the inner in the high 16 bits and the outer in the low
            // 16. 2621560 gives outer 120 and inner 40. It is read with at() because int32() would
            // turn a value above 2147483647 into 0.
            const quint32 packed = static_cast<quint32>(n.at(9) & 0xFFFFFFFFll);
            c.outerR = static_cast<qint32>(packed & 0xFFFFu);
            c.innerR = static_cast<qint32>(packed >> 16);
            c.UpdateRect();
            c.setImageRect();
            mask = c.UpdateMask();
            break;
          }
          case RoiKind::Rect: {
            ClustomRect& s = rect[d][r];
            s.x1 = Clamped(n.int32(7), 1);
            s.y1 = Clamped(n.int32(8), 0);
            s.x2 = Clamped(n.int32(9), 1);
            s.y2 = Clamped(n.int32(10), 0);
            s.setImageRect();
            mask = s.UpdateMask();
            break;
          }
          default:
            LOG(INFO) << "ROI data: " << table.toStdString() << " "
                      << RoiRowName(d, r).toStdString() << " has shape kind " << kind[d][r]
                      << "; it gets no mask";
            break;
        }
      }
      // An unknown shape kind leaves the mask empty, and storing it still replaces the view's
      // previous mask. Without a view the masks are dropped and only the settings are loaded.
      if (view) view->liveMask[d][r] = mask;
    }
  }
}

QString CammerSingleton::DetectRowText(int d) const {
  QStringList parts;
  parts << QString::number(roiCount[d]);
  for (int c = 0; c < 8; ++c) parts << QString::number(cavity[d][c]);
  return parts.join(QLatin1Char(' '));
}

// Builds the text that LoadDatafromFile reads back by position: six common numbers, then the
// shape's part. A kind without a case ends after the sixth number.
QString CammerSingleton::RoiRowText(int d, int r) const {
  QString s = QStringLiteral("%1 %2 %3 %4 %5 %6 ")
                  .arg(minWH[d][r])
                  .arg(sensitivity[d][r])
                  .arg(area[d][r])
                  .arg(func[d][r])
                  .arg(kind[d][r])
                  .arg(outN[r]);
  switch (kind[d][r]) {
    case RoiKind::Rect: {
      const ClustomRect& q = rect[d][r];
      s += QStringLiteral("0 %1 %2 %3 %4").arg(q.x1).arg(q.y1).arg(q.x2).arg(q.y2);
      break;
    }
    case RoiKind::Circle: {
      const Circle& c = circle[d][r];
      // Inverse of the unpacking on load: inner 40 and outer 120 give 40 * 65536 + 120 = 2621560.
      // The outer radius must stay below 65536, or it would spill into the inner one.
      const quint32 packed =
          static_cast<quint32>(c.innerR) * 65536u + static_cast<quint32>(c.outerR);
      s += QStringLiteral("0 %1 %2 %3").arg(c.cx).arg(c.cy).arg(packed);
      break;
    }
    case RoiKind::Polygon: {
      const RePolygon& p = poly[d][r];
      const int n = std::clamp(int(p.count), 0, kShapeMaxPoints);
      // Twelve characters cover the longest 32-bit number with its sign and a space, for the count
      // and two coordinates per point.
      s.reserve(s.size() + 12 * (2 * n + 1));
      s += QString::number(n) + QLatin1Char(' ');
      for (int i = 0; i < n; ++i) {
        s += QString::number(p.pts[i].x) + QLatin1Char(' ');
        s += QString::number(p.pts[i].y) + QLatin1Char(' ');
      }
      break;
    }
    default: break;
  }
  return s;
}

// Writes all detections or nothing: the first failing statement stops the loops and the
// transaction is rolled back. Returns true only after the commit.
bool CammerSingleton::SaveDatatoFile() {
  QSqlDatabase db = QSqlDatabase::database(kConnection, false);
  const QString table = TableName(camIndex);
  if (!db.isOpen()) {
    LOG(INFO) << "ROI data: PARAM.db is not open; camera " << camIndex << " was not saved";
    return false;
  }
  if (!db.transaction()) {
    LOG(INFO) << "ROI data: saving camera " << camIndex
              << " could not start a transaction: " << db.lastError().text().toStdString();
    return false;
  }
  QString failedRow;
  QString failure;
  // Keeps the failing row and its error text at once, since the message is logged only after the
  // rollback.
  auto exec = [&](QSqlQuery& q, const QString& row) {
    if (q.exec()) return true;
    failedRow = row;
    failure = q.lastError().text();
    return false;
  };
  // Updates row name to value, inserting it when it does not exist.
  auto write = [&](const QString& name, const QString& value) {
    QSqlQuery up(db);
    up.prepare(QStringLiteral("UPDATE %1 SET value = ? WHERE name = ?").arg(table));
    up.addBindValue(value);
    up.addBindValue(name);
    if (!exec(up, name)) return false;
    // An UPDATE that matches no row still succeeds, so the affected-row count decides whether an
    // INSERT is needed.
    if (up.numRowsAffected() > 0) return true;
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO %1 (name, value) VALUES (?, ?)").arg(table));
    ins.addBindValue(name);
    ins.addBindValue(value);
    return exec(ins, name);
  };
  bool ok = true;
  for (int d = 0; d < kMaxDetections && ok; ++d) {
    const int count = std::clamp(int(roiCount[d]), 0, kMaxRois);
    ok = write(DetectRowName(d), DetectRowText(d));
    for (int r = 0; r < count && ok; ++r) ok = write(RoiRowName(d, r), RoiRowText(d, r));
    // Rows from the current count upwards are deleted, so going from 5 ROIs to 3 removes the rows
    // of ROIs 3 and 4. Otherwise they would return with their old values once the count grew
    // again.
    for (int r = count; r < kMaxRois && ok; ++r) {
      QSqlQuery del(db);
      del.prepare(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(table));
      del.addBindValue(RoiRowName(d, r));
      ok = exec(del, RoiRowName(d, r));
    }
  }
  if (ok && !db.commit()) {
    ok = false;
    failedRow = QStringLiteral("commit");
    failure = db.lastError().text();
  }
  if (!ok) {
    db.rollback();
    LOG(INFO) << "ROI data: saving camera " << camIndex << " failed at " << failedRow.toStdString()
              << ": " << failure.toStdString() << "; nothing was changed";
    return false;
  }
  // Sent only after the commit, so a failed save announces nothing. MaySend is asked again before
  // each detection.
  for (int d = 0; d < kMaxDetections; ++d)
    if (CNT_Net::MaySend(true)) gpNet->CNT_SendROIParam(camIndex, d);
  return true;
}
