/*
 * Defines the "portiva.admin" category that AdminLog.h declares for failures.
 */
#include "admin/AdminLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcAdmin, "portiva.admin")

} // namespace portiva
