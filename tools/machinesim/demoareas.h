#pragma once

#include <QString>
#include <QStringList>

// The demo's detection areas: for camera table "cammer<camera>" of the
// demo's PARAM.db, detections 1 and 2 (indexes 0 and 1) each get their
// detection row and one default area (the engine's default ROI: a defect
// area on the rectangle (50, 50)-(100, 100) of the working image, where the
// demo's defective pictures put their blob), written through the engine's
// own ROI store (CammerSingleton::SaveDatatoFile). A detection that has
// areas already keeps them (they are the demo's own); nothing is written
// then. The working image (workW x workH) bounds the area as the monitor
// loads it.
// True when the areas are in place; what was done goes to *report.
bool PrepareDemoAreas(const QString& paramDb, int camera, int workW, int workH,
                      QStringList* report);
