/*
 * Puts goods from the shared goods query dm->fdSelectSP into the lines of a bill form's grid. Each
 * entry point (a picker's ticks, a scanned barcode, or text typed into the code column) positions
 * that query on a record and then calls FillOne. FillOne prices the record for the customer
 * through LinePrice and writes the cells. Every path settles any open cell editor before writing.
 * FillBarcode and FillTyped rewrite the query's WHERE clause and close the query again on every
 * way out.
 */
#include "BillGoodsFill.h"
#include "BillPosting.h"
#include "UnitBaseBillForm.h"
#include "UnitSelectSp.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"

namespace {
// The warning shown whenever a goods item finds no free row left in the grid.
const QString kGridFull = QStringLiteral("当前表格行不足填充您所选择的商品，部份选择的商品行被载断，请在下一张单中录入。");
}

BillGoodsFill::BillGoodsFill(TfrmBaseBillForm *form) : m_form(form), m_grid(form->strGrid) {}

// Reads code, sale price and the two extra fields from the current record of fdSelectSP. Call it
// only with the query positioned. An exception from LinePrice becomes error text with an empty
// price. A non-empty *error is the only sign of failure.
QString BillGoodsFill::priceFor(const QString &cusCode, QString *error) const
{
    const Dataset *q = dm->fdSelectSP;
    GoodsPrices g;
    g.code = q->fieldByName(QStringLiteral("SPCODE")).asString().trimmed();
    g.outPrice = q->fieldByName(QStringLiteral("SPOUTPRICE")).asMoney();
    g.field1 = q->fieldByName(QStringLiteral("SPFIELD1")).asString();
    g.field2 = q->fieldByName(QStringLiteral("SPFIELD2")).asString();
    try {
        const PriceChoice p = LinePrice(*dm->fdCon, cusCode, g, dm->vars.SXPrice, m_form->Formats());
        *error = p.error;
        return p.price;
    } catch (const std::exception &e) {
        *error = ErrorText(e);
        return QString();
    }
}

// Writes the positioned record into the row. Quantity and rate start at 1, so the price after
// discount starts equal to the price. Cost is the purchase price written in the form's price
// pattern.
void BillGoodsFill::writeRow(int row, const QString &price)
{
    const Dataset *q = dm->fdSelectSP;
    auto f = [q](const char *name) { return q->fieldByName(QLatin1String(name)).asString().trimmed(); };
    m_grid->SetCell(row, ColCode, f("SPCODE"));
    m_grid->SetCell(row, ColName, f("SPNAME"));
    m_grid->SetCell(row, ColKg, f("SPKG"));
    m_grid->SetCell(row, ColUnit, f("SPDW"));
    m_grid->SetCell(row, ColBarcode, f("SPSN"));
    m_grid->SetCell(row, ColBrand, f("SPPINPAI"));
    m_grid->SetCell(row, ColColor, f("SPCOLOR"));
    m_grid->SetCell(row, ColQty, QStringLiteral("1"));
    m_grid->SetCell(row, ColPrice, price);
    m_grid->SetCell(row, ColRate, QStringLiteral("1"));
    m_grid->SetCell(row, ColJkPrice, price.trimmed());
    m_grid->SetCell(row, ColNote, f("SPNOTE"));
    m_grid->SetCell(row, ColCost, StoredText(q->fieldByName(QStringLiteral("SPINPRICE")).asMoney(), m_form->Formats().price));
}

bool BillGoodsFill::FillOne(const QString &cusCode, int row)
{
    QString error;
    const QString price = priceFor(cusCode, &error);
    if (!error.isEmpty()) {
        ShowErrorMsg(error);
        return false;
    }
    writeRow(row, price);
    return true;
}

// Settling first keeps an open editor from writing its text over the cells filled here.
bool BillGoodsFill::FillPicked(const QString &cusCode, const QString &billType, TfrmSelectSp *picker)
{
    const QList<int> rows = picker->SelectedRows();
    const QString type = billType.toUpper();
    if (rows.isEmpty() || (type != QStringLiteral("XS") && type != QStringLiteral("XT")))
        return false;
    m_grid->settleEditor();
    Dataset *q = dm->fdSelectSP;
    for (int pick : rows) {
        // A single tick goes into the current row, even one that already holds a line. Several
        // ticks each take the first free row. Because each fill writes a code, the next search
        // moves on. With rows 0 and 1 filled and three ticks, they land in rows 2, 3 and 4. In a
        // 4-row grid the third tick warns and stops the loop.
        int target = rows.size() == 1 ? m_grid->currentRow() : -1;
        if (target < 0)
            target = m_grid->FirstFreeRow();
        if (target < 0) {
            ShowWarnMsg(kGridFull);
            break;
        }
        q->setRecNo(pick);
        // A pricing error is shown inside FillOne, and the loop goes on with the next pick.
        FillOne(cusCode, target);
    }
    return true;
}

int BillGoodsFill::FillBarcode(const QString &cusCode, const QString &barcode, const QString &billType, bool *unknown)
{
    *unknown = false;
    const QString sn = barcode.trimmed();
    if (sn.isEmpty())
        return -1;
    m_grid->settleEditor();
    // The free row is looked up before the query is reopened. It is only used if the goods are not
    // already on a line.
    const int target = m_grid->FirstFreeRow();
    Dataset *q = dm->fdSelectSP;
    // The destructor closes the query on every return below, including the early ones.
    struct Closer { Dataset *q; ~Closer() { q->close(); } } closer{q};
    q->close();
    q->setSql(CutWhereClause(q->sql()) + QStringLiteral(" WHERE SPSTATE=TRUE AND SpSn=:sSN"));
    q->setParam(QStringLiteral("sSN"), sn);
    q->open();
    if (q->isEmpty()) {
        ShowWarnMsg(QStringLiteral("系统找不到该商品条码，请确认商品资料中是否已录入该条码。"));
        *unknown = true;
        return -1;
    }
    // With one match, record 0 is used. With several matches, the picker decides. If the picker
    // closes without a tick, its current record is used, and never one below 0.
    int pick = 0;
    if (q->recordCount() > 1) {
        TfrmSelectSp picker(m_form);
        picker.bIsSnScan = true;
        picker.ShowSpInfo(billType);
        if (!picker.FIsSelect)
            return -1;
        const QList<int> ticked = picker.SelectedRows();
        pick = ticked.isEmpty() ? qMax(0, q->recNo()) : ticked.first();
    }
    q->setRecNo(pick);
    // The same goods already on a line only raises its quantity. For example, a cell of "2"
    // becomes 3, and an unreadable cell counts as 0 and becomes 1.
    const int same = m_grid->RowOfCode(q->fieldByName(QStringLiteral("SPCODE")).asString().trimmed());
    if (same >= 0) {
        const Money qty = Money::parse(m_grid->Cell(same, ColQty)).value_or(Money()) + Money::fromInt(1);
        m_grid->SetCell(same, ColQty, StoredText(qty, QStringLiteral("0.")));
        return same;
    }
    if (target < 0) {
        ShowWarnMsg(kGridFull);
        return -1;
    }
    return FillOne(cusCode, target) ? target : -1;
}

bool BillGoodsFill::FillTyped(const QString &cusCode, int row, const QString &billType)
{
    const QString text = m_grid->Cell(row, ColCode).trimmed();
    Dataset *q = dm->fdSelectSP;
    struct Closer { Dataset *q; ~Closer() { q->close(); } } closer{q};
    // A whole goods code or barcode takes its goods item at once, through the indexes.
    q->close();
    q->setSql(CutWhereClause(q->sql()) + QStringLiteral(" WHERE SPSTATE=TRUE AND (SPCODE=:k OR SPSN=:k)"));
    q->setParam(QStringLiteral("k"), text);
    q->open();
    // Zero matches or several matches both fall through to the wider LIKE search below.
    if (q->recordCount() == 1)
        return FillOne(cusCode, row);
    // The text is wrapped in % on both sides and quoted, then placed into every LIKE of the
    // search. The two input-code columns are compared case-insensitively.
    const QString k = QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
    TfrmSelectSp picker(m_form);
    picker.bIsSnScan = true;
    q->close();
    q->setSql(CutWhereClause(q->sql()) +
              QStringLiteral(" WHERE (SPSTATE=TRUE) and (UPPER(IMCode) LIKE UPPER(%1) OR UPPER(IMCODE2) LIKE UPPER(%1) OR SpName LIKE %1 OR SPSN LIKE %1"
                             " OR SPPINPAI LIKE %1 OR SPNOTE LIKE %1 OR SpKg LIKE %1 OR SpCode LIKE %1)")
                  .arg(k));
    // Only the first page (dm->vars.iPageSize records) is fetched for the picker.
    q->setFetch(0, dm->vars.iPageSize);
    q->open();
    picker.ShowSpInfo(billType);
    if (!picker.FIsSelect)
        return false;
    // Making this row current means a single tick in the picker lands in the row where the text
    // was typed.
    m_grid->setCurrentCell(row, ColCode);
    FillPicked(cusCode, billType, &picker);
    return true;
}
