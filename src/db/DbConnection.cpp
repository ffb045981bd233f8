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

IProvider *provider()
{
    static IProvider *p = master()->getDispatcher();
    return p;
}

// Every connection of the process, for the orderly stop; background work opens its own in
// other threads, hence the lock.
QSet<DbConnection *> &liveConnections()
{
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
    Status() : raw(master()->getStatus()), wrap(raw) {}
    ~Status() { raw->dispose(); }
    IStatus *raw;
    ThrowStatusWrapper wrap;
};

DbError toError(IStatus *status)
{
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, status);
    QVector<qint64> codes;
    const intptr_t *v = status->getErrors();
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

enum : unsigned { StmtSelect = 1, StmtDdl = 5, StmtStartTrans = 9, StmtCommit = 10, StmtRollback = 11, CharsetNone = 0, CharsetOctets = 1, CharsetUtf8 = 4 };

// ":name" becomes "?" for every name present in params; quoted text and comments are left alone.
QString translateParams(const QString &sql, const QVariantMap &params, QStringList &names)
{
    if (params.isEmpty())
        return sql;
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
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
            int j = i + 1;
            while (j < n && isIdent(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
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
    if (scale == -4)
        return Money::fromRaw(v);
    if (scale > -4) {
        const qint64 f = pow10(4 + scale);
        qint64 r;
        if (__builtin_mul_overflow(v, f, &r))
            throw AppError(QStringLiteral("数值超出范围"));
        return Money::fromRaw(r);
    }
    const qint64 d = pow10(-4 - scale);
    qint64 q = v / d;
    const qint64 rem = v % d;
    if (2 * (rem < 0 ? -rem : rem) >= d)
        q += v < 0 ? -1 : 1;
    return Money::fromRaw(q);
}

QString readText(const unsigned char *p, unsigned len, unsigned charset)
{
    return charset == CharsetNone || charset == CharsetUtf8 ? QString::fromUtf8(reinterpret_cast<const char *>(p), len)
                                                             : QString::fromLatin1(reinterpret_cast<const char *>(p), len);
}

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

ITransaction *startTx(IAttachment *att, bool readOnly, int lockTimeout, bool snapshot = false)
{
    Status st;
    const QByteArray b = tpb(readOnly, lockTimeout, snapshot);
    return att->startTransaction(&st.wrap, unsigned(b.size()), reinterpret_cast<const unsigned char *>(b.constData()));
}

// Rolls back; a transaction the engine no longer knows (lost connection) is only let go.
void rollbackQuietly(ITransaction *t)
{
    try {
        Status st;
        t->rollback(&st.wrap);
    } catch (const FbException &) {
        t->release();
    }
}

} // namespace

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

bool DbQuery::next()
{
    if (m_cur < m_rows.size())
        ++m_cur;
    return m_cur < m_rows.size();
}

QVariant DbQuery::value(int col) const
{
    if (!isValid() || col < 0 || col >= m_names.size())
        return {};
    return m_rows[m_cur][col];
}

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
    QMutexLocker lock(&liveLock());
    liveConnections().insert(this);
}

DbConnection::~DbConnection()
{
    close();
    QMutexLocker lock(&liveLock());
    liveConnections().remove(this);
}

void DbConnection::open()
{
    if (m_held)
        throw AppError(QStringLiteral("正在备份或恢复账套，暂时不能连接数据库。"));
    detach(true);
    QString target = m_params.database;
    if (!m_params.host.isEmpty())
        target = m_params.port > 0 ? QStringLiteral("%1/%2:%3").arg(m_params.host).arg(m_params.port).arg(m_params.database)
                                   : m_params.host + QLatin1Char(':') + m_params.database;
    Status st;
    try {
        IXpbBuilder *dpb = util()->getXpbBuilder(&st.wrap, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st.wrap, isc_dpb_user_name, m_params.user.toUtf8().constData());
        if (!m_params.password.isEmpty())
            dpb->insertString(&st.wrap, isc_dpb_password, m_params.password.toUtf8().constData());
        dpb->insertString(&st.wrap, isc_dpb_lc_ctype, "UTF8");
        if (m_params.forcedWrites >= 0)
            dpb->insertInt(&st.wrap, isc_dpb_force_write, m_params.forcedWrites);
        const QByteArray path = target.toUtf8();
        IAttachment *att = nullptr;
        try {
            att = provider()->attachDatabase(&st.wrap, path.constData(), dpb->getBufferLength(&st.wrap), dpb->getBuffer(&st.wrap));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
        StopSignals::reassert(); // the client library installs its own handlers on the first attach
        m_att = att;
        m_readTx = startTx(m_att, true, 0);
    } catch (const FbException &e) {
        const DbError err = toError(e.getStatus());
        detach(false);
        throw err;
    }
    m_offline = false;
    m_txDepth = 0;
    m_txFailed = false;
}

void DbConnection::dropStatements()
{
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
    for (const DbConnection *c : std::as_const(liveConnections()))
        if (c != except && c->m_att && c->m_params.host.isEmpty() && c->m_params.database == database)
            ++n;
    return n;
}

bool DbConnection::isOpen() const { return m_offline || m_att != nullptr; }

void DbConnection::goOffline()
{
    if (m_offline || m_txDepth > 0 || !m_att)
        return;
    detach(true);
    m_offline = true;
}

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
    QString key = sql;
    if (!params.isEmpty())
        key += QChar(0x1f) + params.keys().join(QLatin1Char(','));
    if (Statement *s = m_statements.value(key))
        return s;
    auto s = std::make_unique<Statement>();
    const QByteArray text = translateParams(sql, params, s->names).toUtf8();
    Status st;
    try {
        s->stmt = m_att->prepare(&st.wrap, m_tx ? m_tx : m_readTx, unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                                 IStatement::PREPARE_PREFETCH_METADATA);
        s->type = s->stmt->getType(&st.wrap);
        s->in = s->stmt->getInputMetadata(&st.wrap);
        s->out = s->stmt->getOutputMetadata(&st.wrap);
    } catch (const FbException &e) {
        s->release();
        throw toError(e.getStatus());
    }
    if (s->in->getCount(&st.wrap) != unsigned(s->names.size())) {
        s->free();
        throw AppError(QStringLiteral("语句的参数没有全部给出：%1").arg(sql));
    }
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
    if (m_statements.size() >= 200)
        dropStatements();
    return m_statements[key] = s.release();
}

DbQuery DbConnection::exec(const QString &sql, const QVariantMap &params)
{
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
        if (!tra) {
            if (s->type == StmtSelect) {
                tra = m_readTx;
            } else {
                own = startTx(m_att, false, m_lockTimeout);
                tra = own;
            }
        }

        // The input message: each parameter in the type of its value, so the engine converts
        // exactly (decimals go as scaled integers, never as floating point).
        const unsigned nIn = s->in->getCount(&st.wrap);
        IMessageMetadata *inMeta = nullptr;
        const auto releaseIn = qScopeGuard([&inMeta] {
            if (inMeta)
                inMeta->release();
        });
        QByteArray inBuf;
        if (nIn > 0) {
            IMetadataBuilder *b = s->in->getBuilder(&st.wrap);
            const auto releaseBuilder = qScopeGuard([b] { b->release(); });
            QVector<QByteArray> texts; texts.resize(qsizetype(nIn));
            std::vector<ISC_QUAD> blobs(nIn);
            for (unsigned i = 0; i < nIn; ++i) {
                const QVariant v = params.value(s->names[int(i)]);
                if (!v.isValid() || v.isNull())
                    continue;
                const unsigned declared = s->in->getType(&st.wrap, i) & ~1u;
                const int id = v.metaType().id();
                if (declared == SQL_BLOB && (id == QMetaType::QString || id == QMetaType::QByteArray)) {
                    blobs[i] = writeBlob(m_att, tra, id == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray());
                    continue; // keeps the blob type
                }
                b->setScale(&st.wrap, i, 0);
                b->setSubType(&st.wrap, i, 0);
                if (v.metaType() == QMetaType::fromType<Money>()) {
                    b->setType(&st.wrap, i, SQL_INT64);
                    b->setLength(&st.wrap, i, 8);
                    b->setScale(&st.wrap, i, -4);
                } else if (id == QMetaType::Bool) {
                    b->setType(&st.wrap, i, SQL_BOOLEAN);
                    b->setLength(&st.wrap, i, 1);
                } else if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::Short
                           || id == QMetaType::ULongLong || id == QMetaType::Long || id == QMetaType::UShort) {
                    b->setType(&st.wrap, i, SQL_INT64);
                    b->setLength(&st.wrap, i, 8);
                } else if (id == QMetaType::Double || id == QMetaType::Float) {
                    b->setType(&st.wrap, i, SQL_DOUBLE);
                    b->setLength(&st.wrap, i, 8);
                } else if (id == QMetaType::QDate) {
                    b->setType(&st.wrap, i, SQL_TYPE_DATE);
                    b->setLength(&st.wrap, i, 4);
                } else if (id == QMetaType::QDateTime) {
                    b->setType(&st.wrap, i, SQL_TIMESTAMP);
                    b->setLength(&st.wrap, i, 8);
                } else if (id == QMetaType::QTime) {
                    b->setType(&st.wrap, i, SQL_TYPE_TIME);
                    b->setLength(&st.wrap, i, 4);
                } else {
                    texts[int(i)] = id == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                    if (texts[int(i)].size() > 32765)
                        throw AppError(QStringLiteral("文字太长，无法保存（%1 字节）").arg(texts[int(i)].size()));
                    b->setType(&st.wrap, i, SQL_VARYING);
                    b->setCharSet(&st.wrap, i, id == QMetaType::QByteArray ? CharsetOctets : CharsetUtf8);
                    b->setLength(&st.wrap, i, unsigned(std::max<qsizetype>(1, texts[int(i)].size())));
                }
            }
            inMeta = b->getMetadata(&st.wrap);
            inBuf = QByteArray(int(inMeta->getMessageLength(&st.wrap)), '\0');
            unsigned char *msg = reinterpret_cast<unsigned char *>(inBuf.data());
            for (unsigned i = 0; i < nIn; ++i) {
                const QVariant v = params.value(s->names[int(i)]);
                auto *null = reinterpret_cast<short *>(msg + inMeta->getNullOffset(&st.wrap, i));
                unsigned char *p = msg + inMeta->getOffset(&st.wrap, i);
                if (!v.isValid() || v.isNull()) {
                    *null = -1;
                    continue;
                }
                *null = 0;
                const int id = v.metaType().id();
                switch (inMeta->getType(&st.wrap, i) & ~1u) {
                case SQL_BLOB: std::memcpy(p, &blobs[i], sizeof(ISC_QUAD)); break;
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
                    const QByteArray &t = texts[int(i)];
                    const unsigned short len = (unsigned short)(t.size());
                    std::memcpy(p, &len, 2);
                    std::memcpy(p + 2, t.constData(), t.size());
                    break;
                }
                default: Q_UNUSED(id); break;
                }
            }
        }

        // The output: every row read into memory at once.
        const unsigned nOut = s->out->getCount(&st.wrap);
        for (unsigned c = 0; c < nOut; ++c) {
            result.m_names << QString::fromUtf8(s->out->getAlias(&st.wrap, c)).toUpper();
            const unsigned t = s->out->getType(&st.wrap, c) & ~1u;
            FieldKind k = FieldKind::Text;
            switch (t) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: k = s->out->getScale(&st.wrap, c) < 0 ? FieldKind::Decimal : FieldKind::Integer; break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT: k = FieldKind::Decimal; break;
            case SQL_TYPE_DATE: k = FieldKind::Date; break;
            case SQL_TIMESTAMP: k = FieldKind::DateTime; break;
            case SQL_BOOLEAN: k = FieldKind::Bool; break;
            case SQL_BLOB: k = s->out->getSubType(&st.wrap, c) == 1 ? FieldKind::Text : FieldKind::Blob; break;
            case SQL_TEXT:
            case SQL_VARYING: k = s->out->getCharSet(&st.wrap, c) == CharsetOctets ? FieldKind::Blob : FieldKind::Text; break;
            default: break;
            }
            result.m_kinds << k;
        }
        QByteArray outBuf(nOut > 0 ? int(s->out->getMessageLength(&st.wrap)) : 0, '\0');
        auto readRow = [&] {
            const unsigned char *msg = reinterpret_cast<const unsigned char *>(outBuf.constData());
            QVector<QVariant> row; row.resize(qsizetype(nOut));
            for (unsigned c = 0; c < nOut; ++c) {
                if (*reinterpret_cast<const short *>(msg + s->out->getNullOffset(&st.wrap, c)))
                    continue;
                const unsigned char *p = msg + s->out->getOffset(&st.wrap, c);
                const int scale = s->out->getScale(&st.wrap, c);
                QVariant &v = row[int(c)];
                switch (s->out->getType(&st.wrap, c) & ~1u) {
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64: {
                    qint64 x = 0;
                    const unsigned len = s->out->getLength(&st.wrap, c);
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
                    v = scale < 0 ? QVariant::fromValue(scaledToMoney(x, scale)) : QVariant(x);
                    break;
                }
                case SQL_FLOAT: {
                    float f;
                    std::memcpy(&f, p, 4);
                    v = QVariant::fromValue(Money::fromRaw(std::llround(double(f) * Money::Scale)));
                    break;
                }
                case SQL_DOUBLE:
                case SQL_D_FLOAT: {
                    double d;
                    std::memcpy(&d, p, 8);
                    v = QVariant::fromValue(Money::fromRaw(std::llround(d * Money::Scale)));
                    break;
                }
                case SQL_BOOLEAN: v = *p != 0; break;
                case SQL_TYPE_DATE: {
                    ISC_DATE d;
                    std::memcpy(&d, p, 4);
                    unsigned y, m, dd;
                    util()->decodeDate(d, &y, &m, &dd);
                    v = QDate(int(y), int(m), int(dd));
                    break;
                }
                case SQL_TYPE_TIME: {
                    ISC_TIME t;
                    std::memcpy(&t, p, 4);
                    unsigned h, mi, se, fr;
                    util()->decodeTime(t, &h, &mi, &se, &fr);
                    v = QTime(int(h), int(mi), int(se), int(fr / 10));
                    break;
                }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP ts;
                    std::memcpy(&ts, p, sizeof ts);
                    unsigned y, m, dd, h, mi, se, fr;
                    util()->decodeDate(ts.timestamp_date, &y, &m, &dd);
                    util()->decodeTime(ts.timestamp_time, &h, &mi, &se, &fr);
                    v = QDateTime(QDate(int(y), int(m), int(dd)), QTime(int(h), int(mi), int(se), int(fr / 10)));
                    break;
                }
                case SQL_TEXT: {
                    const unsigned cs = s->out->getCharSet(&st.wrap, c);
                    const unsigned len = s->out->getLength(&st.wrap, c);
                    if (cs == CharsetOctets) {
                        v = QByteArray(reinterpret_cast<const char *>(p), int(len));
                    } else {
                        unsigned n = len;
                        while (n > 0 && p[n - 1] == ' ')
                            --n; // fixed-length text comes padded
                        v = readText(p, n, cs);
                    }
                    break;
                }
                case SQL_VARYING: {
                    unsigned short len;
                    std::memcpy(&len, p, 2);
                    const unsigned cs = s->out->getCharSet(&st.wrap, c);
                    if (cs == CharsetOctets)
                        v = QByteArray(reinterpret_cast<const char *>(p + 2), len);
                    else
                        v = readText(p + 2, len, cs);
                    break;
                }
                case SQL_BLOB: {
                    ISC_QUAD id;
                    std::memcpy(&id, p, sizeof id);
                    const QByteArray data = readBlob(m_att, tra, &id);
                    if (s->out->getSubType(&st.wrap, c) == 1)
                        v = QString::fromUtf8(data);
                    else
                        v = data;
                    break;
                }
                default: break;
                }
            }
            result.m_rows.append(std::move(row));
        };

        unsigned char *outMsg = reinterpret_cast<unsigned char *>(outBuf.data());
        if (s->type == StmtSelect || s->type == 12 /* select for update */) {
            IResultSet *rs = s->stmt->openCursor(&st.wrap, tra, inMeta, inMeta ? inBuf.data() : nullptr, s->out, 0);
            try {
                while (rs->fetchNext(&st.wrap, outMsg) == IStatus::RESULT_OK) {
                    readRow();
                    if ((result.m_rows.size() & 1023) == 0)
                        WaitScope::tick();
                }
                rs->close(&st.wrap);
            } catch (...) {
                rs->release();
                throw;
            }
        } else {
            s->stmt->execute(&st.wrap, tra, inMeta, inMeta ? inBuf.data() : nullptr, nOut ? s->out : nullptr, nOut ? outMsg : nullptr);
            if (nOut)
                readRow();
            result.m_affected = int(s->stmt->getAffectedRecords(&st.wrap));
        }
        if (own) {
            own->commit(&st.wrap);
            own = nullptr;
        }
    } catch (const FbException &e) {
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
    if (m_txDepth > 0) {
        ++m_txDepth;
        return;
    }
    // Reconnect first: a released connection comes back before the transaction starts on it.
    ensureOpen();
    try {
        m_tx = startTx(m_att, snapshot, m_lockTimeout, snapshot);
    } catch (const FbException &e) {
        const DbError err = toError(e.getStatus());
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
    m_txDepth = 1;
    m_txFailed = false;
}

void DbConnection::commit()
{
    if (m_txDepth == 0)
        return;
    if (--m_txDepth > 0)
        return;
    ITransaction *tx = m_tx;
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
    QMutexLocker lock(&liveLock());
    // Undo this thread's open writes, then let the client library end every attachment at once
    // (it rolls back what other threads have open; their next call fails instead of writing).
    QList<DbConnection *> mine;
    for (DbConnection *c : liveConnections())
        if (c->thread() == QThread::currentThread())
            mine << c;
    for (DbConnection *c : std::as_const(mine))
        while (c->m_txDepth > 0)
            c->rollback();
    fb_shutdown(5000, fb_shutrsn_app_stopped);
    // The handles are gone with the library's shutdown: forget them without a word to the engine.
    for (DbConnection *c : std::as_const(mine)) {
        qDeleteAll(c->m_statements);
        c->m_statements.clear();
        c->m_tx = c->m_readTx = nullptr;
        c->m_att = nullptr;
        c->m_offline = false;
    }
}
