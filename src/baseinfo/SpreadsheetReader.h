#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>

// Reads the worksheets of an .xlsx or .xls file (told apart by their first bytes) as text:
//   - numbers without ".0" or exponents, to fifteen significant digits as Excel shows them
//     (1001 -> "1001", a 13-digit barcode whole, 12.345 -> "12.345");
//   - date cells (by their number format) as "yyyy-MM-dd", with " hh:mm:ss" when they hold a
//     time of day too, from 1900 and 1904 workbooks alike; a time alone as "hh:mm:ss";
//   - texts as stored, booleans as "TRUE" / "FALSE", errors as their text ("#N/A").
// No widgets. Failures raise AppError with a Chinese message.
class SpreadsheetReader
{
public:
    explicit SpreadsheetReader(const QString &fileName);
    ~SpreadsheetReader();

    QStringList sheetNames() const;
    // True when the workbook counts its dates from 1904.
    bool date1904() const;
    // The rows of a sheet from its first row on; a row holds its cells up to the last one that
    // is not empty, so rows differ in length and an empty row is an empty list.
    QVector<QStringList> rows(int sheet) const;

    // The text of a number as described above.
    static QString NumberText(double v);
    // A serial day number of a workbook as a date and time (1900 counts the day 1900-02-29 that
    // never was, as Excel does); invalid when out of Excel's range.
    static QDateTime DateTimeOfSerial(double serial, bool date1904);
    // A date written as text: "2024-1-5", "2024/01/05", "2024.1.5", "2024年1月5日", each may
    // be followed by a time.
    static std::optional<QDate> DateOfText(const QString &text);

    struct Book;

private:
    std::unique_ptr<Book> m_book;
};
