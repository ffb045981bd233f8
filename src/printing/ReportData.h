#pragma once
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Dataset;
class DbConnection;

// Rows a report reads, by row index; reading never moves anything.
class ReportSource
{
public:
    virtual ~ReportSource() = default;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int col) const = 0;
    virtual QString displayFormat(int col) const { Q_UNUSED(col); return QString(); }
};

// Rows held in memory. Money values travel as QVariant::fromValue(Money).
struct MemorySource : ReportSource
{
    QStringList fields;
    QStringList formats; // per field, may be shorter
    QVector<QVector<QVariant>> rows;

    QStringList fieldNames() const override { return fields; }
    int rowCount() const override { return rows.size(); }
    QVariant value(int row, int col) const override { return rows.value(row).value(col); }
    QString displayFormat(int col) const override { return formats.value(col); }
};

// A loaded dataset's rows; its current row stays where it is. A field without a display format
// of its own takes the one given for its name (upper case) in formats.
class DatasetSource : public ReportSource
{
public:
    explicit DatasetSource(const Dataset &ds, QHash<QString, QString> formats = {}) : m_ds(ds), m_formats(std::move(formats)) {}
    QStringList fieldNames() const override;
    int rowCount() const override;
    QVariant value(int row, int col) const override;
    QString displayFormat(int col) const override;

private:
    const Dataset &m_ds;
    QHash<QString, QString> m_formats;
};

struct ReportVariable
{
    QString name;
    QVariant value;
    QString format = {}; // display format of a number, as a field's
};

// The company texts in the order of the variables CompanyName … CompanyNote.
struct CompanyTexts
{
    QString name, phone, fax, man, email, address, url, yb, note;
};

// The variables of every run, in their order: SumRow 10, RecordCount, dBeginDate, dEndDate and
// the company texts (values only, never evaluated).
QVector<ReportVariable> standardVariables(int recordCount, const QDateTime &begin, const QDateTime &end,
                                          const CompanyTexts &company);

// The balance variables of a delivery bill, from the master's row (CUSCODE, DDATE, BILLCODE,
// YSMONEY, GETEDMONEY): PrevBalance (the customer's approved bills before it), BillYsMoney,
// BillGetedMoney, TotalBalance (after it), each also in capitals with the suffix "Big". Zero
// amounts when there is no row. Raises AppError when the database cannot be read.
QVector<ReportVariable> balanceVariables(DbConnection &conn, const ReportSource &master, int row);

struct ReportData
{
    const ReportSource *master = nullptr; // "主表": only masterRow is read
    int masterRow = 0;
    const ReportSource *detail = nullptr; // "从表": every row, in order
    QVector<ReportVariable> variables;
    QDateTime now = QDateTime::currentDateTime();
};
