/*
 * Checks and imports sheet rows into one table. check goes through the rows from firstRow, skips
 * blank ones, records the sheet index of each kept row and collects its problems, then looks up
 * the collected codes in the table in fixed-size batches. run repeats the check inside a
 * transaction and refuses at the first marked row; otherwise it inserts every kept row with its
 * converted values, the fixed values and both input codes. value is the one conversion used by
 * check, by the preview's displayValue and by the insert, so the preview shows what would be
 * stored.
 */
#include "SheetImport.h"
#include "InputCode.h"
#include "SpreadsheetReader.h"
#include "core/AppError.h"
#include "core/Money.h"
#include "db/DbConnection.h"
#include <QDate>
#include <algorithm>

namespace {
// Codes looked up in the account set per statement; the statement keeps its text, so it stays prepared.
constexpr int LookupBatch = 250;

QString cellOf(const QStringList &row, const ImportField &f)
{
    // An unmapped field (sheetColumn -1) or a column past the end of a short row gives an empty
    // string.
    return f.sheetColumn >= 0 ? row.value(f.sheetColumn).trimmed() : QString();
}

// Characters as the database counts them (a character outside the BMP is one).
bool longerThan(const QString &text, int length)
{
    // The size in UTF-16 units is never smaller than the count of characters, so a string within
    // the limit needs no counting.
    if (text.size() <= length)
        return false;
    qsizetype n = 0;
    // Counting skips low surrogates, e.g. two CJK characters plus one character outside the BMP
    // have size 4 but count 3.
    for (QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n > length;
}

std::optional<Money> priceOf(const QString &text, int decimals)
{
    // An empty cell is a zero price.
    if (text.isEmpty())
        return Money();
    const auto m = Money::parse(text);
    return m ? std::optional<Money>(m->rounded(decimals)) : std::nullopt;
}

std::optional<QDate> dateOf(const QString &text, bool date1904)
{
    // An empty date cell is stored as today's date.
    if (text.isEmpty())
        return QDate::currentDate();
    if (const auto d = SpreadsheetReader::DateOfText(text))
        return d;
    // A date cell that lost its format arrives as its serial number.
    bool isNumber = false;
    const double serial = text.toDouble(&isNumber);
    // Only numbers of 1 and up are read as serials, using the workbook's 1904 setting.
    if (isNumber && serial >= 1) {
        const QDateTime dt = SpreadsheetReader::DateTimeOfSerial(serial, date1904);
        if (dt.isValid())
            return dt.date();
    }
    return std::nullopt;
}
}

bool SheetImport::IsBlankRow(const QStringList &row)
{
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

QHash<QString, int> SheetImport::TextLengths(DbConnection &con, const QString &table)
{
    // Reads the character length of every text column from the Firebird system tables. The table
    // name is upper-cased to match how unquoted names are stored, and field names are trimmed
    // because they are padded CHAR values. Columns without a character length are left out.
    DbQuery q = con.exec(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
                                        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                        "WHERE RF.RDB$RELATION_NAME = :sTable AND F.RDB$CHARACTER_LENGTH IS NOT NULL"),
                         {{QStringLiteral("sTable"), table.toUpper()}});
    QHash<QString, int> lengths;
    while (q.next())
        lengths.insert(q.value(0).toString(), q.value(1).toInt());
    return lengths;
}

QVariant SheetImport::value(const QStringList &row, const ImportField &f, QString *error) const
{
    const QString text = cellOf(row, f);
    auto fail = [&](const char *what) {
        if (error)
            *error = QStringLiteral("%1“%2”不是有效的%3").arg(f.caption, text, QString::fromUtf8(what));
        return QVariant();
    };
    switch (f.kind) {
    case ImportField::Text: return text;
    case ImportField::Price:
    case ImportField::PriceText: {
        // The number of decimals follows priceFormat; prices are rounded to it before they are
        // stored or shown.
        const int decimals = Money::decimalsOfPattern(priceFormat);
        const auto m = priceOf(text, decimals);
        if (!m)
            return fail("数字");
        if (f.kind == ImportField::Price)
            return QVariant::fromValue(*m);
        // A PriceText field stores the rounded price as text; an empty cell stores "0".
        return text.isEmpty() ? QStringLiteral("0") : m->format(decimals);
    }
    case ImportField::Date: {
        const auto d = dateOf(text, date1904);
        return d ? QVariant(*d) : fail("日期");
    }
    }
    return {};
}

QString SheetImport::displayValue(const QStringList &row, const ImportField &f) const
{
    // A value that fails to convert shows the raw cell, so the preview still shows what the user
    // typed.
    const QVariant v = value(row, f);
    if (!v.isValid())
        return cellOf(row, f);
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().format(Money::decimalsOfPattern(priceFormat));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

SheetImport::Check SheetImport::check(DbConnection &con, const SheetRows &rows, int firstRow) const
{
    // The layouts put the code at fields[0] and the name at fields[1].
    Q_ASSERT(fields.size() >= 2);
    const ImportField &code = fields[0], &name = fields[1];
    const QHash<QString, int> lengths = TextLengths(con, table);
    // -1 means the column has no known length, so no length limit is applied to it.
    const int codeLength = lengths.value(code.column, -1);
    Check c;
    QHash<int, Mark> marked; // entry of c.rows -> its mark
    // The first problem of a row sets its Problem; later ones only add their reason after "；",
    // e.g. a blank code that is also too long stays BlankCode with both reasons.
    auto mark = [&marked](int entry, Problem p, const QString &reason) {
        Mark &m = marked[entry];
        if (m.problem == Fine)
            m.problem = p;
        else
            m.reason += QStringLiteral("；");
        m.reason += reason;
    };
    QHash<QString, int> firstOf; // code -> the entry where it comes first
    QStringList codes;           // to look up in the account set, in the sheet's order
    // A negative firstRow is treated as 0.
    for (int i = std::max(0, firstRow); i < rows.size(); ++i) {
        const QStringList row = rows.at(i);
        if (IsBlankRow(row))
            continue;
        const int entry = int(c.rows.size());
        c.rows << i;
        // Blank code and blank name are reported only when those fields are mapped to a sheet
        // column.
        if (code.sheetColumn >= 0 && cellOf(row, code).isEmpty())
            mark(entry, BlankCode, code.caption + QStringLiteral("为空"));
        if (name.sheetColumn >= 0 && cellOf(row, name).isEmpty())
            mark(entry, BlankName, name.caption + QStringLiteral("为空"));
        for (const ImportField &f : fields) {
            // A cell for which rows.hasNoResult holds is marked with NoResultMsg and not
            // converted.
            if (f.sheetColumn >= 0 && rows.hasNoResult(i, f.sheetColumn)) {
                mark(entry, BadValue, f.caption + QStringLiteral("：") + NoResultMsg);
                continue;
            }
            QString error;
            const QVariant v = value(row, f, &error);
            if (!error.isEmpty()) {
                mark(entry, BadValue, error);
            } else if (f.kind == ImportField::Text) {
                const int length = lengths.value(f.column, -1);
                if (length >= 0 && longerThan(v.toString(), length))
                    mark(entry, TooLong, QStringLiteral("%1超过 %2 个字").arg(f.caption).arg(length));
            }
        }
        // Duplicates compare the trimmed text, case-sensitively. The message names the 1-based
        // sheet row where the code first appears.
        const QString k = cellOf(row, code);
        if (k.isEmpty())
            continue;
        const auto first = firstOf.constFind(k);
        if (first == firstOf.cend()) {
            firstOf.insert(k, entry);
            // A code too long for its column cannot be stored anyway.
            if (codeLength < 0 || !longerThan(k, codeLength))
                codes << k;
        } else
            mark(entry, DuplicateInFile, QStringLiteral("%1与第 %2 行重复").arg(code.caption).arg(c.rows[*first] + 1));
    }

    // Codes already stored.
    if (!codes.isEmpty()) {
        QStringList params;
        // The placeholder list has a fixed length, so every batch runs the same SQL text.
        for (int j = 0; j < LookupBatch; ++j)
            params << QStringLiteral(":c%1").arg(j);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3)").arg(code.column, table, params.join(QLatin1Char(',')));
        for (qsizetype b = 0; b < codes.size(); b += LookupBatch) {
            QVariantMap p;
            for (int j = 0; j < LookupBatch; ++j)
                p.insert(QStringLiteral("c%1").arg(j), codes[std::min(b + j, codes.size() - 1)]);
            DbQuery q = con.exec(sql, p);
            while (q.next()) {
                // Stored codes are trimmed before matching; the mark goes on the entry where that
                // code first appears in the sheet.
                const auto first = firstOf.constFind(q.value(0).toString().trimmed());
                if (first != firstOf.cend())
                    mark(*first, CodeStored, code.caption + QStringLiteral("在账套中已存在"));
            }
        }
    }

    // Marks are stored in entry order, so markedRows is ascending and marks[i] belongs to
    // markedRows[i]; every unmarked entry keeps -1 in markOf.
    c.markOf.fill(-1, c.rows.size());
    QList<int> entries = marked.keys();
    std::sort(entries.begin(), entries.end());
    for (int entry : std::as_const(entries)) {
        c.markOf[entry] = int(c.marks.size());
        c.marks << marked.value(entry);
        c.markedRows << entry;
    }
    return c;
}

QString SheetImport::insertSql() const
{
    QStringList cols;
    for (const ImportField &f : fields)
        cols << f.column;
    // The fixed values come after the fields in their map's key order; the parameter names below
    // follow the same list.
    for (auto it = fixed.cbegin(); it != fixed.cend(); ++it)
        cols << it.key();
    // IMCODE and IMCODE2 always come last and are filled in by run for each row.
    cols << QStringLiteral("IMCODE") << QStringLiteral("IMCODE2");
    QStringList params;
    for (const QString &c : std::as_const(cols))
        params << QLatin1Char(':') + c;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

SheetImport::Result SheetImport::run(DbConnection &con, const SheetRows &rows, int firstRow,
                                     const std::function<void(int, int)> &progress) const
{
    // The check runs on the same connection and inside the same transaction as the inserts;
    // nothing is committed until every row is stored.
    TransactionGuard tx(con);
    const Check c = check(con, rows, firstRow);
    if (!c.ok()) {
        // Reports the first marked row in sheet order, with its 1-based sheet row and its mark.
        const int entry = c.markedRows.first();
        Result r;
        r.outcome = Refused;
        r.sheetRow = c.rows[entry] + 1;
        r.mark = c.marks[c.markOf[entry]];
        return r;
    }
    const QString sql = insertSql();
    // params starts from the fixed values; each row overwrites the field values and both codes
    // before its insert.
    QVariantMap params = fixed;
    const int total = int(c.rows.size());
    for (int k = 0; k < total; ++k) {
        const QStringList row = rows.at(c.rows[k]);
        for (const ImportField &f : fields)
            params.insert(f.column, value(row, f));
        // Both input codes come from the name cell, fields[1].
        const QString name = cellOf(row, fields[1]);
        const QString code = GetIMCode(name);
        params.insert(QStringLiteral("IMCODE"), code);
        params.insert(QStringLiteral("IMCODE2"), IMCode2Value(name, code));
        // A row that is not inserted exactly once throws, naming its 1-based sheet row, so
        // tx.commit() is never reached.
        if (con.exec(sql, params).numRowsAffected() != 1)
            throw AppError(QStringLiteral("第 %1 行没有存入。").arg(c.rows[k] + 1));
        // Progress is reported every 500 rows and after the last row, e.g. 1200 rows report 500,
        // 1000 and 1200.
        if (progress && (k % 500 == 499 || k + 1 == total))
            progress(k + 1, total);
    }
    tx.commit();
    return {Stored, total, 0, {}};
}
