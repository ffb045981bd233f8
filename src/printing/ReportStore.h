#pragma once
#include "db/ReportKind.h"
#include <QByteArray>
#include <QString>
#include <QVector>

class DbConnection;
class Dataset;
struct ReportTemplate;

struct ReportEntry
{
    QString name;
    bool visible = true;
    int orderNo = 0;
    int type = 0;
};

// The report templates of an account set, rows of REPORTS keyed by their (trimmed) name. Every
// function raises AppError (DbError) on failure and changes nothing then.
class ReportStore
{
public:
    explicit ReportStore(DbConnection &conn) : m_conn(conn) {}

    // The templates of a kind by ORDERNO; hidden ones only when asked.
    QVector<ReportEntry> list(BillType kind, bool withHidden) const;
    bool exists(const QString &name) const;
    QByteArray loadBytes(const QString &name) const;
    ReportTemplate load(const QString &name) const;

    // Writes the model over the stored template in one update.
    void save(const QString &name, const ReportTemplate &t);
    void rename(const QString &name, const QString &newName);
    void setOrderNo(const QString &name, int orderNo);
    void setVisible(const QString &name, bool visible);
    void remove(const QString &name, BillType kind);

    // The stored bytes unchanged into the file (".fr3" appended unless its extension is that, in
    // any case); returns the file name written.
    QString exportTo(const QString &name, const QString &fileName) const;
    // The file name exportTo writes for the name chosen.
    static QString exportFileName(const QString &fileName);
    // Stores the file's bytes unchanged as a visible template of the kind, order number 1. Only
    // our own format of a known version is taken; a name any kind uses is refused. Its errors
    // are the whole text to show ("导入失败：…").
    void importFrom(const QString &fileName, const QString &name, BillType kind);
    // Inserts a template row from its bytes.
    void insert(const QString &name, BillType kind, int orderNo, const QByteArray &bytes);

private:
    DbConnection &m_conn;
};

namespace report {

// After a real print of a delivery bill: marks the printed bill (by its number) as printed and
// mirrors the flag into the list's loaded row of that bill, if any, and records the print in the
// bill's record (one transaction). Other kinds set nothing.
// Failures are silent and leave the bill unmarked.
void markPrinted(DbConnection &conn, BillType kind, const QString &billCode, Dataset *list = nullptr);

} // namespace report
