#pragma once
#include "AgeBounds.h"
#include "forms/UnitBaseQueryLeftManager.h"

// "应收账款账龄分析": what each customer owes as of the end date, split by the age of the bills.
// A bill owes YSMONEY - GETEDMONEY; what a customer paid beyond a bill (a negative amount) pays
// off the customer's oldest bills first, so the total may be negative for a customer in credit.
class TfrmYsAge : public TfrmBaseQueryLeftManager
{
    Q_OBJECT
public:
    explicit TfrmYsAge(QWidget *parent = nullptr);
    void RefreshRecord() override;
    // All bills up to the end date count: no begin date.
    QDate BeginDate() const override { return {}; }

    // The statement for the bounds as of asOf; filter: conditions on the bills' own columns.
    static QString Statement(const AgeBounds &bounds, const QDate &asOf, const QString &filter, QVariantMap &params);
    // The whole result, not only the page shown, as the print has it.
    void ExportGrid() override;

    QToolButton *btnAgeSet;

public slots:
    void btnAgeSetClick();

protected:
    void FormShow() override;

private:
    void ApplyBounds();

    AgeBounds m_bounds;
};
