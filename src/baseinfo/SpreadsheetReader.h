#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

// The cells of a sheet that hold something, by row and column (both from 0); empty cells and
// rows take no room, so a sheet with one cell at XFD1048576 costs one cell.
class SheetRows
{
public:
    SheetRows() = default;
    // Rows written out in full (tests, small sheets made in code).
    SheetRows(const QVector<QStringList> &rows);

    // Rows up to the last one holding a cell.
    qsizetype size() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    // Columns up to the last one holding a cell.
    int columnCount() const { return m_columnCount; }
    qsizetype cellCount() const { return m_cells.size(); }
    QString cell(qsizetype row, int col) const;
    // A formula cell saved without its result (the file was written by a program that does
    // not calculate): its text is empty, but it is no empty cell.
    bool hasNoResult(qsizetype row, int col) const;
    // A row's cells up to its last one; an empty row is an empty list.
    QStringList at(qsizetype row) const;
    QStringList operator[](qsizetype row) const { return at(row); }
    // Every row written out in full: only for sheets known to be small.
    QVector<QStringList> toList() const;

    void clear() { *this = SheetRows(); }
    // Adds a cell; rows come in ascending order, a later cell of the same row replaces an
    // earlier one of its column. Empty texts are left out unless noResult.
    void add(qsizetype row, int col, const QString &text, bool noResult = false);

private:
    struct Cell
    {
        int col;
        bool noResult;
        QString text;
    };
    const Cell *find(qsizetype row, int col) const;
    QVector<qsizetype> m_rowNo; // the sheet row of each row that holds cells, ascending
    QVector<qsizetype> m_start; // where its cells begin in m_cells
    QVector<Cell> m_cells;
    qsizetype m_rowCount = 0;
    int m_columnCount = 0;
};

// Reads the worksheets of an .xlsx or .xls file (told apart by their first bytes) as text:
//   - numbers without ".0" or exponents, to fifteen significant digits as Excel shows them
//     (1001 -> "1001", a 13-digit barcode whole, 12.345 -> "12.345");
//   - date cells (by their number format) as "yyyy-MM-dd", with " hh:mm:ss" when they hold a
//     time of day too, from 1900 and 1904 workbooks alike; a time alone as "hh:mm:ss";
//   - texts as stored, booleans as "TRUE" / "FALSE", errors as their text ("#N/A").
// A sheet is read as the package inflates, never held whole. What a sheet may claim is bounded
// (MaxRows, MaxColumns, MaxCells, MaxPartBytes); beyond that the reading stops with a message
// naming the limit. No widgets. Failures raise AppError with a Chinese message.
class SpreadsheetReader
{
public:
    explicit SpreadsheetReader(const QString &fileName);
    ~SpreadsheetReader();

    QStringList sheetNames() const;
    // True when the workbook counts its dates from 1904.
    bool date1904() const;
    static constexpr qsizetype MaxRows = 1048576;      // as many as Excel has
    static constexpr int MaxColumns = 16384;            // up to column XFD
    static constexpr qsizetype MaxCells = 3000000;     // cells that hold something, and shared texts
    static constexpr qint64 MaxPartBytes = 256LL << 20; // a part of the package once inflated

    // Told now and then while a sheet is read: bytes done of the total; false stops the
    // reading (Cancelled is raised).
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Raised when the progress function asked to stop.
    class Cancelled : public std::exception
    {
    public:
        const char *what() const noexcept override { return "cancelled"; }
    };

    // Reads a sheet into rows (emptied first); between calls of progress, rows holds the rows
    // read so far.
    void read(int sheet, SheetRows &rows, const Progress &progress = {}) const;
    SheetRows rows(int sheet) const;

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
