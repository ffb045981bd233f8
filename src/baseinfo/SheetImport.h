#pragma once
#include "SpreadsheetReader.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <functional>

class DbConnection;

// One column of a base-information table filled from a sheet.
struct ImportField
{
    enum Kind {
        Text,      // the cell trimmed; empty when unmapped
        Price,     // the cell as an exact number rounded to the price format; 0 when empty
        PriceText, // the same, kept as text; "0" when empty
        Date,      // a date cell or date text; today when empty
    };
    QString column;       // "SPCODE"
    QString caption;      // "商品编码", for messages
    Kind kind = Text;
    int sheetColumn = -1; // -1: not mapped
};

// Stores the rows of a sheet in a base-information table: all of them in one transaction with
// one prepared statement, or none. Rows whose cells are all blank are left out. Before anything
// is written every row is checked (Check); a single row that would fail stores nothing. No widgets.
class SheetImport
{
public:
    // Why a row cannot be stored; a row with several reasons is marked with the first.
    enum Problem { Fine, BlankCode, BlankName, DuplicateInFile, CodeStored, BadValue, TooLong };
    struct Mark
    {
        Problem problem = Fine;
        QString reason; // every reason of the row, for the user
    };
    // The rows to store and the marks of those that would fail.
    struct Check
    {
        QVector<int> rows;              // indexes into the sheet, blank rows left out
        QVector<int> markOf;            // per entry of rows: index into marks, or -1
        QVector<Mark> marks;
        QVector<int> markedRows;        // the entries of rows that are marked, in order
        bool ok() const { return marks.isEmpty(); }
    };

    enum Outcome { Stored, Refused };
    struct Result
    {
        Outcome outcome = Stored;
        int count = 0;      // rows stored
        int sheetRow = 0;   // Refused: the first marked row of the sheet (1 = the first)
        Mark mark;          // Refused: its mark
    };

    QString table;                 // "ZLSPINFO"
    QVector<ImportField> fields;   // the first is the code, the second the name
    QVariantMap fixed;             // columns with one value for every row
    QString priceFormat = QStringLiteral("0.00");
    bool date1904 = false;         // for a date column holding bare serial numbers

    // Checks the rows from firstRow on: an empty code or name, a code twice in the sheet or
    // already stored, a value that is no number or date, a text longer than its column.
    // The code and name are checked only when mapped. Raises DbError when the database cannot
    // be read.
    Check check(DbConnection &con, const SheetRows &rows, int firstRow) const;

    // Checks the rows, then stores them (nothing when a row is marked: Refused with the first
    // mark); a refusal of the database raises DbError after rolling back. progress(done, total)
    // is called now and then.
    Result run(DbConnection &con, const SheetRows &rows, int firstRow,
               const std::function<void(int, int)> &progress = {}) const;

    // The value stored for a field of a row; error receives the reason when the cell cannot be
    // read (the value is then invalid).
    QVariant value(const QStringList &row, const ImportField &f, QString *error = nullptr) const;
    // The same value as the user reads it.
    QString displayValue(const QStringList &row, const ImportField &f) const;

    // The statement run for every row: the mapped and fixed columns, then IMCODE.
    QString insertSql() const;

    static bool IsBlankRow(const QStringList &row);
    static inline const QString NoResultMsg = QStringLiteral("公式没有计算结果，请在表格软件中保存后再导入");
    // The declared length in characters of every text column of a table.
    static QHash<QString, int> TextLengths(DbConnection &con, const QString &table);
};
