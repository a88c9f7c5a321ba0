#pragma once

#include <QList>
#include <QtGlobal>

// One ROI's result of one shot, sent to the plant platform.
struct param_roi {
  qint32 camIndex;         // camera index 0..7 of the view
  qint32 detectIndex;      // detection 0..7
  qint32 roiIndex;         // ROI index 0..49
  qint32 algorithmType;    // the ROI's RoiFunction
  qint32 algorithmResult;  // measured value: summed blob area; the score for similarity
  qint32 algorithmPremin;  // lower limit
  qint32 algorithmPremax;  // upper limit
  qint32 resultOk;         // 0 NG, else the camera's isCamOK after this ROI
};

// Per-ROI results of the current shot, in test order (GUI thread only).
extern QList<param_roi> g_listParamROI;
