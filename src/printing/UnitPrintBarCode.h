#pragma once
#include "forms/UnitBase.h"
#include <QList>
#include <QVariantMap>
#include <functional>

class DbGrid;
class QPushButton;

// "打印条码标签": goods with their number of labels; prints one row per label through the
// barcode-label templates.
class TfrmPrintBarCode : public TfrmBase
{
    Q_OBJECT
public:
    // The goods picker lives in another page: the program registers it. It returns the chosen
    // goods as field name (upper case) -> value, or nothing when the user chose none.
    using PickGoodsFn = std::function<QList<QVariantMap>(QWidget *parent)>;
    static void SetPickGoods(PickGoodsFn pick);

    explicit TfrmPrintBarCode(QWidget *parent = nullptr);
    ~TfrmPrintBarCode() override;

    // Appends the goods that have a barcode, one label each.
    void AddGoods(const QList<QVariantMap> &goods);

    DbGrid *DBGridEh1;
    QPushButton *BitBtn3, *BitBtn4, *BitBtn1, *BitBtn2;

public slots:
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn1Click();
};
