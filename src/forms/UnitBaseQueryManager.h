#pragma once
#include "UnitBaseListManager.h"
#include "db/ReportKind.h"
#include <QDate>
#include <optional>

// The base of the query and report pages: a read-only result grid over one data-module query,
// shown a page at a time, with export, print, the column commands and the toolbar "查看",
// "刷新", "导出", "打印", "更多", "退出". A page gives its statement through RefreshRecord.
class TfrmBaseQueryManager : public TfrmBaseListManager
{
    Q_OBJECT
public:
    enum NumberFormat { MoneyFormat, PriceFormat, CountFormat };

    explicit TfrmBaseQueryManager(Dataset *query, QWidget *parent = nullptr);
    ~TfrmBaseQueryManager() override;

    virtual void ViewRecord() {}
    virtual void RefreshRecord() {}
    // Prints the whole result with the page's report kind (none: no printing).
    virtual void PrintRecord();

    // The period the page shows; the left-hand pickers of the derived base set it.
    virtual QDate BeginDate() const { return {}; }
    virtual QDate EndDate() const { return {}; }

    // The whole result of the last run (the statement without paging), opened on demand.
    Dataset *AllRows();

    QToolButton *btnView, *btnRefresh, *btnExcel, *btnPrint, *btnSet, *btnClose;
    DbGrid *DBGrid;
    QAction *N1;

public slots:
    void btnViewClick();
    void btnRefreshClick();
    void btnExcelClick();
    void btnPrintClick();
    void btnCloseClick();

protected:
    // The report kind "打印" prints; without one the button is hidden.
    void SetReportKind(BillType kind) { FReportKind = kind; }
    // The grid's columns (field, title) and those summed in the footer.
    void SetGridColumns(const QList<QPair<QString, QString>> &columns, const QStringList &summed);
    // Number formats of result fields (from the program's FloatSet), applied after every run.
    void SetFieldFormat(const QStringList &fields, NumberFormat format);
    // Builds the statement with its parameters and opens it as page 1 of the grid's query. A
    // failure shows errorPrefix with the error and loads again what the grid showed before.
    bool RunQuery(const QString &errorPrefix, const std::function<QString(QVariantMap &params)> &statement);
    void LoadFirstPage() override { RefreshRecord(); }
    void FormShow() override;

private:
    void ApplyFormats(Dataset *ds) const;

    std::optional<BillType> FReportKind;
    QList<QPair<QString, NumberFormat>> m_formats;
    QString m_sql;
    QVariantMap m_params;
    Dataset *m_all = nullptr;
};
