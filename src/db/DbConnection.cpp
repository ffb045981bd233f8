#include "DbConnection.h"
#include "core/AppError.h"
#include <QSqlDriver>
#include <QSqlError>

DbConnection::DbConnection(const QString &name, QObject *parent) : QObject(parent), m_name(name)
{
    QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
}

DbConnection::~DbConnection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

void DbConnection::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    db.close();
    db.setHostName(m_params.host);
    if (m_params.port > 0)
        db.setPort(m_params.port);
    db.setDatabaseName(m_params.database);
    db.setUserName(m_params.user);
    db.setPassword(m_params.password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        const QString text = db.lastError().text();
        db.close();
        throw AppError(text);
    }
    m_offline = false;
    m_txDepth = 0;
}

void DbConnection::close()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
    m_offline = false;
    m_txDepth = 0;
}

bool DbConnection::isOpen() const
{
    return m_offline || QSqlDatabase::database(m_name, false).isOpen();
}

void DbConnection::goOffline()
{
    if (m_offline || m_txDepth > 0)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isOpen())
        return;
    db.close();
    m_offline = true;
}

QSqlDatabase DbConnection::database()
{
    if (m_offline) {
        open();
        emit reconnected();
    }
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isConnectionLost(const QSqlError &e)
{
    const QString t = e.text().toLower();
    return t.contains(QLatin1String("connection shutdown")) || t.contains(QLatin1String("connection lost"))
        || t.contains(QLatin1String("error writing data to the connection"))
        || t.contains(QLatin1String("error reading data from the connection"))
        || t.contains(QLatin1String("connection rejected"));
}

QSqlQuery DbConnection::tryExec(const QString &sql, const QVariantMap &params, QSqlError &err)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql)) {
        err = q.lastError();
        return q;
    }
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        err = q.lastError();
    return q;
}

QSqlQuery DbConnection::exec(const QString &sql, const QVariantMap &params)
{
    // The driver does not commit a statement that returns values (INSERT ... RETURNING) by itself.
    if (m_txDepth == 0 && sql.contains(QLatin1String(" RETURNING "), Qt::CaseInsensitive))
        throw AppError(QStringLiteral("RETURNING 语句必须在事务中执行"));
    QSqlError err;
    QSqlQuery q = tryExec(sql, params, err);
    if (err.isValid() && m_txDepth == 0 && isConnectionLost(err)) {
        open();
        emit reconnected();
        err = QSqlError();
        q = tryExec(sql, params, err);
    }
    if (err.isValid()) {
        QString text = err.databaseText().trimmed();
        if (text.isEmpty())
            text = err.text();
        throw AppError(text);
    }
    return q;
}

void DbConnection::beginTransaction()
{
    if (m_txDepth++ > 0)
        return;
    m_txFailed = false;
    QSqlDatabase db = database();
    if (!db.transaction()) {
        m_txDepth = 0;
        throw AppError(db.lastError().text());
    }
}

void DbConnection::commit()
{
    if (m_txDepth == 0)
        return;
    if (--m_txDepth > 0)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (m_txFailed) {
        db.rollback();
        throw AppError(QStringLiteral("事务已被撤销，没有保存任何更改。"));
    }
    if (!db.commit()) {
        const QString text = db.lastError().text();
        db.rollback();
        throw AppError(text);
    }
}

void DbConnection::rollback()
{
    if (m_txDepth == 0)
        return;
    if (--m_txDepth > 0) {
        // An inner scope that fails dooms the whole outer transaction.
        m_txFailed = true;
        return;
    }
    QSqlDatabase::database(m_name, false).rollback();
}
