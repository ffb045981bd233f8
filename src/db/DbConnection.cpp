/*
 * Wraps the Firebird client interface in a connection that runs SQL with named parameters and
 * returns every row already read into memory. exec calls run, which makes sure the connection is
 * attached, takes a statement from a per-connection cache keyed by SQL and parameter names, binds
 * values through InputMessage and reads each output message into a QVariant row, with decimals as
 * Money. Outside an explicit transaction, selects use a long-lived read-only transaction and each
 * write gets a short transaction of its own that is committed at once. beginTransaction, commit
 * and rollback nest by a depth counter, and an inner rollback dooms the outer transaction. A lost
 * connection outside a transaction is reattached once and the statement retried, and a
 * process-wide registry of live connections, guarded by a mutex, serves attachedTo and
 * shutdownAll.
 */
#include "DbConnection.h"
#include "core/Money.h"
#include "core/StopSignals.h"
#include "core/WaitScope.h"
#include <firebird/Interface.h>
#include <QDate>
#include <QDateTime>
#include <QScopeGuard>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QTime>
#include <cmath>
#include <cstring>

using namespace Firebird;

namespace {

// The client library's entry point, fetched once on first use; util() and provider() derive from
// it the same way, and function-local statics are initialised thread-safely.
IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

// Every attach in this file goes through the dispatcher, which picks the provider for the target.
IProvider *provider()
{
    static IProvider *p = master()->getDispatcher();
    return p;
}

// Every connection of the process, for the orderly stop; background work opens its own in
// other threads, hence the lock.
QSet<DbConnection *> &liveConnections()
{
    // Holds raw pointers: the constructor inserts and the destructor removes, both under
    // liveLock().
    static QSet<DbConnection *> set;
    return set;
}

QMutex &liveLock()
{
    static QMutex m;
    return m;
}

// A status object for one sequence of calls; a failure throws FbException.
struct Status
{
    // Each Status owns a fresh status object that its destructor disposes; the ThrowStatusWrapper
    // turns an error status into an FbException, so no call site checks return codes.
    Status() : raw(master()->getStatus()), wrap(raw) {}
    ~Status() { raw->dispose(); }
    IStatus *raw;
    ThrowStatusWrapper wrap;
};

DbError toError(IStatus *status)
{
    // formatStatus writes readable text, cut to the buffer size, which becomes the engine part of
    // the message.
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, status);
    QVector<qint64> codes;
    const intptr_t *v = status->getErrors();
    // The status vector is a run of tag/value entries ending in isc_arg_end; isc_arg_cstring
    // carries a length and a pointer, so two slots are skipped, and every other tag has one value.
    // For {isc_arg_gds, isc_unique_key_violation, isc_arg_cstring, len, ptr, isc_arg_end} the
    // codes become [isc_unique_key_violation].
    while (v && *v != isc_arg_end) {
        const intptr_t arg = *v++;
        if (arg == isc_arg_cstring) {
            v += 2;
            continue;
        }
        if (arg == isc_arg_gds)
            codes << qint64(*v);
        ++v;
    }
    return DbError(QString::fromUtf8(buf).trimmed(), codes);
}

// Statement types and character set ids, compared with what getType and getCharSet report.
enum : unsigned { StmtSelect = 1, StmtDdl = 5, StmtStartTrans = 9, StmtCommit = 10, StmtRollback = 11, CharsetNone = 0, CharsetOctets = 1, CharsetUtf8 = 4 };

// ":name" becomes "?" for every name present in params; quoted text and comments are left alone.
QString translateParams(const QString &sql, const QVariantMap &params, QStringList &names)
{
    // Without parameters the SQL goes through unchanged and names stays empty, so prepared() then
    // expects a statement with no inputs.
    if (params.isEmpty())
        return sql;
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Quoted text is copied up to its matching quote, or to the end if unterminated; a doubled
        // quote inside a literal simply starts the next quoted run, so the text still comes
        // through verbatim.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = sql.indexOf(c, i + 1);
            const int stop = end < 0 ? n : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            const int stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
                   && (i == 0 || !isIdent(sql[i - 1]))) {
            // For "WHERE ID = :id AND X = :other" with params {id}, the output is "WHERE ID = ?
            // AND X = :other" and names is ["id"]. A name used twice is recorded twice, so one
            // value binds to both markers.
            int j = i + 1;
            while (j < n && isIdent(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // The lookup is case-sensitive, like the map's keys.
            if (params.contains(name)) {
                names << name;
                out += QLatin1Char('?');
                i = j - 1;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// 10^e by repeated multiplication, e.g. pow10(3) = 1000; e <= 0 gives 1.
qint64 pow10(int e)
{
    qint64 p = 1;
    while (e-- > 0)
        p *= 10;
    return p;
}

// A scaled integer of the engine as exact ten-thousandths.
Money scaledToMoney(qint64 v, int scale)
{
    // Money's raw unit is the ten-thousandth, so scale -4 is taken as is. At scale -2, 12345
    // (123.45) is multiplied by 100 to 1234500.
    if (scale == -4)
        return Money::fromRaw(v);
    if (scale > -4) {
        const qint64 f = pow10(4 + scale);
        qint64 r;
        // A product that does not fit in 64 bits throws an AppError instead of wrapping around.
        if (__builtin_mul_overflow(v, f, &r))
            throw AppError(QStringLiteral("数值超出范围"));
        return Money::fromRaw(r);
    }
    // Finer scales are divided with half rounded away from zero. At scale -6, 1234567 gives q =
    // 12345 and rem = 67; since 134 >= 100, the result is 12346 (1.2346). For -1234550, rem = -50
    // and the result is -12346.
    const qint64 d = pow10(-4 - scale);
    qint64 q = v / d;
    const qint64 rem = v % d;
    if (2 * (rem < 0 ? -rem : rem) >= d)
        q += v < 0 ? -1 : 1;
    return Money::fromRaw(q);
}

// NONE and UTF8 text is read as UTF-8, matching the UTF8 lc_ctype set on attach; any other
// character set is read as Latin-1.
QString readText(const unsigned char *p, unsigned len, unsigned charset)
{
    return charset == CharsetNone || charset == CharsetUtf8 ? QString::fromUtf8(reinterpret_cast<const char *>(p), len)
                                                             : QString::fromLatin1(reinterpret_cast<const char *>(p), len);
}

// Reads 32 KB segments until the engine reports no more data. On a failure the handle is released
// without closing and the error goes on to the caller.
QByteArray readBlob(IAttachment *att, ITransaction *tra, ISC_QUAD *id)
{
    Status st;
    IBlob *blob = att->openBlob(&st.wrap, tra, id, 0, nullptr);
    QByteArray data;
    char buf[32768];
    try {
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st.wrap, sizeof buf, buf, &got);
            if (rc == IStatus::RESULT_NO_DATA)
                break;
            data.append(buf, got);
        }
        blob->close(&st.wrap);
    } catch (...) {
        blob->release();
        throw;
    }
    return data;
}

// Writes the data in 32000-byte segments inside the caller's transaction; empty data gives a blob
// with no segments. The returned id is what gets bound to the parameter.
ISC_QUAD writeBlob(IAttachment *att, ITransaction *tra, const QByteArray &data)
{
    Status st;
    ISC_QUAD id{};
    IBlob *blob = att->createBlob(&st.wrap, tra, &id, 0, nullptr);
    try {
        for (qsizetype off = 0; off < data.size(); off += 32000) {
            const qsizetype len = std::min<qsizetype>(32000, data.size() - off);
            blob->putSegment(&st.wrap, unsigned(len), data.constData() + off);
        }
        blob->close(&st.wrap);
    } catch (...) {
        blob->release();
        throw;
    }
    return id;
}

// Builds the transaction parameter buffer. A read-only transaction never waits on locks, and a
// write waits up to lockTimeout. Snapshot gives concurrency isolation; otherwise it is read
// committed with record versions.
QByteArray tpb(bool readOnly, int lockTimeout, bool snapshot)
{
    QByteArray b;
    b.append(char(isc_tpb_version3));
    b.append(char(readOnly ? isc_tpb_read : isc_tpb_write));
    if (snapshot) {
        b.append(char(isc_tpb_concurrency));
    } else {
        b.append(char(isc_tpb_read_committed));
        b.append(char(isc_tpb_rec_version));
    }
    if (readOnly) {
        b.append(char(isc_tpb_nowait));
    } else {
        b.append(char(isc_tpb_wait));
        b.append(char(isc_tpb_lock_timeout));
        b.append(char(4));
        const qint32 t = lockTimeout;
        b.append(reinterpret_cast<const char *>(&t), 4); // little-endian, as the engine reads it
    }
    return b;
}

// The caller owns the returned handle and ends it with commit or rollback.
ITransaction *startTx(IAttachment *att, bool readOnly, int lockTimeout, bool snapshot = false)
{
    Status st;
    const QByteArray b = tpb(readOnly, lockTimeout, snapshot);
    return att->startTransaction(&st.wrap, unsigned(b.size()), reinterpret_cast<const unsigned char *>(b.constData()));
}

// Rolls back; a transaction the engine no longer knows (lost connection) is only let go.
void rollbackQuietly(ITransaction *t)
{
    // A successful rollback also releases the interface, so a release is needed only when it
    // fails.
    try {
        Status st;
        t->rollback(&st.wrap);
    } catch (const FbException &) {
        t->release();
    }
}

} // namespace

// Every DbError test below checks the engine codes collected by toError.
bool DbError::isUniqueViolation() const { return has(isc_unique_key_violation) || has(isc_no_dup); }

bool DbError::isConnectionLost() const
{
    for (qint64 c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_att_shutdown,
                     isc_shutdown, isc_conn_lost, isc_bad_db_handle, isc_connect_reject})
        if (has(c))
            return true;
    return false;
}

bool DbError::isLockConflict() const
{
    return has(isc_lock_conflict) || has(isc_update_conflict) || has(isc_deadlock) || has(isc_lock_timeout);
}

bool DbError::isNoPermission() const
{
    return has(isc_no_priv) || has(isc_dyn_no_priv);
}

bool DbError::isOutOfRange() const
{
    return has(isc_arith_except) || has(isc_numeric_out_of_range);
}

bool DbError::isForeignKey() const { return has(isc_foreign_key); }

// The first matching category wins, so the order matters: codes holding both isc_foreign_key and
// isc_no_priv give the permission message. The engine text, when present, follows under a details
// label.
QString DbError::userText(const QString &engineText, const QVector<qint64> &codes)
{
    // The probe is built from the codes alone, just to run the category tests.
    const DbError probe(Probe{}, codes);
    QString what;
    if (probe.isConnectionLost())
        what = QStringLiteral("与数据库服务器的连接已断开，请检查网络后重试。");
    else if (probe.isLockConflict())
        what = QStringLiteral("该数据正被其他用户修改，请稍后再试。");
    else if (probe.isUniqueViolation())
        what = QStringLiteral("该编号已经存在，不能重复保存，请检查后重试。");
    else if (probe.isNoPermission())
        what = QStringLiteral("当前数据库用户没有执行此操作的权限，请联系系统管理员。");
    else if (probe.has(isc_string_truncation))
        what = QStringLiteral("输入的文字超过了允许的长度，请缩短后重试。");
    else if (probe.isOutOfRange())
        what = QStringLiteral("数值超出范围，请检查输入的数量、单价和金额。");
    else if (probe.isForeignKey())
        what = QStringLiteral("该数据正被其他资料使用，不能删除或修改。");
    else
        what = QStringLiteral("数据库操作失败，请稍后重试；如仍失败，请联系系统管理员。");
    return engineText.isEmpty() ? what : what + QStringLiteral("\n详细信息：") + engineText;
}

// Stops one past the last row, so calls after the end keep returning false.
bool DbQuery::next()
{
    if (m_cur < m_rows.size())
        ++m_cur;
    return m_cur < m_rows.size();
}

// An unknown column, such as columnIndex() returning -1, gives an invalid QVariant, as does having
// no current row.
QVariant DbQuery::value(int col) const
{
    if (!isValid() || col < 0 || col >= m_names.size())
        return {};
    return m_rows[m_cur][col];
}

// A linear, case-insensitive search; run() stores the names upper-cased.
int DbQuery::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DbQuery::value(const QString &column) const { return value(columnIndex(column)); }

// ---- DbConnection ------------------------------------------------------------------------------

struct DbConnection::Statement
{
    // The statement and its two metadata objects belong to this Statement. release() drops the
    // local references without asking the engine, and free() asks the engine first.
    IStatement *stmt = nullptr;
    IMessageMetadata *in = nullptr;
    IMessageMetadata *out = nullptr;
    QStringList names; // the parameter of each "?", in order
    unsigned type = 0;

    void release()
    {
        if (in)
            in->release();
        if (out)
            out->release();
        if (stmt)
            stmt->release();
        in = out = nullptr;
        stmt = nullptr;
    }
    void free()
    {
        if (stmt) {
            try {
                Status st;
                // A successful free releases the interface, so stmt is cleared and release() does
                // not touch it again. If the free fails, release() drops the handle locally.
                stmt->free(&st.wrap);
                stmt = nullptr;
            } catch (const FbException &) {
            }
        }
        release();
    }
};

DbConnection::DbConnection(const QString &name, QObject *parent) : QObject(parent), m_name(name)
{
    static const bool converters = [] {
        QMetaType::registerConverter<Money, QString>(&Money::toString);
        QMetaType::registerConverter<Money, double>(&Money::toDouble);
        return true;
    }();
    Q_UNUSED(converters);
    // The registry is shared with connections in other threads.
    QMutexLocker lock(&liveLock());
    liveConnections().insert(this);
}

DbConnection::~DbConnection()
{
    // Ends the attachment while talking to the engine, then leaves the registry.
    close();
    QMutexLocker lock(&liveLock());
    liveConnections().remove(this);
}

void DbConnection::open()
{
    // While held, no attach is allowed; ensureOpen checks the same flag.
    if (m_held)
        throw AppError(QStringLiteral("正在备份或恢复账套，暂时不能连接数据库。"));
    // Any earlier attachment is ended cleanly first, so open() also works on a connection that is
    // already open.
    detach(true);
    QString target = m_params.database;
    // Host and port give "host/port:db", a host alone gives "host:db", and no host means a local
    // path. For example, host "srv", port 3050 and "/d/a.fdb" give "srv/3050:/d/a.fdb".
    if (!m_params.host.isEmpty())
        target = m_params.port > 0 ? QStringLiteral("%1/%2:%3").arg(m_params.host).arg(m_params.port).arg(m_params.database)
                                   : m_params.host + QLatin1Char(':') + m_params.database;
    Status st;
    try {
        IXpbBuilder *dpb = util()->getXpbBuilder(&st.wrap, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st.wrap, isc_dpb_user_name, m_params.user.toUtf8().constData());
        if (!m_params.password.isEmpty())
            dpb->insertString(&st.wrap, isc_dpb_password, m_params.password.toUtf8().constData());
        // Text travels as UTF-8, which readText and the bound parameters rely on.
        dpb->insertString(&st.wrap, isc_dpb_lc_ctype, "UTF8");
        // A negative value leaves the database's own forced-writes setting untouched.
        if (m_params.forcedWrites >= 0)
            dpb->insertInt(&st.wrap, isc_dpb_force_write, m_params.forcedWrites);
        const QByteArray path = target.toUtf8();
        IAttachment *att = nullptr;
        try {
            att = provider()->attachDatabase(&st.wrap, path.constData(), dpb->getBufferLength(&st.wrap), dpb->getBuffer(&st.wrap));
        } catch (...) {
            // The builder is disposed on both paths, before the rethrow or right after the attach.
            dpb->dispose();
            throw;
        }
        dpb->dispose();
        StopSignals::reassert(); // the client library installs its own handlers on the first attach
        m_att = att;
        // The read-only transaction stays open for the life of the attachment and serves every
        // select outside an explicit transaction.
        m_readTx = startTx(m_att, true, 0);
    } catch (const FbException &e) {
        // The error is converted while the status is still valid, then whatever was obtained, such
        // as an attachment whose read transaction failed, is dropped locally.
        const DbError err = toError(e.getStatus());
        detach(false);
        throw err;
    }
    // Session values are sent on every open, reconnects included, so context variables survive a
    // reattach.
    m_offline = false;
    m_txDepth = 0;
    m_txFailed = false;
    applySessionValues();
}

void DbConnection::setSessionValues(const QVariantMap &values)
{
    // Stored so that each later open() sends them again.
    m_session = values;
    if (m_att)
        applySessionValues();
}

void DbConnection::applySessionValues()
{
    // Each pair is set in the USER_SESSION namespace through exec(), so it takes the normal
    // prepare, cache and retry path.
    for (auto it = m_session.cbegin(); it != m_session.cend(); ++it)
        exec(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', :n, :v) FROM RDB$DATABASE"),
             {{QStringLiteral("n"), it.key()}, {QStringLiteral("v"), it.value()}});
}

void DbConnection::dropStatements()
{
    // Frees every cached statement on the engine and deletes it.
    for (Statement *s : std::as_const(m_statements)) {
        s->free();
        delete s;
    }
    m_statements.clear();
}

// Ends the physical connection. With talk == false the handles are dropped without a word to
// the engine (the connection is already gone). False when the engine refused.
bool DbConnection::detach(bool talk)
{
    // clean becomes false when the engine refuses a rollback or detach. Such a handle stays set
    // and is released by the local loop below, while a successful call has already released it.
    bool clean = true;
    if (talk) {
        dropStatements();
        Status st;
        for (ITransaction **t : {&m_tx, &m_readTx}) {
            if (!*t)
                continue;
            try {
                (*t)->rollback(&st.wrap);
                *t = nullptr;
            } catch (const FbException &) {
                clean = false;
            }
        }
        if (m_att) {
            try {
                m_att->detach(&st.wrap);
                m_att = nullptr;
            } catch (const FbException &) {
                clean = false;
            }
        }
    }
    // Reached in both modes. Whatever is left is released locally, so the connection always ends
    // with no handles.
    for (Statement *s : std::as_const(m_statements)) {
        s->release();
        delete s;
    }
    m_statements.clear();
    for (ITransaction **t : {&m_tx, &m_readTx})
        if (*t) {
            (*t)->release();
            *t = nullptr;
        }
    if (m_att) {
        m_att->release();
        m_att = nullptr;
    }
    return clean;
}

bool DbConnection::close()
{
    // The offline flag is cleared as well, so a closed connection is not reopened on demand and
    // ensureOpen reports it as not connected.
    const bool clean = detach(true);
    m_offline = false;
    m_txDepth = 0;
    m_txFailed = false;
    return clean;
}

int DbConnection::attachedTo(const QString &database, const DbConnection *except)
{
    QMutexLocker lock(&liveLock());
    int n = 0;
    // Counts only local attachments (no host) to the same database path, leaving out except.
    for (const DbConnection *c : std::as_const(liveConnections()))
        if (c != except && c->m_att && c->m_params.host.isEmpty() && c->m_params.database == database)
            ++n;
    return n;
}

// An offline connection counts as open because ensureOpen reattaches it on the next call.
bool DbConnection::isOpen() const { return m_offline || m_att != nullptr; }

void DbConnection::goOffline()
{
    // Only an attached connection with no transaction in progress lets go of its attachment.
    if (m_offline || m_txDepth > 0 || !m_att)
        return;
    detach(true);
    m_offline = true;
}

// Order of checks: already attached, then held, then offline; only an offline connection is
// reopened, and listeners then hear reconnected().
void DbConnection::ensureOpen()
{
    if (m_att)
        return;
    if (m_held)
        throw AppError(QStringLiteral("正在备份或恢复账套，暂时不能连接数据库。"));
    if (!m_offline)
        throw AppError(QStringLiteral("数据库没有连接"));
    open();
    emit reconnected();
}

DbConnection::Statement *DbConnection::prepared(const QString &sql, const QVariantMap &params)
{
    // The key holds the parameter names as well as the SQL, because which markers become "?"
    // depends on them. QVariantMap keys are sorted, and 0x1f cannot clash with ordinary SQL text.
    QString key = sql;
    if (!params.isEmpty())
        key += QChar(0x1f) + params.keys().join(QLatin1Char(','));
    if (Statement *s = m_statements.value(key))
        return s;
    auto s = std::make_unique<Statement>();
    const QByteArray text = translateParams(sql, params, s->names).toUtf8();
    Status st;
    try {
        // Prepared under the open write transaction if there is one, otherwise under the read
        // transaction.
        s->stmt = m_att->prepare(&st.wrap, m_tx ? m_tx : m_readTx, unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                                 IStatement::PREPARE_PREFETCH_METADATA);
        s->type = s->stmt->getType(&st.wrap);
        s->in = s->stmt->getInputMetadata(&st.wrap);
        s->out = s->stmt->getOutputMetadata(&st.wrap);
    } catch (const FbException &e) {
        s->release();
        throw toError(e.getStatus());
    }
    // Every "?" must map to a named parameter. "A = ? AND B = :b" with {b} has two inputs but one
    // name, so it is refused.
    if (s->in->getCount(&st.wrap) != unsigned(s->names.size())) {
        s->free();
        throw AppError(QStringLiteral("语句的参数没有全部给出：%1").arg(sql));
    }
    // Statement types compared against the enum above; these three would end or replace the
    // transaction.
    if (s->type == StmtStartTrans || s->type == StmtCommit || s->type == StmtRollback) {
        // The engine would end or replace the transaction under this connection's feet.
        s->free();
        throw AppError(QStringLiteral("事务由程序管理，不能执行COMMIT、ROLLBACK或SET TRANSACTION语句。"));
    }
    if (s->type == StmtDdl) {
        // Definitions change what other prepared statements refer to: prepare those anew later.
        dropStatements();
        return s.release(); // the caller frees a definition after running it
    }
    // At 200 cached statements the whole cache is dropped instead of evicting one entry.
    if (m_statements.size() >= 200)
        dropStatements();
    return m_statements[key] = s.release();
}

DbQuery DbConnection::exec(const QString &sql, const QVariantMap &params)
{
    // A lost connection is retried only outside a transaction, since reattaching would lose its
    // earlier work. A second failure reaches the caller.
    try {
        return run(sql, params);
    } catch (const DbError &e) {
        if (m_txDepth > 0 || !e.isConnectionLost())
            throw;
    }
    detach(false);
    open();
    emit reconnected();
    return run(sql, params);
}

namespace {
// ---- the steps of one run: parameters in, rows out ----

// The input message of one run: each parameter in the type of its value, so the engine converts
// exactly (decimals go as scaled integers, never as floating point); text blobs are written first
// and passed by their ids.
class InputMessage
{
public:
    // bind() collects the values, describes each through a builder, builds the metadata, allocates
    // the buffer and writes every value, in that order. The destructor releases the metadata.
    InputMessage() = default;
    InputMessage(const InputMessage &) = delete;
    InputMessage &operator=(const InputMessage &) = delete;
    ~InputMessage()
    {
        if (m_meta)
            m_meta->release();
    }
    IMessageMetadata *meta() const { return m_meta; }
    // With no parameters both the metadata and the message are null, which the engine accepts for
    // a statement with no inputs.
    void *data() { return m_meta ? m_buf.data() : nullptr; }

    void bind(ThrowStatusWrapper &st, IMessageMetadata *declared, const QStringList &names, const QVariantMap &params,
              IAttachment *att, ITransaction *tra)
    {
        const unsigned n = declared->getCount(&st);
        // No inputs: m_meta stays null.
        if (n == 0)
            return;
        QVector<QVariant> values;
        // Every name came from params, but a value may still be null and is then sent as NULL.
        for (unsigned i = 0; i < n; ++i)
            values << params.value(names[int(i)]);
        m_texts.resize(qsizetype(n));
        m_blobs.assign(n, ISC_QUAD{});
        IMetadataBuilder *b = declared->getBuilder(&st);
        // The builder is released on every exit, including a throw from describe() or writeBlob().
        const auto releaseBuilder = qScopeGuard([b] { b->release(); });
        for (unsigned i = 0; i < n; ++i)
            describe(st, b, declared, i, values[int(i)], att, tra);
        m_meta = b->getMetadata(&st);
        m_buf = QByteArray(int(m_meta->getMessageLength(&st)), '\0');
        for (unsigned i = 0; i < n; ++i)
            write(st, i, values[int(i)]);
    }

private:
    // The type of parameter i, from its value (a blob column keeps its declared type).
    void describe(ThrowStatusWrapper &st, IMetadataBuilder *b, IMessageMetadata *declared, unsigned i, const QVariant &v,
                  IAttachment *att, ITransaction *tra)
    {
        // A null keeps its declared type; write() only sets the null indicator.
        if (!v.isValid() || v.isNull())
            return;
        const int id = v.metaType().id();
        // "& ~1u" strips the nullable bit from the type. A string or byte array for a blob column
        // is written as a blob first, in the same transaction, and its id is bound.
        if ((declared->getType(&st, i) & ~1u) == SQL_BLOB && (id == QMetaType::QString || id == QMetaType::QByteArray)) {
            m_blobs[i] = writeBlob(att, tra, id == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray());
            return;
        }
        // Scale and subtype are reset, because the declared ones, such as a NUMERIC's scale, would
        // misread a plain value.
        b->setScale(&st, i, 0);
        b->setSubType(&st, i, 0);
        const auto set = [&](unsigned type, unsigned length) {
            b->setType(&st, i, type);
            b->setLength(&st, i, length);
        };
        // Money goes as its raw integer at scale -4, so the engine converts from an exact decimal.
        if (v.metaType() == QMetaType::fromType<Money>()) {
            set(SQL_INT64, 8);
            b->setScale(&st, i, -4);
        } else if (id == QMetaType::Bool) {
            set(SQL_BOOLEAN, 1);
        } else if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::Short
                   || id == QMetaType::ULongLong || id == QMetaType::Long || id == QMetaType::UShort) {
            set(SQL_INT64, 8);
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            set(SQL_DOUBLE, 8);
        } else if (id == QMetaType::QDate) {
            set(SQL_TYPE_DATE, 4);
        } else if (id == QMetaType::QDateTime) {
            set(SQL_TIMESTAMP, 8);
        } else if (id == QMetaType::QTime) {
            set(SQL_TYPE_TIME, 4);
        } else {
            // Anything else goes as text: byte arrays as OCTETS, everything else as the UTF-8 of
            // toString(). Anything longer than 32765 bytes is refused, and empty text still
            // declares length 1.
            QByteArray &t = m_texts[int(i)];
            t = id == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            if (t.size() > 32765)
                throw AppError(QStringLiteral("文字太长，无法保存（%1 字节）").arg(t.size()));
            b->setType(&st, i, SQL_VARYING);
            b->setCharSet(&st, i, id == QMetaType::QByteArray ? CharsetOctets : CharsetUtf8);
            b->setLength(&st, i, unsigned(std::max<qsizetype>(1, t.size())));
        }
    }

    // Parameter i into the message, in the type describe() gave it.
    void write(ThrowStatusWrapper &st, unsigned i, const QVariant &v)
    {
        unsigned char *msg = reinterpret_cast<unsigned char *>(m_buf.data());
        // The null indicator is -1 for null and 0 for a value.
        auto *null = reinterpret_cast<short *>(msg + m_meta->getNullOffset(&st, i));
        unsigned char *p = msg + m_meta->getOffset(&st, i);
        if (!v.isValid() || v.isNull()) {
            *null = -1;
            return;
        }
        *null = 0;
        // Switches on the type in the built metadata, so it matches what describe() chose, blob
        // columns included.
        switch (m_meta->getType(&st, i) & ~1u) {
        case SQL_BLOB: std::memcpy(p, &m_blobs[i], sizeof(ISC_QUAD)); break;
        case SQL_INT64: {
            const qint64 x = v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().raw() : v.toLongLong();
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_BOOLEAN: *p = v.toBool() ? 1 : 0; break;
        case SQL_DOUBLE: {
            const double x = v.toDouble();
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_TYPE_DATE: {
            const QDate d = v.toDate();
            const ISC_DATE x = util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
            std::memcpy(p, &x, 4);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            const QDate d = dt.date();
            const QTime t = dt.time();
            ISC_TIMESTAMP x;
            x.timestamp_date = util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
            // encodeTime takes fractions of 1/10000 second, so 250 ms is passed as 2500.
            x.timestamp_time = util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec()) * 10);
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TYPE_TIME: {
            const QTime t = v.toTime();
            const ISC_TIME x = util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec()) * 10);
            std::memcpy(p, &x, 4);
            break;
        }
        case SQL_VARYING: {
            const QByteArray &t = m_texts[int(i)];
            // A VARYING value is a 2-byte length followed by its bytes.
            const unsigned short len = (unsigned short)(t.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, t.constData(), t.size());
            break;
        }
        default: break;
        }
    }

    IMessageMetadata *m_meta = nullptr;
    QByteArray m_buf;
    QVector<QByteArray> m_texts;
    std::vector<ISC_QUAD> m_blobs;
};

// The kind of value each output column holds.
FieldKind columnKind(ThrowStatusWrapper &st, IMessageMetadata *out, unsigned c)
{
    // Integer types with a negative scale are NUMERIC/DECIMAL columns; floating types also count
    // as Decimal, and time values fall through to Text.
    switch (out->getType(&st, c) & ~1u) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return out->getScale(&st, c) < 0 ? FieldKind::Decimal : FieldKind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldKind::Decimal;
    case SQL_TYPE_DATE: return FieldKind::Date;
    case SQL_TIMESTAMP: return FieldKind::DateTime;
    case SQL_BOOLEAN: return FieldKind::Bool;
    case SQL_BLOB: return out->getSubType(&st, c) == 1 ? FieldKind::Text : FieldKind::Blob;
    case SQL_TEXT:
    case SQL_VARYING: return out->getCharSet(&st, c) == CharsetOctets ? FieldKind::Blob : FieldKind::Text;
    default: return FieldKind::Text;
    }
}

// Column c of an output message that is not null: decimals as Money, texts in their character
// set, blobs read whole.
QVariant readColumn(ThrowStatusWrapper &st, IMessageMetadata *out, unsigned c, const unsigned char *p, IAttachment *att,
                    ITransaction *tra)
{
    switch (out->getType(&st, c) & ~1u) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 x = 0;
        const unsigned len = out->getLength(&st, c);
        // Integers come in 2, 4 or 8 bytes and are widened to qint64 before scaling.
        if (len == 2) {
            qint16 y;
            std::memcpy(&y, p, 2);
            x = y;
        } else if (len == 4) {
            qint32 y;
            std::memcpy(&y, p, 4);
            x = y;
        } else {
            std::memcpy(&x, p, 8);
        }
        const int scale = out->getScale(&st, c);
        return scale < 0 ? QVariant::fromValue(scaledToMoney(x, scale)) : QVariant(x);
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        // Floating values become Money rounded to the nearest ten-thousandth: 2.71828 gives
        // llround(27182.8) = 27183, or 2.7183.
        return QVariant::fromValue(Money::fromRaw(std::llround(double(f) * Money::Scale)));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, p, 8);
        return QVariant::fromValue(Money::fromRaw(std::llround(d * Money::Scale)));
    }
    case SQL_BOOLEAN: return *p != 0;
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, 4);
        unsigned y, m, dd;
        util()->decodeDate(d, &y, &m, &dd);
        return QDate(int(y), int(m), int(dd));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, 4);
        unsigned h, mi, se, fr;
        util()->decodeTime(t, &h, &mi, &se, &fr);
        // Fractions come back in 1/10000 second and are cut to milliseconds, so 1234 becomes 123
        // ms.
        return QTime(int(h), int(mi), int(se), int(fr / 10));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        unsigned y, m, dd, h, mi, se, fr;
        util()->decodeDate(ts.timestamp_date, &y, &m, &dd);
        util()->decodeTime(ts.timestamp_time, &h, &mi, &se, &fr);
        return QDateTime(QDate(int(y), int(m), int(dd)), QTime(int(h), int(mi), int(se), int(fr / 10)));
    }
    case SQL_TEXT: {
        const unsigned cs = out->getCharSet(&st, c);
        const unsigned len = out->getLength(&st, c);
        if (cs == CharsetOctets)
            return QByteArray(reinterpret_cast<const char *>(p), int(len));
        // Trailing spaces are stripped from CHAR text, but OCTETS values are kept whole.
        unsigned n = len;
        while (n > 0 && p[n - 1] == ' ')
            --n; // fixed-length text comes padded
        return readText(p, n, cs);
    }
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, p, 2);
        const unsigned cs = out->getCharSet(&st, c);
        if (cs == CharsetOctets)
            return QByteArray(reinterpret_cast<const char *>(p + 2), len);
        return readText(p + 2, len, cs);
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        // The blob is read whole, through the same transaction that fetched the row; subtype 1 is
        // text decoded as UTF-8.
        const QByteArray data = readBlob(att, tra, &id);
        if (out->getSubType(&st, c) == 1)
            return QString::fromUtf8(data);
        return data;
    }
    default: return {};
    }
}

// One output message as a row of values (null columns invalid).
QVector<QVariant> readRow(ThrowStatusWrapper &st, IMessageMetadata *out, const QByteArray &buf, IAttachment *att,
                          ITransaction *tra)
{
    // A non-zero null indicator leaves the column as an invalid QVariant.
    const unsigned n = out->getCount(&st);
    const unsigned char *msg = reinterpret_cast<const unsigned char *>(buf.constData());
    QVector<QVariant> row;
    row.resize(qsizetype(n));
    for (unsigned c = 0; c < n; ++c)
        if (!*reinterpret_cast<const short *>(msg + out->getNullOffset(&st, c)))
            row[int(c)] = readColumn(st, out, c, msg + out->getOffset(&st, c), att, tra);
    return row;
}
} // namespace

// Reattaches if needed, prepares or reuses the statement, picks a transaction, binds the inputs,
// then reads every row or runs the statement once.
DbQuery DbConnection::run(const QString &sql, const QVariantMap &params)
{
    ensureOpen();
    Statement *s = prepared(sql, params);
    // A definition is prepared for this one run only.
    const auto dropDefinition = qScopeGuard([s] {
        if (s->type == StmtDdl) {
            s->free();
            delete s;
        }
    });
    ITransaction *own = nullptr;
    ITransaction *tra = m_tx;
    Status st;
    DbQuery result;
    try {
        // Inside an explicit transaction everything uses m_tx. Otherwise selects use the read
        // transaction, and anything else gets its own write transaction, committed on success.
        if (!tra) {
            if (s->type == StmtSelect) {
                tra = m_readTx;
            } else {
                own = startTx(m_att, false, m_lockTimeout);
                tra = own;
            }
        }
        InputMessage in;
        in.bind(st.wrap, s->in, s->names, params, m_att, tra);

        // The output: every row read into memory at once.
        const unsigned nOut = s->out->getCount(&st.wrap);
        for (unsigned c = 0; c < nOut; ++c) {
            // Names are upper-cased to match columnIndex() and value(QString).
            result.m_names << QString::fromUtf8(s->out->getAlias(&st.wrap, c)).toUpper();
            result.m_kinds << columnKind(st.wrap, s->out, c);
        }
        // With no output columns the buffer stays empty and no output message is passed.
        QByteArray outBuf(nOut > 0 ? int(s->out->getMessageLength(&st.wrap)) : 0, '\0');
        unsigned char *outMsg = reinterpret_cast<unsigned char *>(outBuf.data());
        if (s->type == StmtSelect || s->type == 12 /* select for update */) {
            IResultSet *rs = s->stmt->openCursor(&st.wrap, tra, in.meta(), in.data(), s->out, 0);
            try {
                while (rs->fetchNext(&st.wrap, outMsg) == IStatus::RESULT_OK) {
                    result.m_rows.append(readRow(st.wrap, s->out, outBuf, m_att, tra));
                    // Ticks every 1024 rows, whenever the low ten bits of the row count are zero.
                    if ((result.m_rows.size() & 1023) == 0)
                        WaitScope::tick();
                }
                rs->close(&st.wrap);
            } catch (...) {
                rs->release();
                throw;
            }
        } else {
            // A non-select with outputs, such as a procedure call or a RETURNING clause, yields
            // exactly one row.
            s->stmt->execute(&st.wrap, tra, in.meta(), in.data(), nOut ? s->out : nullptr, nOut ? outMsg : nullptr);
            if (nOut)
                result.m_rows.append(readRow(st.wrap, s->out, outBuf, m_att, tra));
            result.m_affected = int(s->stmt->getAffectedRecords(&st.wrap));
        }
        if (own) {
            // Cleared only after a successful commit, so a failed commit leaves own set and the
            // handlers below roll it back.
            own->commit(&st.wrap);
            own = nullptr;
        }
    } catch (const FbException &e) {
        // Engine failures become DbError; others, such as an AppError from binding or Money
        // overflow, pass through unchanged once the private transaction is rolled back.
        if (own)
            rollbackQuietly(own);
        throw toError(e.getStatus());
    } catch (...) {
        if (own)
            rollbackQuietly(own);
        throw;
    }
    return result;
}

void DbConnection::beginTransaction(bool snapshot)
{
    // Only the outermost call starts an engine transaction; inner calls only count.
    if (m_txDepth > 0) {
        ++m_txDepth;
        return;
    }
    // Reconnect first: a released connection comes back before the transaction starts on it.
    ensureOpen();
    try {
        // snapshot is also passed as readOnly, so a snapshot transaction is read-only, never waits
        // on locks and ignores the lock timeout.
        m_tx = startTx(m_att, snapshot, m_lockTimeout, snapshot);
    } catch (const FbException &e) {
        const DbError err = toError(e.getStatus());
        // Nothing has run in the transaction yet, so after a lost connection one reattach and
        // retry loses no work.
        if (!err.isConnectionLost())
            throw err;
        detach(false);
        open();
        emit reconnected();
        try {
            m_tx = startTx(m_att, snapshot, m_lockTimeout, snapshot);
        } catch (const FbException &e2) {
            throw toError(e2.getStatus());
        }
    }
    // Depth is set only after a successful start, so a failed begin leaves it at 0 and a later
    // commit or rollback does nothing.
    m_txDepth = 1;
    m_txFailed = false;
}

void DbConnection::commit()
{
    // For begin, begin, rollback, commit: the rollback marks the transaction failed at depth 1,
    // then this commit reaches 0, rolls back and throws.
    if (m_txDepth == 0)
        return;
    if (--m_txDepth > 0)
        return;
    ITransaction *tx = m_tx;
    // The member is cleared before the engine call, so a failure cannot leave the connection
    // holding a finished handle.
    m_tx = nullptr;
    Status st;
    if (m_txFailed) {
        rollbackQuietly(tx);
        throw AppError(QStringLiteral("事务已被撤销，没有保存任何更改。"));
    }
    try {
        tx->commit(&st.wrap);
    } catch (const FbException &e) {
        const DbError err = toError(e.getStatus());
        // The error is converted before the rollback, which may fail quietly on a lost connection.
        rollbackQuietly(tx);
        throw err;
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
    ITransaction *tx = m_tx;
    m_tx = nullptr;
    if (tx)
        rollbackQuietly(tx);
}

void DbConnection::shutdownAll()
{
    // The lock is held throughout, so no connection enters or leaves the registry while the
    // library shuts down.
    QMutexLocker lock(&liveLock());
    // Undo this thread's open writes, then let the client library end every attachment at once
    // (it rolls back what other threads have open; their next call fails instead of writing).
    QList<DbConnection *> mine;
    // Only this thread's connections are touched directly; connections in other threads keep their
    // state and fail on their next call.
    for (DbConnection *c : liveConnections())
        if (c->thread() == QThread::currentThread())
            mine << c;
    for (DbConnection *c : std::as_const(mine))
        while (c->m_txDepth > 0)
            c->rollback();
    // Waits up to 5000 ms for the library to end every attachment.
    fb_shutdown(5000, fb_shutrsn_app_stopped);
    // The handles are gone with the library's shutdown: forget them without a word to the engine.
    for (DbConnection *c : std::as_const(mine)) {
        // Deleting only forgets the Statement objects, since their handles went with the shutdown.
        qDeleteAll(c->m_statements);
        c->m_statements.clear();
        c->m_tx = c->m_readTx = nullptr;
        c->m_att = nullptr;
        // With offline cleared and no attachment, a later run fails as not connected instead of
        // reattaching.
        c->m_offline = false;
    }
}
