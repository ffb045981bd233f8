#pragma once
#include <QString>

class BillGrid;
class TfrmBaseBillForm;
class TfrmSelectSp;

// Puts goods of the goods picker's query (fdSelectSP) into the lines of a bill form, each priced
// for the customer by the price rule. The form recalculates afterwards.
class BillGoodsFill
{
public:
    explicit BillGoodsFill(TfrmBaseBillForm *form);

    // The picker's ticked rows: one into the current row, several into the free rows from the
    // top. False when nothing was to be filled (no tick, another bill type).
    bool FillPicked(const QString &cusCode, const QString &billType, TfrmSelectSp *picker);
    // Goods by barcode: the same goods again adds 1 to its line. The row filled or added to,
    // else -1; *unknown is set when no goods item has the barcode.
    int FillBarcode(const QString &cusCode, const QString &barcode, const QString &billType, bool *unknown);
    // Goods for the text typed into column 1 of the row: a whole code or barcode at once, else
    // the goods picker over the goods whose code, name, input code, barcode, brand, note or
    // model contain the text. True when goods were put into the grid.
    bool FillTyped(const QString &cusCode, int row, const QString &billType);
    // The current goods row of fdSelectSP into the row; false (the error shown) when its level
    // price is unreadable.
    bool FillOne(const QString &cusCode, int row);

private:
    QString priceFor(const QString &cusCode, QString *error) const;
    void writeRow(int row, const QString &price);

    TfrmBaseBillForm *m_form;
    BillGrid *m_grid;
};
