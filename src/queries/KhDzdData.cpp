/*
 * Turns a customer statement into two in-memory datasets, one header record and one row per
 * statement line, and renders them to PDF through ReportHook. WritePdf fills the datasets, writes
 * to a ".part" file and renames it over the target. WriteAll runs this for each customer owing at
 * the end date, giving each a distinct file name, reporting progress, and stopping at the first
 * failure or when progress returns false.
 */
#include "KhDzdData.h"
#include "core/AppError.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "forms/ReportHook.h"
#include <QDir>
#include <QFile>
#include <QSet>

namespace KhDzd {
namespace {

QVariant money(Money m) { return QVariant::fromValue(m); }
// Amounts a line does not have stay empty instead of printing 0.00.
QVariant moneyOrEmpty(Money m, bool has) { return has ? money(m) : QVariant(); }

void define(Dataset &ds, const QList<QPair<const char *, FieldKind>> &fields)
{
    // The dataset is closed before fields are defined and opened in memory afterwards, so Fill
    // works on datasets that were already open.
    ds.close();
    for (const auto &[name, kind] : fields)
        ds.defineField(QLatin1String(name), kind);
    ds.openMemory();
}

} // namespace

void Fill(const CustomerBalance::Statement &s, Dataset &header, Dataset &rows)
{
    using CustomerBalance::StatementRow;
    define(header, {{"CUSCODE", FieldKind::Text}, {"CUSNAME", FieldKind::Text}, {"CUSADDR", FieldKind::Text},
                    {"CUSPHONE", FieldKind::Text}, {"CUSMAN", FieldKind::Text}, {"BEGINDATE", FieldKind::Date},
                    {"ENDDATE", FieldKind::Date}, {"OPENING", FieldKind::Decimal}, {"TOTALYS", FieldKind::Decimal},
                    {"TOTALGET", FieldKind::Decimal}, {"CLOSING", FieldKind::Decimal}});
    header.append();
    header.setValue(QStringLiteral("CUSCODE"), s.cusCode);
    header.setValue(QStringLiteral("CUSNAME"), s.cusName);
    header.setValue(QStringLiteral("CUSADDR"), s.cusAddr);
    header.setValue(QStringLiteral("CUSPHONE"), s.cusPhone);
    header.setValue(QStringLiteral("CUSMAN"), s.cusMan);
    header.setValue(QStringLiteral("BEGINDATE"), s.begin);
    header.setValue(QStringLiteral("ENDDATE"), s.end);
    header.setValue(QStringLiteral("OPENING"), money(s.opening));
    header.setValue(QStringLiteral("TOTALYS"), money(s.totalReceivable));
    header.setValue(QStringLiteral("TOTALGET"), money(s.totalReceived));
    header.setValue(QStringLiteral("CLOSING"), money(s.closing));
    header.post();
    // Both datasets are left on their first record so the report starts there.
    header.first();

    define(rows, {{"DDATE", FieldKind::Date}, {"BILLKIND", FieldKind::Text}, {"BILLCODE", FieldKind::Text},
                  {"BUSBILLCODE", FieldKind::Text}, {"YSMONEY", FieldKind::Decimal}, {"GETMONEY", FieldKind::Decimal},
                  {"BALANCE", FieldKind::Decimal}, {"BILLNOTE", FieldKind::Text}});
    for (const StatementRow &r : s.rows) {
        rows.append();
        rows.setValue(QStringLiteral("DDATE"), r.date);
        rows.setValue(QStringLiteral("BILLKIND"), StatementRow::KindText(r.kind));
        rows.setValue(QStringLiteral("BILLCODE"), r.billCode);
        rows.setValue(QStringLiteral("BUSBILLCODE"), r.busBillCode);
        // Only delivery lines carry a receivable and only receipt lines a received amount; the
        // running balance is set on every line.
        rows.setValue(QStringLiteral("YSMONEY"), moneyOrEmpty(r.receivable, r.kind == StatementRow::Delivery));
        rows.setValue(QStringLiteral("GETMONEY"), moneyOrEmpty(r.received, r.kind == StatementRow::Receipt));
        rows.setValue(QStringLiteral("BALANCE"), money(r.balance));
        rows.setValue(QStringLiteral("BILLNOTE"), r.note);
        rows.post();
    }
    rows.first();
}

QString FileNamePart(const QString &code)
{
    // Path separators, wildcard and reserved characters, the dot and control characters become
    // '_': " A/B.1 " gives "A_B_1", and an empty or blank code gives "_".
    static const QString refused = QStringLiteral("/\\:*?\"<>|.");
    QString out;
    for (const QChar c : code.trimmed())
        out += refused.contains(c) || c.category() == QChar::Other_Control ? QLatin1Char('_') : c;
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString FileName(const QString &code, const QDate &begin, const QDate &end)
{
    // The dates are written as yyyyMMdd, giving code_begin-end.pdf.
    return FileNamePart(code) + QLatin1Char('_') + begin.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
        + end.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

void WritePdf(const CustomerBalance::Statement &s, const QString &fileName)
{
    Dataset header(nullptr), rows(nullptr);
    Fill(s, header, rows);
    ReportRequest r;
    r.kind = BillType::KhDzd;
    r.master = &header;
    r.detail = &rows;
    r.beginDate = s.begin;
    r.endDate = s.end;
    // Written beside the target first, so a stop never leaves half a file under its name.
    const QString part = fileName + QStringLiteral(".part");
    try {
        // Any exception from rendering removes the partial file and is rethrown unchanged.
        ReportHook::WritePdf(r, part);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // QFile::rename does not overwrite an existing file, so the old target is removed first.
    QFile::remove(fileName);
    if (!QFile::rename(part, fileName)) {
        QFile::remove(part);
        throw AppError(QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(fileName)));
    }
}

BatchResult WriteAll(DbConnection &conn, const QString &folder, const QDate &begin, const QDate &end,
                     const std::function<bool(int, int)> &progress)
{
    BatchResult result;
    // Only customers owing as of the end date are written; total is their count.
    const QVector<CustomerBalance::CustomerAmount> owing = CustomerBalance::CustomersOwing(conn, end);
    result.total = owing.size();
    const QDir dir(folder);
    QSet<QString> used;
    for (int i = 0; i < owing.size(); ++i) {
        // progress gets the index before each customer; returning false stops with cancelled set,
        // keeping the files already listed.
        if (progress && !progress(i, result.total)) {
            result.cancelled = true;
            return result;
        }
        QString name = FileName(owing[i].code, begin, end);
        // Names are compared in lower case, so codes "A" and "a" collide, as do "A/B" and "A_B"
        // after cleaning; the later one gets "_2" added to its code, then "_3" and on until the
        // name is free.
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = FileName(owing[i].code + QStringLiteral("_%1").arg(n), begin, end);
        used.insert(name.toLower());
        const QString file = dir.filePath(name);
        try {
            WritePdf(CustomerBalance::StatementOf(conn, owing[i].code, begin, end), file);
        } catch (const std::exception &e) {
            result.error = ErrorText(e);
            return result;
        }
        result.files << file;
    }
    // A final call reports total of total; its return value is ignored.
    if (progress)
        progress(result.total, result.total);
    return result;
}

} // namespace KhDzd
