/*
 * Creates a new database by sending a CREATE DATABASE statement to the client library's
 * execute-immediate call, which attaches to the new file as it creates it. Quotes in the path,
 * user and password are doubled so each stays one SQL string literal. A failure becomes an
 * AppError whose text joins every message in the status vector.
 */
#include "FbCreate.h"
#include "core/AppError.h"
#include "core/StopSignals.h"
#include <ibase.h>

namespace {
QString statusText(const ISC_STATUS *status)
{
    QString text;
    char buf[1024];
    const ISC_STATUS *p = status;
    // fb_interpret formats the message at p, moves p past it and returns zero once the vector is
    // used up, so each error contributes one line.
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(buf);
    }
    return text;
}
}

void CreateFirebirdDatabase(const QString &database, const QString &user, const QString &password)
{
    QString escaped = database;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    QString sql = QStringLiteral("CREATE DATABASE '%1' USER '%2'").arg(escaped, QString(user).replace(QLatin1Char('\''), QLatin1String("''")));
    if (!password.isEmpty())
        sql += QStringLiteral(" PASSWORD '%1'").arg(QString(password).replace(QLatin1Char('\''), QLatin1String("''")));
    sql += QStringLiteral(" PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8");
    const QByteArray stmt = sql.toUtf8();

    ISC_STATUS_ARRAY status{};
    // Both handles start at zero; executing CREATE DATABASE fills db with the new attachment,
    // which is then detached.
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, stmt.constData(), SQL_DIALECT_V6, nullptr))
        throw AppError(statusText(status));
    StopSignals::reassert(); // the client library installs its own handlers on the first attach
    isc_detach_database(status, &db);
}
