#pragma once
#include "db/CustomerBalance.h"
#include "forms/ReportHook.h"
#include "forms/UnitBaseQueryLeftManager.h"

// "客户对账单": one customer's approved delivery bills and receipts of a period with the running
// balance between the opening and the closing balance; print, PDF, and one PDF per customer
// whose balance is not zero.
class TfrmKhDzd : public TfrmBaseQueryLeftManager
{
    Q_OBJECT
public:
    explicit TfrmKhDzd(QWidget *parent = nullptr);

    void RefreshRecord() override;
    void ViewRecord() override;
    void PrintRecord() override;

    QComboBox *cbbCustom; // "对账客户": the customer text "code)name"
    QToolButton *btnPdf, *btnPdfAll;
    Dataset *fmKhDzd;     // the statement's lines (the grid)
    Dataset *fmKhDzdHead; // its header

public slots:
    void btnPdfClick();
    void btnPdfAllClick();

protected:
    // Nothing to show before a customer is chosen.
    void LoadFirstPage() override {}
    void FormShow() override;

private:
    bool PeriodValid();
    // The request that prints the statement shown.
    ReportRequest Request() const;

    bool m_loaded = false;
    CustomerBalance::Statement m_statement;
};
