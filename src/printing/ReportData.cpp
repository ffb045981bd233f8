/*
 * Adapts data for report runs. DatasetSource exposes a loaded Dataset by row index, never touching
 * its current row. standardVariables and balanceVariables build the named variable lists that go
 * into ReportData.variables.
 */
#include "ReportData.h"
#include "core/CommonRoutines.h"
#include "db/CustomerBalance.h"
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
    // A closed dataset reports no rows, so nothing is read from it.
    return m_ds.isOpen() ? m_ds.recordCount() : 0;
}

QVariant DatasetSource::value(int row, int col) const
{
    return m_ds.value(row, col);
}

QString DatasetSource::displayFormat(int col) const
{
    const FieldDef &f = m_ds.field(col);
    // A field's own display format wins. Otherwise the name is looked up as an exact key in
    // m_formats, giving an empty string when absent.
    return f.displayFormat.isEmpty() ? m_formats.value(f.name) : f.displayFormat;
}

QVector<ReportVariable> standardVariables(int recordCount, const QDateTime &begin, const QDateTime &end,
                                          const CompanyTexts &c)
{
    // The order here is the order the variables are indexed in. The company texts are trimmed; the
    // dates pass through unchanged.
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

QVector<ReportVariable> balanceVariables(DbConnection &conn, const ReportSource &master, int row)
{
    CustomerBalance::BillBalance b;
    // For a row out of range, b stays default-constructed, which gives the zero amounts.
    if (row >= 0 && row < master.rowCount()) {
        const QStringList fields = master.fieldNames();
        // Matches field names case-insensitively, taking the first match. A missing field gives an
        // invalid QVariant, which reads as an empty code or an invalid date.
        const auto field = [&](const char *name) {
            for (int col = 0; col < fields.size(); ++col)
                if (fields[col].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return master.value(row, col);
            return QVariant();
        };
        // A Money value is taken as is. Anything else is parsed from its text, and text that fails
        // to parse counts as zero.
        const auto money = [&](const char *name) {
            const QVariant v = field(name);
            if (v.metaType() == QMetaType::fromType<Money>())
                return v.value<Money>();
            return Money::parse(v.toString()).value_or(Money());
        };
        b = CustomerBalance::OfBill(conn, field("CUSCODE").toString().trimmed(), field("DDATE").toDate(),
                                    field("BILLCODE").toString().trimmed(), money("YSMONEY"), money("GETEDMONEY"));
    }
    const QList<QPair<QString, Money>> amounts = {{QStringLiteral("PrevBalance"), b.previous},
                                                  {QStringLiteral("BillYsMoney"), b.receivable},
                                                  {QStringLiteral("BillGetedMoney"), b.received},
                                                  {QStringLiteral("TotalBalance"), b.after()}};
    // Appends all four plain amounts first, then the four "Big" texts in the same order, e.g.
    // PrevBalance … TotalBalance, PrevBalanceBig … TotalBalanceBig.
    QVector<ReportVariable> out;
    for (const auto &[name, amount] : amounts)
        out.append({name, QVariant::fromValue(amount)});
    for (const auto &[name, amount] : amounts)
        out.append({name + QStringLiteral("Big"), MoneyToChinese(amount)});
    return out;
}
