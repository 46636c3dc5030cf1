/*
 * Defines lcRecords, which the header declares, under the name portiva.records.
 */
#include "records/RecordsLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcRecords, "portiva.records")

} // namespace portiva
