#pragma once

#include <QString>

// The factory data of an installation, written into a folder:
//   PARAM.db       table sysparam with every settings row, tables cammer0..cammer7
//   SN.db          table sysparam with the rows serialNB0..serialNB7
//   RECORD.db      table RECORD, empty
//   RECORDNULL.db  table RECORD, empty (copied whenever a fresh record is needed)
//   paraGroup/default/  PARAM.db and SN.db as above (the restore source)
//   images/        the skin pictures
namespace FactoryData {

bool CreateAll(const QString& dir);

bool CreateParamDb(const QString& path);
bool CreateSnDb(const QString& path);
bool CreateRecordDb(const QString& path);
bool CreateSkinImages(const QString& dir);

}  // namespace FactoryData
