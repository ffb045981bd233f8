#pragma once
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantMap>

// Where and how a connection reaches its database.
struct ConnectionParams
{
    QString host;       // empty: the embedded engine opens a local file
    int port = 0;
    QString database;   // file path as the engine (embedded or server) sees it
    QString user = QStringLiteral("SYSDBA");
    QString password;
};

// One database connection of the program: opened from its parameters, released when idle (offline) and
// brought back by the next statement, and retried once after a lost connection.
class DbConnection : public QObject
{
    Q_OBJECT
public:
    explicit DbConnection(const QString &name, QObject *parent = nullptr);
    ~DbConnection() override;

    void setParams(const ConnectionParams &p) { m_params = p; }
    const ConnectionParams &params() const { return m_params; }
    const QString &name() const { return m_name; }

    // Raises AppError with the driver's message.
    void open();
    void close();
    bool isOpen() const;
    // Releases the physical connection; the next statement reopens it.
    void goOffline();
    bool isOffline() const { return m_offline; }

    // The live connection, reopened first when it was released.
    QSqlDatabase database();

    // Prepares, binds the named parameters and executes; raises AppError on failure. A lost
    // connection outside a transaction is reopened and the statement repeated once.
    QSqlQuery exec(const QString &sql, const QVariantMap &params = {});

    // Transactions nest: only the outermost begin and commit reach the database.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_txDepth > 0; }

signals:
    void reconnected();

private:
    static bool isConnectionLost(const QSqlError &e);
    QSqlQuery tryExec(const QString &sql, const QVariantMap &params, QSqlError &err);

    QString m_name;
    ConnectionParams m_params;
    bool m_offline = false;
    int m_txDepth = 0;
    bool m_txFailed = false;
};

// Rolls back unless committed: leaving the scope early or by an exception undoes the writes.
class TransactionGuard
{
public:
    explicit TransactionGuard(DbConnection &c) : m_conn(c) { m_conn.beginTransaction(); }
    ~TransactionGuard()
    {
        if (!m_done)
            m_conn.rollback();
    }
    void commit()
    {
        m_done = true;
        m_conn.commit();
    }
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

private:
    DbConnection &m_conn;
    bool m_done = false;
};
