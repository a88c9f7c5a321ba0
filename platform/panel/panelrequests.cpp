/*
 * Upper-cases the digits but not the prefix: 0x5a becomes 0x0000005A.
 */
#include "platform/panel/panelrequests.h"

namespace PanelRequests {

QString Text(quint32 request) {
  return QStringLiteral("0x") +
         QString::number(request, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace PanelRequests
