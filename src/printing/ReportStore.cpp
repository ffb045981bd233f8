/*
 * Keeps report templates in the REPORTS table, one row per name holding the template XML with its
 * type, visibility and order number, and marks delivery bills as printed. Every name is trimmed
 * before it reaches SQL. The UPDATE methods go through requireOne, so one matching no row raises
 * AppError, while remove does not check. importFrom validates a file in full before inserting it,
 * and the name check and insert share one transaction. markPrinted updates the database first and
 * touches the open list only when that succeeded.
 */
#include "ReportStore.h"
#include "ReportTemplate.h"
#include "db/BillLog.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kName = QStringLiteral("n");

// No affected row means the name matched nothing; raised as a missing-template error.
void requireOne(const DbQuery &q, const QString &name)
{
    if (q.numRowsAffected() < 1)
        throw AppError(QStringLiteral("报表格式不存在：%1").arg(name));
}
}

QVector<ReportEntry> ReportStore::list(BillType kind, bool withHidden) const
{
    // Hidden templates are filtered only when withHidden is false; rows come sorted by ORDERNO,
    // then by name.
    auto q = m_conn.exec(QStringLiteral("SELECT REPORTNAME, ISVISIBLE, ORDERNO, TYPE FROM REPORTS WHERE TYPE = :t")
                             + (withHidden ? QString() : QStringLiteral(" AND ISVISIBLE = TRUE"))
                             + QStringLiteral(" ORDER BY ORDERNO ASC, REPORTNAME ASC"),
                         {{QStringLiteral("t"), int(kind)}});
    QVector<ReportEntry> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toBool(), q.value(2).toInt(), q.value(3).toInt()});
    return out;
}

bool ReportStore::exists(const QString &name) const
{
    // Counts the trimmed name over all types, since no TYPE condition is applied.
    auto q = m_conn.exec(QStringLiteral("SELECT COUNT(*) FROM REPORTS WHERE REPORTNAME = :n"), {{kName, name.trimmed()}});
    return q.next() && q.value(0).toInt() > 0;
}

QByteArray ReportStore::loadBytes(const QString &name) const
{
    auto q = m_conn.exec(QStringLiteral("SELECT REPORTOBJ FROM REPORTS WHERE REPORTNAME = :n"), {{kName, name.trimmed()}});
    if (!q.next())
        throw AppError(QStringLiteral("报表格式不存在：%1").arg(name.trimmed()));
    return q.value(0).toByteArray();
}

ReportTemplate ReportStore::load(const QString &name) const { return ReportTemplate::fromXml(loadBytes(name)); }

void ReportStore::save(const QString &name, const ReportTemplate &t)
{
    // Only updates an existing row; saving under an unknown name raises AppError instead of
    // inserting.
    requireOne(m_conn.exec(QStringLiteral("UPDATE REPORTS SET REPORTOBJ = :o WHERE REPORTNAME = :n"),
                           {{kName, name.trimmed()}, {QStringLiteral("o"), t.toXml()}}),
               name.trimmed());
}

void ReportStore::rename(const QString &name, const QString &newName)
{
    const QString to = newName.trimmed();
    // An empty new name or one equal to the old after trimming does nothing, without checking the
    // old name exists.
    if (to.isEmpty() || to == name.trimmed())
        return;
    requireOne(m_conn.exec(QStringLiteral("UPDATE REPORTS SET REPORTNAME = :to WHERE REPORTNAME = :n"),
                           {{kName, name.trimmed()}, {QStringLiteral("to"), to}}),
               name.trimmed());
}

void ReportStore::setOrderNo(const QString &name, int orderNo)
{
    requireOne(m_conn.exec(QStringLiteral("UPDATE REPORTS SET ORDERNO = :o WHERE REPORTNAME = :n"),
                           {{kName, name.trimmed()}, {QStringLiteral("o"), orderNo}}),
               name.trimmed());
}

void ReportStore::setVisible(const QString &name, bool visible)
{
    requireOne(m_conn.exec(QStringLiteral("UPDATE REPORTS SET ISVISIBLE = :v WHERE REPORTNAME = :n"),
                           {{kName, name.trimmed()}, {QStringLiteral("v"), visible}}),
               name.trimmed());
}

void ReportStore::remove(const QString &name, BillType kind)
{
    // Limited to the given type; a name not found under it leaves the table unchanged and raises
    // nothing.
    m_conn.exec(QStringLiteral("DELETE FROM REPORTS WHERE REPORTNAME = :n AND TYPE = :t"),
                {{kName, name.trimmed()}, {QStringLiteral("t"), int(kind)}});
}

QString ReportStore::exportFileName(const QString &fileName)
{
    QString target = fileName.trimmed();
    // The suffix check ignores case: "a.FR3" is kept, "a.txt" becomes "a.txt.fr3".
    if (QFileInfo(target).suffix().toLower() != QLatin1String("fr3"))
        target += QStringLiteral(".fr3");
    return target;
}

QString ReportStore::exportTo(const QString &name, const QString &fileName) const
{
    const QString target = exportFileName(fileName);
    const QByteArray bytes = loadBytes(name);
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw AppError(QStringLiteral("无法写入文件：%1").arg(target));
    return target;
}

void ReportStore::importFrom(const QString &fileName, const QString &name, BillType kind)
{
    const QString failed = QStringLiteral("导入失败：");
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(failed + QStringLiteral("选择的格式文件已不存在，请重新选择。"));
    const QByteArray bytes = f.readAll();
    if (!ReportTemplate::isOurFormat(bytes))
        throw AppError(failed + QStringLiteral("该文件不是本软件的报表格式文件。"));
    // The whole template is read as preview and designer will read it; what they would refuse
    // is not stored.
    try {
        // Result discarded; only the parse error, with its message prefixed, matters.
        ReportTemplate::fromXml(bytes);
    } catch (const AppError &e) {
        throw AppError(failed + e.message() + QStringLiteral("。"));
    }
    try {
        // The existence check and the insert run in one transaction, committed only when both
        // pass; any AppError inside gets the import prefix.
        TransactionGuard tx(m_conn);
        if (exists(name))
            throw AppError(QStringLiteral("已存在该格式名称，请重新输入另外一个名称。"));
        insert(name, kind, 1, bytes);
        tx.commit();
    } catch (const AppError &e) {
        throw AppError(failed + e.message());
    }
}

void ReportStore::insert(const QString &name, BillType kind, int orderNo, const QByteArray &bytes)
{
    // New rows are always visible; the order number comes from the caller.
    m_conn.exec(QStringLiteral("INSERT INTO REPORTS (ORDERNO, ISVISIBLE, TYPE, REPORTNAME, REPORTOBJ) VALUES (:o, TRUE, :t, :n, :b)"),
                {{QStringLiteral("o"), orderNo}, {QStringLiteral("t"), int(kind)}, {kName, name.trimmed()}, {QStringLiteral("b"), bytes}});
}

namespace report {

void markPrinted(DbConnection &conn, BillType kind, const QString &billCode, Dataset *list)
{
    // Only SXCH bills with a non-blank code are marked; any other call does nothing.
    if (kind != BillType::SXCH || billCode.trimmed().isEmpty())
        return;
    try {
        TransactionGuard tx(conn);
        conn.exec(QStringLiteral("UPDATE BUSBILL SET ISPRINT = TRUE WHERE BILLCODE = :c"), {{QStringLiteral("c"), billCode.trimmed()}});
        BillLog::Printed(conn, BillLog::Kind::Delivery, billCode);
        tx.commit();
    } catch (const AppError &) {
        return;
    }
    if (!list || !list->isOpen())
        return;
    const int code = list->fieldIndex(QStringLiteral("BILLCODE"));
    if (code < 0 || list->fieldIndex(QStringLiteral("ISPRINT")) < 0)
        return;
    // Every row with the same trimmed code is marked, so duplicate rows all show as printed.
    for (int row = 0; row < list->recordCount(); ++row)
        if (list->value(row, code).toString().trimmed() == billCode.trimmed())
            list->setRowValue(row, QStringLiteral("ISPRINT"), true);
}

} // namespace report
