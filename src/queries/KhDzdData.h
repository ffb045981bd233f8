#pragma once
#include "db/CustomerBalance.h"
#include <QStringList>
#include <functional>

class Dataset;
class DbConnection;

// Customer statements as report data and as PDF files (no widgets).
namespace KhDzd {

// Memory tables of one statement: the header ("主表": CUSCODE, CUSNAME, CUSADDR, CUSPHONE,
// CUSMAN, BEGINDATE, ENDDATE, OPENING, TOTALYS, TOTALGET, CLOSING) and its lines ("从表":
// DDATE, BILLKIND, BILLCODE, BUSBILLCODE, YSMONEY, GETMONEY, BALANCE, BILLNOTE). Both are
// (re)defined and filled; the header's one row and the first line are current.
void Fill(const CustomerBalance::Statement &s, Dataset &header, Dataset &rows);

// A customer code as part of a file name: path separators, characters Windows refuses, control
// characters and dots become "_" (so no name leaves its folder); an empty code is "_".
QString FileNamePart(const QString &code);
// "<code>_<yyyyMMdd>-<yyyyMMdd>.pdf"
QString FileName(const QString &code, const QDate &begin, const QDate &end);

struct BatchResult
{
    int total = 0;     // customers with a balance that is not zero
    QStringList files; // written, in the order of the customer codes
    bool cancelled = false;
    QString error;     // the failure that stopped the run; the files before it stay
};

// One PDF statement for the period per customer whose balance at its end is not zero, into
// folder; a name two codes share gets "_2", "_3" … Each file appears only when complete.
// progress(done, total) is asked before each customer and after the last; false stops the run.
BatchResult WriteAll(DbConnection &conn, const QString &folder, const QDate &begin, const QDate &end,
                     const std::function<bool(int done, int total)> &progress);

// Writes one statement as a PDF file through the report engine; raises AppError.
void WritePdf(const CustomerBalance::Statement &s, const QString &fileName);

} // namespace KhDzd
