#include "ReportData.h"
#include "db/Dataset.h"

QStringList DatasetSource::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < m_ds.fieldCount(); ++i)
        names << m_ds.field(i).name;
    return names;
}

int DatasetSource::rowCount() const
{
    return m_ds.isOpen() ? m_ds.recordCount() : 0;
}

QVariant DatasetSource::value(int row, int col) const
{
    return m_ds.value(row, col);
}

QString DatasetSource::displayFormat(int col) const
{
    return m_ds.field(col).displayFormat;
}

QVector<ReportVariable> standardVariables(int recordCount, const QDateTime &begin, const QDateTime &end,
                                          const CompanyTexts &c)
{
    return {{QStringLiteral("SumRow"), 10},
            {QStringLiteral("RecordCount"), recordCount},
            {QStringLiteral("dBeginDate"), begin},
            {QStringLiteral("dEndDate"), end},
            {QStringLiteral("CompanyName"), c.name.trimmed()},
            {QStringLiteral("CompanyPhone"), c.phone.trimmed()},
            {QStringLiteral("CompanyFax"), c.fax.trimmed()},
            {QStringLiteral("CompanyMan"), c.man.trimmed()},
            {QStringLiteral("CompanyEmail"), c.email.trimmed()},
            {QStringLiteral("CompanyAddress"), c.address.trimmed()},
            {QStringLiteral("CompanyURL"), c.url.trimmed()},
            {QStringLiteral("ComPanyYB"), c.yb.trimmed()},
            {QStringLiteral("CompanyNote"), c.note.trimmed()}};
}
