#pragma once
#include "core/AppError.h"
#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The kinds of values a column holds. Decimals are held as Money (exact ten-thousandths), read
// from the engine's scaled integers without floating point in between.
enum class FieldKind { Text, Integer, Decimal, Date, DateTime, Bool, Blob };

// A failure reported by the database engine, with its error codes (the status vector's
// numbers), so callers recognise a duplicate key or a lost connection by code, not by text.
class DbError : public AppError
{
public:
    DbError(QString message, QVector<qint64> codes) : AppError(std::move(message)), m_codes(std::move(codes)) {}
    const QVector<qint64> &codes() const { return m_codes; }
    bool has(qint64 code) const { return m_codes.contains(code); }
    bool isUniqueViolation() const;
    bool isConnectionLost() const;
    // Another transaction holds the row (lock conflict, update conflict, deadlock, lock time-out).
    bool isLockConflict() const;
    // The user lacks a right for the statement (a table's data or the schema).
    bool isNoPermission() const;

private:
    QVector<qint64> m_codes;
};

// The rows of one executed statement, fetched whole, with a current row.
// next() moves to the first row on its first call, like a forward-only cursor.
class DbQuery
{
public:
    bool next();
    bool isValid() const { return m_cur >= 0 && m_cur < m_rows.size(); }
    QVariant value(int col) const;
    QVariant value(const QString &column) const;
    int columnCount() const { return m_names.size(); }
    QString columnName(int col) const { return m_names.value(col); }
    FieldKind columnKind(int col) const { return m_kinds.value(col); }
    int columnIndex(const QString &column) const;
    int size() const { return m_rows.size(); }
    // Rows inserted, updated or deleted by the statement; -1 for a select.
    int numRowsAffected() const { return m_affected; }
    // Hands the fetched rows over (the query is empty afterwards).
    QVector<QVector<QVariant>> takeRows() { m_cur = -1; return std::move(m_rows); }

private:
    friend class DbConnection;
    QStringList m_names;
    QVector<FieldKind> m_kinds;
    QVector<QVector<QVariant>> m_rows;
    int m_cur = -1;
    int m_affected = -1;
};
