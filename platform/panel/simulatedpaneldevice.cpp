/*
 * Decodes requests into state, then logs them: 0x5A0180DF sets lamps_ to 0xDF (223), while an
 * unrecognised request changes no state but is still logged.
 */
#include "platform/panel/simulatedpaneldevice.h"

#include <QFile>

#include "platform/panel/panelrequests.h"

void SimulatedPanelDevice::send(quint32 request) {
  if (request == PanelRequests::kBacklightOn) backlightOn_ = true;
  else if (request == PanelRequests::kBacklightOff) backlightOn_ = false;
  else if (PanelRequests::IsSetLamps(request)) lamps_ = PanelRequests::LampByte(request);
  QFile log(LogFileName());
  if (log.open(QIODevice::WriteOnly | QIODevice::Append))
    log.write((PanelRequests::Text(request) + QLatin1Char('\n')).toLatin1());
}
