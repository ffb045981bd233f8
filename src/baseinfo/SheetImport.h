#pragma once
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
// one prepared statement, or none. Rows whose cells are all blank are left out. No widgets.
class SheetImport
{
public:
    enum Outcome { Stored, BlankCode, BlankName };
    struct Result
    {
        Outcome outcome = Stored;
        int count = 0;      // rows stored
        int sheetRow = 0;   // BlankCode / BlankName: the row of the sheet (1 = the first)
    };

    QString table;                 // "ZLSPINFO"
    QVector<ImportField> fields;   // the first is the code, the second the name
    QVariantMap fixed;             // columns with one value for every row
    QString priceFormat = QStringLiteral("0.00");
    bool date1904 = false;         // for a date column holding bare serial numbers

    // rows: the sheet from its first row; the rows from firstRow on are stored. A missing code
    // or name stores nothing and says where; a bad value or a refusal of the database raises
    // (AppError or DbError) after rolling back. progress(done, total) is called now and then.
    Result run(DbConnection &con, const QVector<QStringList> &rows, int firstRow,
               const std::function<void(int, int)> &progress = {}) const;

    // The statement run for every row: the mapped and fixed columns, then IMCODE.
    QString insertSql() const;

    static bool IsBlankRow(const QStringList &row);
};
