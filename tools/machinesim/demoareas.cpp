/*
 * Gives the first two detections of one camera a default area in the parameter database, unless
 * they have areas already. The order matters: the connection is opened under the name the store
 * works on, the working image size goes into the globals, and only then is the camera's block
 * loaded, completed and saved. Each outcome is added to the caller's report.
 */
#include "tools/machinesim/demoareas.h"

#include <QFileInfo>
#include <QSqlDatabase>

#include <memory>

#include "core/globals.h"
#include "detection/cammersingleton.h"

namespace {

// The connection name the ROI store works on (the monitor's "PARAM.db").
const QString kConnection = QStringLiteral("dbIn");
constexpr int kDemoDetections = 2;  // product and mould detection

}  // namespace

bool PrepareDemoAreas(const QString& paramDb, int camera, int workW, int workH,
                      QStringList* report) {
  const QString name = QStringLiteral("camera %1").arg(camera);
  if (!QFileInfo(paramDb).isFile()) {
    *report << name + QStringLiteral(": no %1, no detection areas written").arg(paramDb);
    return false;
  }
  bool ok = false;
  {
    // Passing false fetches an existing connection without opening it, because the database name
    // must be set before the connection is opened.
    QSqlDatabase db = QSqlDatabase::contains(kConnection)
                          ? QSqlDatabase::database(kConnection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    db.setDatabaseName(paramDb);
    if (!db.open()) {
      *report << name + QStringLiteral(": cannot open %1").arg(paramDb);
      return false;
    }
    // The store clamps areas into the working image.
    gImageW = workW;
    gImageH = workH;
    auto block = std::make_unique<CammerSingleton>(camera);
    block->LoadDatafromFile(nullptr);
    bool changed = false;
    for (int d = 0; d < kDemoDetections; ++d) {
      if (block->roiCount[d] > 0) {
        *report << name + QStringLiteral(": detection %1 keeps its %2 area(s)")
                              .arg(d + 1)
                              .arg(block->roiCount[d]);
        continue;
      }
      block->SetDefaultRoi(d, 0);
      block->roiCount[d] = 1;
      changed = true;
    }
    // When both detections kept their areas, the save is skipped and the result is still true.
    ok = !changed || block->SaveDatatoFile();
    if (changed)
      *report << name + (ok ? QStringLiteral(": default detection areas written to cammer%1")
                                  .arg(camera)
                            : QStringLiteral(": the detection areas could not be saved"));
    db.close();
  }
  // Qt wants no QSqlDatabase handle left on a connection that is removed, so db lives in the inner
  // block and is gone by now.
  QSqlDatabase::removeDatabase(kConnection);
  return ok;
}
