/*
 * Defines the logging category, named portiva.modem, under which the modem dialogue logs.
 */
#include "modem/ModemLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcModem, "portiva.modem")

} // namespace portiva
