#pragma once
#include "BillCalc.h"
#include <QFrame>

class QLabel;
class QTableWidget;

// "最近售价": beside the line grid, the customer's last three prices of the goods item in the
// current line, with their dates, and the item's cost price.
class BillPricePanel : public QFrame
{
    Q_OBJECT
public:
    explicit BillPricePanel(QWidget *parent = nullptr);

    // Shows the prices of goods spCode to customer cusCode, the bill `except` left out; reads
    // the database only when one of them changed since the last call.
    void ShowPrices(const QString &cusCode, const QString &spCode, const QString &spName, const QString &cost,
                    const QString &except, const BillFormats &f);

    QLabel *lbGoods, *lbCost, *lbHint;
    QTableWidget *gdPrices;

private:
    QString m_key;
};
