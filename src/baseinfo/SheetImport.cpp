#include "SheetImport.h"
#include "InputCode.h"
#include "SpreadsheetReader.h"
#include "core/AppError.h"
#include "core/Money.h"
#include "db/DbConnection.h"
#include <QDate>
#include <algorithm>

namespace {
QString cellOf(const QStringList &row, const ImportField &f)
{
    return f.sheetColumn >= 0 ? row.value(f.sheetColumn).trimmed() : QString();
}

Money priceOf(const QString &text, const ImportField &f, int sheetRow, int decimals)
{
    if (text.isEmpty())
        return Money();
    const auto m = Money::parse(text);
    if (!m)
        throw AppError(QStringLiteral("第 %1 行的%2“%3”不是有效的数字。").arg(sheetRow).arg(f.caption, text));
    return m->rounded(decimals);
}

QDate dateOf(const QString &text, const ImportField &f, int sheetRow, bool date1904)
{
    if (text.isEmpty())
        return QDate::currentDate();
    if (const auto d = SpreadsheetReader::DateOfText(text))
        return *d;
    // A date cell that lost its format arrives as its serial number.
    bool isNumber = false;
    const double serial = text.toDouble(&isNumber);
    if (isNumber && serial >= 1) {
        const QDateTime dt = SpreadsheetReader::DateTimeOfSerial(serial, date1904);
        if (dt.isValid())
            return dt.date();
    }
    throw AppError(QStringLiteral("第 %1 行的%2“%3”不是有效的日期。").arg(sheetRow).arg(f.caption, text));
}
}

bool SheetImport::IsBlankRow(const QStringList &row)
{
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

QString SheetImport::insertSql() const
{
    QStringList cols;
    for (const ImportField &f : fields)
        cols << f.column;
    for (auto it = fixed.cbegin(); it != fixed.cend(); ++it)
        cols << it.key();
    cols << QStringLiteral("IMCODE") << QStringLiteral("IMCODE2");
    QStringList params;
    for (const QString &c : std::as_const(cols))
        params << QLatin1Char(':') + c;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

SheetImport::Result SheetImport::run(DbConnection &con, const QVector<QStringList> &rows, int firstRow,
                                     const std::function<void(int, int)> &progress) const
{
    Q_ASSERT(fields.size() >= 2);
    // The required cells first, so that a gap found late has not cost the inserts before it.
    QVector<int> todo;
    todo.reserve(rows.size());
    for (int i = std::max(0, firstRow); i < rows.size(); ++i) {
        if (IsBlankRow(rows[i]))
            continue;
        if (cellOf(rows[i], fields[0]).isEmpty())
            return {BlankCode, 0, i + 1};
        if (cellOf(rows[i], fields[1]).isEmpty())
            return {BlankName, 0, i + 1};
        todo << i;
    }

    const QString sql = insertSql();
    const int decimals = Money::decimalsOfPattern(priceFormat);
    QVariantMap params = fixed;
    const int total = int(todo.size());
    TransactionGuard tx(con);
    for (int k = 0; k < total; ++k) {
        const QStringList &row = rows[todo[k]];
        const int sheetRow = todo[k] + 1;
        for (const ImportField &f : fields) {
            const QString text = cellOf(row, f);
            switch (f.kind) {
            case ImportField::Text: params.insert(f.column, text); break;
            case ImportField::Price: params.insert(f.column, QVariant::fromValue(priceOf(text, f, sheetRow, decimals))); break;
            case ImportField::PriceText:
                params.insert(f.column, text.isEmpty() ? QStringLiteral("0") : priceOf(text, f, sheetRow, decimals).format(decimals));
                break;
            case ImportField::Date: params.insert(f.column, dateOf(text, f, sheetRow, date1904)); break;
            }
        }
        const QString name = cellOf(row, fields[1]);
        const QString code = GetIMCode(name);
        params.insert(QStringLiteral("IMCODE"), code);
        params.insert(QStringLiteral("IMCODE2"), IMCode2Value(name, code));
        if (con.exec(sql, params).numRowsAffected() != 1)
            throw AppError(QStringLiteral("第 %1 行没有存入。").arg(sheetRow));
        if (progress && (k % 500 == 499 || k + 1 == total))
            progress(k + 1, total);
    }
    tx.commit();
    return {Stored, total, 0};
}
