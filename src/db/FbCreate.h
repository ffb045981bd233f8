#pragma once
#include <QString>

// Creates an empty Firebird database with the UTF8 character set through the client API
// (QtSql cannot create databases). database is a local path for the embedded engine, or
// "host/port:path" for a server. Raises AppError with the engine's message on failure.
void CreateFirebirdDatabase(const QString &database, const QString &user, const QString &password);
