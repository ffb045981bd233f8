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
// Its message is for the user: what happened and what to do, in Chinese, with the engine's own
// text on a details line below (engineText()).
class DbError : public AppError
{
public:
    DbError(const QString &engineText, QVector<qint64> codes)
        : AppError(userText(engineText, codes)), m_engine(engineText), m_codes(std::move(codes)) {}
    const QString &engineText() const { return m_engine; }
    // The first line of the message: the Chinese summary alone.
    QString summary() const { return message().section(QLatin1Char('\n'), 0, 0); }
    const QVector<qint64> &codes() const { return m_codes; }
    bool has(qint64 code) const { return m_codes.contains(code); }
    bool isUniqueViolation() const;
    bool isConnectionLost() const;
    // Another transaction holds the row (lock conflict, update conflict, deadlock, lock time-out).
    bool isLockConflict() const;
    // The user lacks a right for the statement (a table's data or the schema).
    bool isNoPermission() const;

    // A value outside its column's range, or arithmetic that overflowed in the engine.
    bool isOutOfRange() const;
    bool isForeignKey() const;

private:
    struct Probe {};
    DbError(Probe, QVector<qint64> codes) : AppError(QString()), m_codes(std::move(codes)) {}
    static QString userText(const QString &engineText, const QVector<qint64> &codes);
    QString m_engine;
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
