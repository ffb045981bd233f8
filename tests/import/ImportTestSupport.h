#pragma once
#include <QList>
#include <QString>

// A cell of a workbook written by a test.
struct XCell
{
    enum Kind { Empty, Str, Num, Fmt };
    Kind kind = Empty;
    QString text;   // Str: the text; Fmt: the number format
    double number = 0;
};
inline XCell S(const QString &t) { return {XCell::Str, t, 0}; }
inline XCell N(double v) { return {XCell::Num, QString(), v}; }
// A number shown with a number format ("yyyy-mm-dd", "hh:mm", "0.00").
inline XCell F(double v, const QString &format) { return {XCell::Fmt, format, v}; }
inline XCell E() { return {}; }

using XRows = QList<QList<XCell>>;

struct XSheet
{
    QString name;
    XRows rows;
};

// Writes an .xlsx file with libxlsxwriter; inlineStrings: texts as inline strings instead of
// shared ones (libxlsxwriter's constant-memory mode).
void WriteXlsx(const QString &path, const QList<XSheet> &sheets, bool inlineStrings = false);
inline void WriteXlsx(const QString &path, const XRows &rows) { WriteXlsx(path, {{QStringLiteral("Sheet1"), rows}}); }
// Rewrites the package so that the workbook counts its dates from 1904.
void MakeDate1904(const QString &path);
// Writes a package of one sheet ("Sheet1") whose XML is head, then body `times` over, then tail,
// and nothing else a spreadsheet program would add. The body is deflated once and its bytes
// repeated, so a file of a few hundred kilobytes can inflate to a gigabyte, as a crafted file does.
void WriteSheetXml(const QString &path, const QByteArray &head, const QByteArray &body = {}, qint64 times = 0,
                   const QByteArray &tail = {});
// Peak memory of the process in kilobytes since the last call (read from /proc).
long PeakRssKbSinceLast();
long RssKb();
// Writes a small .xls file (BIFF8 in a compound file, the way Excel 97-2003 stores it): texts
// through the shared string table, numbers as NUMBER records, F() cells with the built-in date
// format 14 whatever format they name. The workbook stream is padded to 4096 bytes so that it
// lives in ordinary sectors.
void WriteXls(const QString &path, const QList<XSheet> &sheets, bool date1904 = false);
