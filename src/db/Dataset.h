#pragma once
#include "DbQuery.h"
#include "core/Money.h"
#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class DbConnection;

Q_DECLARE_METATYPE(Money)

struct FieldDef
{
    QString name;        // upper case, as the database stores it
    FieldKind kind = FieldKind::Text;
    bool calculated = false;
    QString displayFormat; // decimals: "0.00" and the like
};

class Dataset;

// Read access to one field of the current row.
class DsField
{
public:
    DsField(const Dataset *ds, int col) : m_ds(ds), m_col(col) {}
    bool exists() const { return m_col >= 0; }
    QVariant value() const;
    bool isNull() const;
    QString asString() const;    // trimmed nothing; decimals as their full text
    QString displayText() const; // with the field's display format
    int asInt() const;
    qint64 asInt64() const;
    Money asMoney() const;
    bool asBool() const;
    QDate asDate() const;
    QByteArray asBytes() const;

private:
    const Dataset *m_ds;
    int m_col;
};

// A statement with its loaded rows, a current row, and writing to the one table it updates.
// Without a connection it is a memory table whose fields are defined by defineField.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum State { Inactive, Browse, Insert, Edit };
    // A keyed update or delete that found no row (or more than one): another user changed it.
    static inline const QString RowGoneMessage = QStringLiteral("记录已被其他用户修改或删除，请刷新后重试。");
    // An edit of a row whose change stamp (CHANGENO, when the statement reads it) another user's
    // write has moved since the row was loaded: nothing is written.
    static inline const QString StaleMessage = QStringLiteral("该资料已被其他用户修改，请重新打开后再修改。");

    explicit Dataset(DbConnection *conn, const QString &name = QString(), QObject *parent = nullptr);

    DbConnection *connection() const { return m_conn; }
    void setConnection(DbConnection *c) { m_conn = c; }

    // The statement; setting it closes the dataset and clears the parameters.
    QString sql() const { return m_sql; }
    void setSql(const QString &sql);
    void setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }
    void clearParams() { m_params.clear(); }
    const QVariantMap &params() const { return m_params; }

    // Each open outside a transaction reads in a snapshot transaction of its own: rows that
    // others replace at the same moment are seen once, old or new, never both or neither.
    void setSnapshotReads(bool on) { m_snapshot = on; }
    bool snapshotReads() const { return m_snapshot; }

    // Fetch options: rows to skip and the row limit (-1: all), applied as FIRST / SKIP.
    void setFetch(int skip, int limit) { m_skip = skip; m_limit = limit; }
    int fetchSkip() const { return m_skip; }
    int fetchLimit() const { return m_limit; }

    // Opens the statement and loads its rows; raises AppError on failure (the dataset stays closed).
    void open();
    void close();
    bool isOpen() const { return m_state != Inactive; }
    State state() const { return m_state; }
    // Runs a statement that returns no rows; the number of rows it touched.
    int execSql();

    // Fields.
    int fieldCount() const { return m_fields.size(); }
    const FieldDef &field(int col) const { return m_fields[col]; }
    int fieldIndex(const QString &name) const;
    DsField fieldByName(const QString &name) const;
    // Decimals: a number pattern ("0.00"); booleans: the two words "yes;no" (default "是;否").
    void setDisplayFormat(const QString &name, const QString &pattern);
    // A calculated field, filled by onCalcFields for every row after open and post.
    void addCalcField(const QString &name, FieldKind kind);
    std::function<void(Dataset &, int row)> onCalcFields;
    // When set, fills the calculated fields of all rows an open loaded, in place of
    // onCalcFields row by row (which still serves a row after post).
    std::function<void(Dataset &)> onCalcAllRows;
    // Memory tables: define the fields before appending.
    void defineField(const QString &name, FieldKind kind);
    void openMemory();

    // Rows and the current row.
    int recordCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recNo() const { return m_cur; }
    void setRecNo(int row);
    void first() { setRecNo(m_rows.isEmpty() ? -1 : 0); }
    void last() { setRecNo(m_rows.size() - 1); }
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    QVariant value(int row, int col) const;
    QVariant value(const QString &name) const;
    QString displayText(int row, int col) const;
    static QString displayText(const FieldDef &f, const QVariant &v);
    // Reorders the loaded rows (local sort by a grid title).
    void sortRows(int col, Qt::SortOrder order);

    // Editing: append() or edit(), setValue(), then post() or cancel().
    void setUpdateTable(const QString &table, const QStringList &keyFields);
    QString updateTable() const { return m_updateTable; }
    void append();
    void edit();
    void setValue(const QString &name, const QVariant &value);
    void post();
    void cancel();
    void deleteRow();
    // Replaces a loaded row's values in memory only (after a write made by other means).
    void setRowValue(int row, const QString &name, const QVariant &value);
    // For onCalcFields: sets a calculated value of a loaded row.
    void setCalcValue(int row, const QString &name, const QVariant &value);

signals:
    void afterOpen();
    void afterClose();
    void afterScroll();
    void afterPost();
    void afterDelete();
    // The "before" signals come before the loaded rows change, the others after.
    void beforeReset();
    void rowsReset();
    void beforeRowInsert(int row);
    void beforeRowRemove(int row);
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);

private:
    friend class DsField;
    QString statementWithFetch() const;
    static QVariant convert(const QVariant &v, FieldKind kind);
    void calcRow(int row);
    QString keyCondition(QVariantMap &params) const;

    DbConnection *m_conn;
    QString m_sql;
    QVariantMap m_params;
    bool m_snapshot = false;
    int m_skip = 0;
    int m_limit = -1;
    QVector<FieldDef> m_fields;
    QVector<QVector<QVariant>> m_rows;
    int m_cur = -1;
    bool m_eof = true;
    State m_state = Inactive;
    void readStamp(int col);
    QString m_updateTable;
    QStringList m_keyFields;
    QVector<QVariant> m_buffer;      // the row being edited or appended
    QVector<bool> m_modified;
    bool m_memory = false;
};
