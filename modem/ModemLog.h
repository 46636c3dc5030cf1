#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The modem dialogue's log: what it did not do, and why.
Q_DECLARE_LOGGING_CATEGORY(lcModem)

} // namespace portiva
