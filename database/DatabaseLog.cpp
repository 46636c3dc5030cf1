/*
 * Defines the database logging category, portiva.database.
 */
#include "database/DatabaseLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcDatabase, "portiva.database")

} // namespace portiva
