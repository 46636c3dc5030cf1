/*
 * Defines the logging category named portiva.core that the core code writes to.
 */
#include "core/CoreLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcCore, "portiva.core")

} // namespace portiva
