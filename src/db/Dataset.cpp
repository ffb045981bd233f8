/*
 * Loads the rows of one SQL statement into memory and keeps a current row and a state (Inactive,
 * Browse, Insert, Edit) over them. Edits go into a separate buffer with a per-column modified
 * flag. post() turns that buffer into an INSERT or a keyed UPDATE on the update table, then copies
 * it into the loaded rows. When a CHANGENO column is loaded, it is used to notice writes made by
 * others. Without a connection the same calls work on memory only and no SQL is run. Every change
 * to the loaded rows is bracketed by before/after signals so that views can follow it, and DsField
 * reads go through the same buffer while a row is being edited.
 */
#include "Dataset.h"
#include "DbConnection.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include <QRegularExpression>
#include <optional>
#include <algorithm>

// ---- DsField ---------------------------------------------------------------------------------

QVariant DsField::value() const
{
    // A column of -1 comes from fieldByName on a closed dataset and reads as an invalid value.
    if (m_col < 0)
        return {};
    // While a row is edited or appended, its fields read the values being written.
    if (m_ds->m_state == Dataset::Edit || m_ds->m_state == Dataset::Insert)
        return m_ds->m_buffer.value(m_col);
    if (m_ds->m_cur < 0)
        return {};
    return m_ds->value(m_ds->m_cur, m_col);
}

// Both an invalid QVariant and a typed null count as null.
bool DsField::isNull() const { return !value().isValid() || value().isNull(); }

QString DsField::asString() const
{
    const QVariant v = value();
    // Money is stored under its own meta type, so it is formatted by Money itself rather than by a
    // generic conversion.
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString();
    if (v.metaType().id() == QMetaType::QDate)
        return FormatDate(v.toDate());
    if (v.metaType().id() == QMetaType::QDateTime)
        return FormatDateTime(v.toDateTime());
    return v.toString();
}

QString DsField::displayText() const
{
    if (m_col < 0)
        return {};
    return Dataset::displayText(m_ds->field(m_col), value());
}

int DsField::asInt() const { return value().toInt(); }
qint64 DsField::asInt64() const { return value().toLongLong(); }

Money DsField::asMoney() const
{
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    if (!v.isValid() || v.isNull())
        return Money();
    // Text that does not parse as money gives zero rather than an error.
    return Money::parse(v.toString()).value_or(Money());
}

bool DsField::asBool() const { return value().toBool(); }
QDate DsField::asDate() const { return value().toDate(); }
QByteArray DsField::asBytes() const { return value().toByteArray(); }

// ---- Dataset ---------------------------------------------------------------------------------

Dataset::Dataset(DbConnection *conn, const QString &name, QObject *parent) : QObject(parent), m_conn(conn)
{
    setObjectName(name);
    // Memory mode is fixed here; a later setConnection does not change it.
    m_memory = conn == nullptr;
}

void Dataset::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    m_params.clear();
}

QString Dataset::statementWithFetch() const
{
    // With no skip and no limit the statement is used as written. Otherwise, for example with skip
    // 20 and limit 10, "SELECT a FROM t" becomes "SELECT FIRST 10 SKIP 20 a FROM t". A statement
    // that does not start with SELECT is left unchanged, so its fetch options are ignored.
    if (m_skip <= 0 && m_limit < 0)
        return m_sql;
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto m = select.match(m_sql);
    if (!m.hasMatch())
        return m_sql;
    QString fetch;
    if (m_limit >= 0)
        fetch += QStringLiteral(" FIRST %1").arg(m_limit);
    if (m_skip > 0)
        fetch += QStringLiteral(" SKIP %1").arg(m_skip);
    QString s = m_sql;
    // capturedEnd is just after the SELECT keyword, so the clause lands before the column list.
    s.insert(m.capturedEnd(), fetch);
    return s;
}

QVariant Dataset::convert(const QVariant &v, FieldKind kind)
{
    // Null or invalid input stays an invalid QVariant whatever the kind.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (kind) {
    case FieldKind::Decimal: {
        if (v.metaType() == QMetaType::fromType<Money>())
            return v;
        // Unparseable decimal text becomes null here, unlike DsField::asMoney, which gives zero.
        auto m = Money::parse(v.toString());
        return m ? QVariant::fromValue(*m) : QVariant();
    }
    case FieldKind::Integer:
        return v.toLongLong();
    case FieldKind::Bool:
        // Text is true only for "true" or "1" after trimming and lower-casing, so " TRUE " gives
        // true and "yes" gives false.
        if (v.metaType().id() == QMetaType::QString) {
            const QString t = v.toString().trimmed().toLower();
            return t == QLatin1String("true") || t == QLatin1String("1");
        }
        return v.toBool();
    case FieldKind::Date:
        return v.toDate();
    case FieldKind::DateTime:
        return v.toDateTime();
    case FieldKind::Blob:
        return v.toByteArray();
    case FieldKind::Text:
        return v.toString();
    }
    return v;
}

void Dataset::open()
{
    // A memory table never runs its statement; opening it only empties the rows and keeps the
    // defined fields.
    if (m_memory) {
        openMemory();
        return;
    }
    // The dataset is closed first, so if the exec below throws it is left Inactive.
    close();
    if (!m_conn)
        throw AppError(QStringLiteral("数据集没有连接"));
    // The snapshot transaction is used only when no outer transaction is running, and it is
    // committed straight after the statement runs, before the rows are taken from the query.
    std::optional<TransactionGuard> snapshot;
    if (m_snapshot && !m_conn->inTransaction())
        snapshot.emplace(*m_conn, TransactionGuard::Snapshot);
    DbQuery q = m_conn->exec(statementWithFetch(), m_params);
    if (snapshot)
        snapshot->commit();
    QVector<FieldDef> fields;
    for (int i = 0; i < q.columnCount(); ++i)
        fields.append(FieldDef{q.columnName(i), q.columnKind(i), false, {}});
    // Keep calculated fields and display formats defined before the open.
    for (const FieldDef &old : std::as_const(m_fields)) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldDef &f) { return f.name == old.name; });
        if (old.calculated && it == fields.end())
            fields.append(old);
        else if (it != fields.end())
            it->displayFormat = old.displayFormat;
    }
    emit beforeReset();
    m_fields = fields;
    m_rows.clear();
    m_rows = q.takeRows(); // values arrive in the kinds of their columns
    // Loaded rows hold only the query's columns, so they are widened to give the calculated fields
    // a null slot.
    if (m_fields.size() > q.columnCount())
        for (auto &row : m_rows)
            row.resize(m_fields.size());
    m_state = Browse;
    // onCalcAllRows, when set, replaces the row-by-row calcRow calls for the whole load.
    if (onCalcAllRows)
        onCalcAllRows(*this);
    else
        for (int r = 0; r < m_rows.size(); ++r)
            calcRow(r);
    // The cursor starts on the first row; eof is true only when nothing was loaded.
    m_cur = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emit rowsReset();
    emit afterOpen();
    emit afterScroll();
}

// Only the rows are cleared; the fields set by defineField are kept. No afterScroll is emitted,
// since there is no current row.
void Dataset::openMemory()
{
    emit beforeReset();
    m_rows.clear();
    m_state = Browse;
    m_cur = -1;
    m_eof = true;
    emit rowsReset();
    emit afterOpen();
}

void Dataset::close()
{
    // Closing an already closed dataset emits no signals.
    if (m_state == Inactive)
        return;
    emit beforeReset();
    m_state = Inactive;
    m_rows.clear();
    m_cur = -1;
    m_eof = true;
    emit rowsReset();
    emit afterClose();
}

int Dataset::execSql()
{
    if (!m_conn)
        throw AppError(QStringLiteral("数据集没有连接"));
    // The plain statement is run here, without the FIRST/SKIP clause or a snapshot transaction.
    return m_conn->exec(m_sql, m_params).numRowsAffected();
}

int Dataset::fieldIndex(const QString &name) const
{
    // The search is linear and case-insensitive, and the first match wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

DsField Dataset::fieldByName(const QString &name) const
{
    const int col = fieldIndex(name);
    // On a closed dataset an unknown name gives a DsField with column -1, which reads as null,
    // instead of an error.
    if (col < 0 && isOpen())
        throw AppError(QStringLiteral("数据集 %1 没有字段 %2").arg(objectName(), name));
    return DsField(this, col);
}

void Dataset::setDisplayFormat(const QString &name, const QString &pattern)
{
    const int col = fieldIndex(name);
    if (col >= 0)
        m_fields[col].displayFormat = pattern;
}

void Dataset::addCalcField(const QString &name, FieldKind kind)
{
    // A duplicate name is ignored. The name is stored upper case, and already loaded rows get a
    // null slot for the new field.
    if (fieldIndex(name) >= 0)
        return;
    m_fields.append(FieldDef{name.toUpper(), kind, true, {}});
    for (auto &row : m_rows)
        row.resize(m_fields.size());
}

void Dataset::defineField(const QString &name, FieldKind kind)
{
    if (fieldIndex(name) < 0)
        m_fields.append(FieldDef{name.toUpper(), kind, false, {}});
}

void Dataset::calcRow(int row)
{
    if (onCalcFields)
        onCalcFields(*this, row);
}

void Dataset::setRecNo(int row)
{
    if (m_rows.isEmpty()) {
        m_cur = -1;
        m_eof = true;
        return;
    }
    // The row is clamped into range: with 5 rows, setRecNo(9) goes to row 4 and setRecNo(-1) goes
    // to row 0.
    m_cur = std::clamp(row, 0, int(m_rows.size()) - 1);
    m_eof = false;
    emit afterScroll();
}

void Dataset::next()
{
    // At the last row only eof is set; the cursor stays put and no afterScroll is emitted.
    if (m_cur + 1 >= m_rows.size()) {
        m_eof = true;
        return;
    }
    setRecNo(m_cur + 1);
}

void Dataset::prior()
{
    if (m_cur > 0)
        setRecNo(m_cur - 1);
}

bool Dataset::locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs)
{
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    // Values are compared as text, with Money through its own text. Only the loaded values are
    // searched, not an edit buffer.
    const QString text = value.toString();
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariant &v = m_rows[r][col];
        const QString vt = v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toString() : v.toString();
        if (vt.compare(text, cs) == 0) {
            setRecNo(r);
            return true;
        }
    }
    return false;
}

QVariant Dataset::value(int row, int col) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_fields.size())
        return {};
    // Only Edit reads the buffer for the current row, because an Insert row is not in m_rows until
    // it is posted.
    if (row == m_cur && m_state == Edit)
        return m_buffer.value(col);
    return m_rows[row].value(col);
}

QVariant Dataset::value(const QString &name) const
{
    return value(m_cur, fieldIndex(name));
}

QString Dataset::displayText(const FieldDef &f, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (f.kind) {
    case FieldKind::Decimal: {
        // With no display format, four decimal places are shown.
        const Money m = v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money::parse(v.toString()).value_or(Money());
        // The field's format, but never hiding a stored digit.
        return f.displayFormat.isEmpty() ? m.format(4) : StoredText(m, f.displayFormat);
    }
    case FieldKind::Date:
        return FormatDate(v.toDate());
    case FieldKind::DateTime:
        return FormatDateTime(v.toDateTime());
    case FieldKind::Bool: {
        // The format names the two words, "yes;no" ("启用;停用").
        const QStringList words = (f.displayFormat.isEmpty() ? QStringLiteral("是;否") : f.displayFormat).split(u';');
        // A format without a second word shows false values as empty text.
        return v.toBool() ? words.value(0) : words.value(1);
    }
    default:
        return v.toString();
    }
}

QString Dataset::displayText(int row, int col) const
{
    if (col < 0 || col >= m_fields.size())
        return {};
    return displayText(m_fields[col], value(row, col));
}

void Dataset::sortRows(int col, Qt::SortOrder order)
{
    // Closed datasets and rows being edited or appended are left unsorted.
    if (col < 0 || col >= m_fields.size() || m_state != Browse)
        return;
    const FieldKind kind = m_fields[col].kind;
    auto less = [&](const QVector<QVariant> &a, const QVector<QVariant> &b) {
        const QVariant &x = a[col], &y = b[col];
        // A null sorts before any value in ascending order, and two nulls compare equal.
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        switch (kind) {
        case FieldKind::Decimal: return x.value<Money>() < y.value<Money>();
        case FieldKind::Integer: return x.toLongLong() < y.toLongLong();
        case FieldKind::Bool: return x.toBool() < y.toBool();
        case FieldKind::Date: return x.toDate() < y.toDate();
        case FieldKind::DateTime: return x.toDateTime() < y.toDateTime();
        default: return QString::localeAwareCompare(x.toString(), y.toString()) < 0;
        }
    };
    emit beforeReset();
    // The stable sort keeps equal rows in their previous order. Descending swaps the comparator's
    // arguments rather than reversing the result, so equal rows keep that order there too.
    if (order == Qt::AscendingOrder)
        std::stable_sort(m_rows.begin(), m_rows.end(), less);
    else
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const auto &a, const auto &b) { return less(b, a); });
    emit rowsReset();
    // The cursor keeps its position number, not its row, so after a sort it may rest on a
    // different record.
    setRecNo(m_cur < 0 ? 0 : m_cur);
}

void Dataset::setUpdateTable(const QString &table, const QStringList &keyFields)
{
    // The names are upper-cased so that they match FieldDef names, because post compares them with
    // a case-sensitive contains.
    m_updateTable = table.toUpper();
    m_keyFields.clear();
    for (const QString &k : keyFields)
        m_keyFields << k.toUpper();
}

void Dataset::append()
{
    if (m_state == Inactive)
        throw AppError(QStringLiteral("数据集没有打开"));
    // A pending edit or insert is posted first, and this can throw.
    if (m_state != Browse)
        post();
    // The new row starts all null with nothing marked modified.
    m_buffer = QVector<QVariant>(m_fields.size());
    m_modified = QVector<bool>(m_fields.size(), false);
    m_state = Insert;
}

void Dataset::edit()
{
    if (m_state == Inactive || m_cur < 0)
        throw AppError(QStringLiteral("没有可以修改的记录"));
    // A second edit() keeps the buffer and the changes already made.
    if (m_state == Edit)
        return;
    m_buffer = m_rows[m_cur];
    m_modified = QVector<bool>(m_fields.size(), false);
    m_state = Edit;
}

void Dataset::setValue(const QString &name, const QVariant &value)
{
    if (m_state != Edit && m_state != Insert)
        throw AppError(QStringLiteral("数据集不在编辑状态"));
    const int col = fieldIndex(name);
    if (col < 0)
        throw AppError(QStringLiteral("数据集 %1 没有字段 %2").arg(objectName(), name));
    // The value is converted to the field's kind when it is set, so the buffer always holds
    // kind-typed values.
    m_buffer[col] = convert(value, m_fields[col].kind);
    m_modified[col] = true;
}

// "K1=:k0 AND K2 IS NULL" for the loaded values of the key fields of the current row.
QString Dataset::keyCondition(QVariantMap &params) const
{
    // Keys come from the loaded row, not from the buffer, so an edit that changes a key still
    // finds the stored row.
    if (m_keyFields.isEmpty())
        throw AppError(QStringLiteral("数据集 %1 没有主键字段").arg(objectName()));
    QStringList where;
    for (const QString &k : m_keyFields) {
        const QVariant old = m_rows[m_cur][fieldIndex(k)];
        // A null key is matched with IS NULL, because "= NULL" matches no row.
        if (old.isNull()) {
            where << k + QStringLiteral(" IS NULL");
        } else {
            // Parameter names continue from the map's current size: if params already holds v0 and
            // v2, the first key becomes k2, which keeps the names distinct from the vN values.
            const QString p = QStringLiteral("k%1").arg(params.size());
            params.insert(p, old);
            where << k + QStringLiteral("=:") + p;
        }
    }
    return where.join(QStringLiteral(" AND "));
}

void Dataset::post()
{
    // Calling post with no pending edit or insert does nothing.
    if (m_state != Edit && m_state != Insert)
        return;
    if (!m_memory) {
        if (m_updateTable.isEmpty())
            throw AppError(QStringLiteral("数据集 %1 没有可更新的表").arg(objectName()));
        // The write and the stamp read share one transaction, which is committed only after both
        // have succeeded.
        TransactionGuard tx(*m_conn);
        QVariantMap params;
        auto bind = [&](int c) {
            const QString p = QStringLiteral("v%1").arg(c);
            params.insert(p, m_buffer[c]);
            return QLatin1Char(':') + p;
        };
        if (m_state == Insert) {
            QStringList cols, vals, returning;
            for (int c = 0; c < m_fields.size(); ++c) {
                if (m_fields[c].calculated)
                    continue;
                // Only columns that were set are inserted, so the others take whatever the table
                // gives them. Key columns left unset are asked back with RETURNING.
                if (m_modified[c]) {
                    cols << m_fields[c].name;
                    vals << bind(c);
                } else if (m_keyFields.contains(m_fields[c].name)) {
                    returning << m_fields[c].name; // assigned by the database
                }
            }
            QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_updateTable, cols.join(QLatin1Char(',')), vals.join(QLatin1Char(',')));
            if (!returning.isEmpty())
                sql += QStringLiteral(" RETURNING ") + returning.join(QLatin1Char(','));
            DbQuery q = m_conn->exec(sql, params);
            // Keys returned by the database are written into the buffer, so the appended row
            // carries them and later edits can address it.
            if (!returning.isEmpty() && q.next())
                for (int i = 0; i < returning.size(); ++i) {
                    const int c = fieldIndex(returning[i]);
                    m_buffer[c] = convert(q.value(i), m_fields[c].kind);
                }
            // After an insert the stamp the database assigned is read back, unless the caller set
            // CHANGENO explicitly.
            if (const int stampCol = fieldIndex(QStringLiteral("CHANGENO")); stampCol >= 0 && !m_modified[stampCol])
                readStamp(stampCol);
        } else {
            QStringList sets;
            for (int c = 0; c < m_fields.size(); ++c)
                if (m_modified[c] && !m_fields[c].calculated)
                    sets << m_fields[c].name + QLatin1Char('=') + bind(c);
            // When no stored column changed, no SQL is run, but the row still returns to Browse
            // below.
            if (!sets.isEmpty()) {
                const QString where = keyCondition(params);
                const int stampCol = fieldIndex(QStringLiteral("CHANGENO"));
                const QVariant stamp = stampCol >= 0 ? m_rows[m_cur][stampCol] : QVariant();
                QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m_updateTable, sets.join(QLatin1Char(',')), where);
                // The stamp check is added only when the loaded stamp is not null.
                if (!stamp.isNull()) {
                    params.insert(QStringLiteral("stamp"), stamp);
                    sql += QStringLiteral(" AND CHANGENO=:stamp");
                }
                // If zero rows (or several) were touched, the row is looked up again without the
                // stamp. If it is still there, someone moved its stamp and StaleMessage is raised;
                // otherwise it is gone and RowGoneMessage is raised.
                if (m_conn->exec(sql, params).numRowsAffected() != 1) {
                    if (!stamp.isNull()) {
                        params.remove(QStringLiteral("stamp"));
                        DbQuery still = m_conn->exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(m_updateTable, where), params);
                        if (still.next())
                            throw AppError(StaleMessage);
                    }
                    throw AppError(RowGoneMessage);
                }
                // The fresh stamp is read back so that the next edit compares against the value
                // just written.
                if (stampCol >= 0)
                    readStamp(stampCol);
            }
        }
        tx.commit();
    }
    // Memory tables reach this point directly, with no SQL run.
    if (m_state == Insert) {
        // A posted insert is always placed at the end, whatever order the rows were sorted in.
        emit beforeRowInsert(m_rows.size());
        m_rows.append(m_buffer);
        m_cur = m_rows.size() - 1;
        m_state = Browse;
        // calcRow runs after the state is back to Browse, so that value() reads the stored row and
        // not the cleared buffer.
        calcRow(m_cur);
        m_eof = false;
        emit rowInserted(m_cur);
    } else {
        m_rows[m_cur] = m_buffer;
        m_state = Browse;
        calcRow(m_cur);
        emit rowChanged(m_cur);
    }
    m_buffer.clear();
    emit afterPost();
    emit afterScroll();
}

// The stamp the row now has in the database, read by the key values just written.
void Dataset::readStamp(int col)
{
    // Without key fields no stamp is read. The WHERE clause uses the buffer's values, which are
    // the keys just written or returned.
    if (m_keyFields.isEmpty())
        return;
    QVariantMap params;
    QStringList where;
    for (const QString &k : m_keyFields) {
        const QVariant v = m_buffer[fieldIndex(k)];
        if (v.isNull()) {
            where << k + QStringLiteral(" IS NULL");
        } else {
            const QString p = QStringLiteral("k%1").arg(params.size());
            params.insert(p, v);
            where << k + QStringLiteral("=:") + p;
        }
    }
    DbQuery q = m_conn->exec(QStringLiteral("SELECT CHANGENO FROM %1 WHERE %2").arg(m_updateTable, where.join(QStringLiteral(" AND "))),
                             params);
    if (q.next())
        m_buffer[col] = convert(q.value(0), m_fields[col].kind);
}

void Dataset::cancel()
{
    // Cancelling an insert adds nothing. rowChanged makes views redraw the current row with its
    // stored values.
    if (m_state == Edit || m_state == Insert) {
        m_state = Browse;
        m_buffer.clear();
        if (m_cur >= 0)
            emit rowChanged(m_cur);
    }
}

void Dataset::deleteRow()
{
    if (m_state == Inactive || m_cur < 0)
        throw AppError(QStringLiteral("没有可以删除的记录"));
    // A pending edit is discarded before the delete, not posted.
    cancel();
    if (!m_memory) {
        // Deleting through the database needs both an update table and key fields.
        if (m_updateTable.isEmpty() || m_keyFields.isEmpty())
            throw AppError(QStringLiteral("数据集 %1 没有可更新的表").arg(objectName()));
        QVariantMap params;
        const QString where = keyCondition(params);
        TransactionGuard tx(*m_conn);
        if (m_conn->exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_updateTable, where), params).numRowsAffected() != 1)
            throw AppError(RowGoneMessage);
        tx.commit();
    }
    const int removed = m_cur;
    emit beforeRowRemove(removed);
    m_rows.removeAt(removed);
    emit rowRemoved(removed);
    if (m_rows.isEmpty()) {
        m_cur = -1;
        m_eof = true;
    } else {
        // The cursor moves to the row that slid into the deleted position, or to the new last row.
        setRecNo(std::min(removed, int(m_rows.size()) - 1));
    }
    emit afterDelete();
}

// The value is stored as given, with no conversion and no signal, because it is meant for use
// inside onCalcFields.
void Dataset::setCalcValue(int row, const QString &name, const QVariant &value)
{
    const int col = fieldIndex(name);
    if (row >= 0 && row < m_rows.size() && col >= 0)
        m_rows[row][col] = value;
}

void Dataset::setRowValue(int row, const QString &name, const QVariant &value)
{
    const int col = fieldIndex(name);
    if (row < 0 || row >= m_rows.size() || col < 0)
        return;
    // Unlike setCalcValue, the value is converted, the calculated fields are refreshed and views
    // are told; nothing is written to the database.
    m_rows[row][col] = convert(value, m_fields[col].kind);
    calcRow(row);
    emit rowChanged(row);
}
