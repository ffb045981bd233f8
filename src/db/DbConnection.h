#pragma once
#include "DbQuery.h"
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace Firebird {
class IAttachment;
class ITransaction;
}

// Where and how a connection reaches its database.
struct ConnectionParams
{
    QString host;       // empty: the embedded engine opens a local file
    int port = 0;
    QString database;   // file path as the engine (embedded or server) sees it
    QString user = QStringLiteral("SYSDBA");
    QString password;
    int forcedWrites = -1; // 0 or 1 switches the database's forced writes when attaching
};

// One database connection of the program, through Firebird's own client interface: opened from
// its parameters, released when idle (offline) and brought back by the next statement or
// transaction, and retried once after a lost connection.
//
// Statements outside a transaction: reads share one long-lived read-only read-committed
// transaction (which the engine makes cheap); anything that writes runs in a transaction of its
// own and is committed at once. Inside a transaction every statement belongs to it.
class DbConnection : public QObject
{
    Q_OBJECT
public:
    explicit DbConnection(const QString &name, QObject *parent = nullptr);
    ~DbConnection() override;

    void setParams(const ConnectionParams &p) { m_params = p; }
    const ConnectionParams &params() const { return m_params; }
    const QString &name() const { return m_name; }

    // Raises DbError with the engine's message; refused while held.
    void open();
    // Rolls back a transaction still open and detaches. False when the engine refused to let go
    // (the handles are dropped all the same).
    bool close();
    bool isOpen() const;
    // Releases the physical connection; the next statement reopens it. Ignored inside a transaction.
    void goOffline();
    bool isOffline() const { return m_offline; }

    // Prepares (statements are kept prepared by their text), binds the named parameters
    // (":name", only names present in params) and executes; raises DbError on failure. A lost
    // connection outside a transaction is reopened and the statement repeated once.
    DbQuery exec(const QString &sql, const QVariantMap &params = {});

    // Transactions nest: only the outermost begin and commit reach the database. The outermost
    // begin reconnects first when the connection was released. Writes wait for rows locked by
    // others up to lockTimeout seconds, then fail with a lock conflict. A snapshot transaction
    // only reads, and reads the database as it was when it began, whatever others commit
    // meanwhile (an inner begin joins the outer transaction as it is).
    void beginTransaction(bool snapshot = false);
    void commit();
    void rollback();
    bool inTransaction() const { return m_txDepth > 0; }
    void setLockTimeout(int seconds) { m_lockTimeout = seconds; }
    int lockTimeout() const { return m_lockTimeout; }

    // Rolls back and detaches every open connection of the process (orderly stop on a signal).
    static void shutdownAll();

    // Held: the connection stays closed while its database file is copied or replaced; opening,
    // reconnecting after the idle release and every statement are refused with AppError.
    void setHeld(bool on) { m_held = on; }
    bool isHeld() const { return m_held; }
    // Values of the attachment's USER_SESSION context, set now when attached and again after
    // every reopening (the triggers read who writes from them).
    void setSessionValues(const QVariantMap &values);

    // How many connections of this process other than `except` are attached to the file.
    static int attachedTo(const QString &database, const DbConnection *except = nullptr);

signals:
    void reconnected();

private:
    struct Statement;
    void ensureOpen();
    bool detach(bool talk);
    Statement *prepared(const QString &sql, const QVariantMap &params);
    DbQuery run(const QString &sql, const QVariantMap &params);
    void dropStatements();
    void applySessionValues();

    QString m_name;
    QVariantMap m_session;
    ConnectionParams m_params;
    Firebird::IAttachment *m_att = nullptr;
    Firebird::ITransaction *m_tx = nullptr;     // the write transaction while m_txDepth > 0
    Firebird::ITransaction *m_readTx = nullptr; // shared by reads outside a transaction
    QHash<QString, Statement *> m_statements;
    bool m_offline = false;
    bool m_held = false;
    int m_txDepth = 0;
    bool m_txFailed = false;
    int m_lockTimeout = 15;
};

// Rolls back unless committed: leaving the scope early or by an exception undoes the writes.
class TransactionGuard
{
public:
    enum Isolation { ReadCommitted, Snapshot };
    explicit TransactionGuard(DbConnection &c, Isolation i = ReadCommitted) : m_conn(c) { m_conn.beginTransaction(i == Snapshot); }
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
