#pragma once
#include "db/AccountBackup.h"
#include <QDateTime>

// The automatic verified backups at the first start of a day and at exit. A failure is told to
// the user and stops nothing.
namespace AutoBackupCommands {
// After login: a backup under the wait window when the day has none yet. True when one was made.
bool AtStart(const QDateTime &now = QDateTime::currentDateTime());
// On the way out, when switched on; progress runs from 0 to 1000. True when one was made.
bool AtExit(const AccountBackup::Progress &progress);
}
