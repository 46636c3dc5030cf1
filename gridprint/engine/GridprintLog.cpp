/*
 * Defines the grid printer's logging category, portiva.gridprint.
 */
#include "gridprint/engine/GridprintLog.h"

namespace portiva::gridprint
{

Q_LOGGING_CATEGORY(lcGridprint, "portiva.gridprint")

} // namespace portiva::gridprint
