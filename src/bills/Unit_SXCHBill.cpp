/*
 * Sales delivery bill form: it lays out the header boxes, the totals row and the goods grid, loads
 * a stored bill (or a copy of one), keeps the line arithmetic and totals current while the user
 * types, and checks and stores the bill. Opening goes through OpenRecord and loadBill. Edits reach
 * RecalcGrid through CellEdited or GridChanged, with m_amountRow choosing which line is worked
 * from its amount. Saving runs CheckBill first: it builds entry(), fills m_bill and asks the
 * price, cost and credit questions. SaveNewBill, SaveEditedBill or ApproveBill then post through
 * post(), which passes on the credit balance kept in m_creditAccepted.
 */
#include "Unit_SXCHBill.h"
#include "BillCredit.h"
#include "BillGoodsFill.h"
#include "BillGridDelegate.h"
#include "BillPosting.h"
#include "BillPricePanel.h"
#include "UnitQueryPrice.h"
#include "UnitSelectSp.h"
#include "Unit_SXCH.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/FormRoutines.h"
#include "forms/ReportHook.h"
#include "forms/UnitSelectCustom.h"
#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTableWidget>

namespace {
// The new edit belongs to the given parent, so it is deleted with that panel; its object name is
// the C string read as Latin-1.
QLineEdit *box(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Used for the computed totals: read-only, and with Qt::ClickFocus they take focus only by a
// click, never by Tab.
void grey(QLineEdit *e)
{
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    e->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
}

// Shown by goodsAllowed whenever goods are asked for before a customer with a code is chosen.
const QString kNoCustomer = QStringLiteral("请选择送货客户名称。");
}

TfrmSXCHBill::TfrmSXCHBill(QWidget *parent) : TfrmBaseBillForm(parent)
{
    setObjectName(QStringLiteral("frmSXCHBill"));
    setWindowTitle(QStringLiteral("销售送货单"));
    lbTitle->setText(QStringLiteral("销售送货单"));

    // Typing into the customer box is refused; it is filled only by its picker button or by
    // loadBill.
    edtCustom = box(Panel2, "edtCustom");
    edtCustom->setReadOnly(true);
    edtCustomButton = AddPickerButton(edtCustom, [this] { edtCustomRightButtonClick(); });
    edtAddr = box(Panel2, "edtAddr");
    edtPhone = box(Panel2, "edtPhone");
    edtMan = box(Panel2, "edtMan");
    edtDBillCode = box(Panel2, "edtDBillCode");
    edtFPCode = box(Panel2, "edtFPCode");
    edtMoneyType = box(Panel2, "edtMoneyType");
    edtShType = box(Panel2, "edtShType");
    edtCarNo = box(Panel2, "edtCarNo");
    edtWLMoney = box(Panel2, "edtWLMoney");
    // Each type-list box is paired with the type number that typeList hands to PickTypeList; the
    // picker buttons are hidden when HasTypeListPicker is false, and typeList checks it again.
    const struct { QLineEdit *box; int type; } lists[] = {{edtMoneyType, 7}, {edtShType, 8}, {edtCarNo, 9}};
    for (const auto &l : lists) {
        QAction *a = AddPickerButton(l.box, [this, l] { typeList(l.box, l.type); });
        a->setVisible(HasTypeListPicker());
    }
    AddHeaderField(0, 0, QStringLiteral("客户名称"), edtCustom, 2);
    AddHeaderField(0, 2, QStringLiteral("联系电话"), edtPhone);
    AddHeaderField(0, 3, QStringLiteral("联  系  人"), edtMan);
    AddHeaderField(1, 0, QStringLiteral("联系地址"), edtAddr, 2);
    AddHeaderField(1, 2, QStringLiteral("订单号码"), edtDBillCode);
    AddHeaderField(1, 3, QStringLiteral("发票号码"), edtFPCode);
    AddHeaderField(2, 0, QStringLiteral("结算方式"), edtMoneyType);
    AddHeaderField(2, 1, QStringLiteral("送货方式"), edtShType);
    AddHeaderField(2, 2, QStringLiteral("送货车号"), edtCarNo);
    AddHeaderField(2, 3, QStringLiteral("运输费用"), edtWLMoney);
    // The label made for the handler box is handed back through lbEmp, which then gets its own
    // object name.
    AddHeaderField(3, 0, QStringLiteral("经  手  人"), edtEmp, 1, &lbEmp);
    lbEmp->setObjectName(QStringLiteral("lbEmp"));
    AddHeaderField(3, 1, QStringLiteral("摘要说明"), edtNote, 3);

    edtSumQty = box(Panel3, "edtSumQty");
    edtSumMoney = box(Panel3, "edtSumMoney");
    edtYhMoney = box(Panel3, "edtYhMoney");
    edtYsMoney = box(Panel3, "edtYsMoney");
    edtGetedMoney = box(Panel3, "edtGetedMoney");
    edtJK = box(Panel3, "edtJK");
    // Quantity, amount and receivable are only computed, so they are grey; freight, discount,
    // received money and the rate stay typed.
    for (QLineEdit *e : {edtSumQty, edtSumMoney, edtYsMoney})
        grey(e);
    // Money boxes keep the money format's decimals, the rate those of the grid's rate cells.
    for (QLineEdit *e : {edtWLMoney, edtYhMoney, edtGetedMoney})
        TypedNumberBox(e, [this] { return Money::decimalsOfPattern(Formats().money); });
    // The one-key rate box uses the decimals of the grid's rate cells, so a rate typed here fits
    // in those cells unchanged.
    TypedNumberBox(edtJK, [this] { return m_delegate->decimals(ColRate); });
    // Captions are UTF-8 char literals, read with QString::fromUtf8 below; each label is the buddy
    // of its box, so the label's shortcut moves focus to that box.
    const struct { const char *caption; QLineEdit *box; } totals[] = {
        {"合计数量", edtSumQty}, {"合计金额", edtSumMoney}, {"优惠金额", edtYhMoney},
        {"应收金额", edtYsMoney}, {"收款金额", edtGetedMoney}, {"一键打折", edtJK}};
    for (const auto &t : totals) {
        auto *l = new QLabel(QString::fromUtf8(t.caption), Panel3);
        l->setBuddy(t.box);
        t.box->setMaximumWidth(110);
        TotalsLayout()->addWidget(l);
        TotalsLayout()->addWidget(t.box);
    }
    auto *hint = new QLabel(QStringLiteral("（如：0.8即整单商品打8折）"), Panel3);
    hint->setObjectName(QStringLiteral("lbJKHint"));
    TotalsLayout()->addWidget(hint);
    TotalsLayout()->addStretch();

    // The customer and handler boxes are not in this list; their own textChanged connections below
    // mark the bill changed.
    for (QWidget *w : std::initializer_list<QWidget *>{dDate, edtMyCode, edtAddr, edtPhone, edtMan, edtDBillCode, edtFPCode,
                                                       edtMoneyType, edtShType, edtCarNo, edtWLMoney, edtNote, edtYhMoney,
                                                       edtGetedMoney, edtJK})
        AddInput(w);
    // The Tab chain starts at the customer, runs through the header, grid and totals to the
    // buttons, and ends with the date and the user's own number.
    const QList<QWidget *> order = {edtCustom, edtPhone, edtMan, edtAddr, edtDBillCode, edtFPCode, edtMoneyType,
                                    edtShType, edtCarNo, edtWLMoney, edtEmp, edtNote, edtSN, strGrid,
                                    edtYhMoney, edtGetedMoney, edtJK, btnSave, btnSH, btnAdd, btnPrint, btnMore, btnClose,
                                    dDate, edtMyCode};
    // Each widget is linked to the one before it, so n widgets give n-1 links.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A typed discount changes only the receivable, so showTotals runs instead of a full
    // recalculation of the lines.
    connect(edtYhMoney, &QLineEdit::textEdited, this, [this] { showTotals(); });
    // One-key discount: text that does not parse, or parses to empty, does nothing. Otherwise
    // every line with a goods code gets the same rate; typing 0.8 puts 0.8 in the rate cell of
    // each filled line. GridChanged then recalculates all lines forward and marks the bill
    // changed.
    connect(edtJK, &QLineEdit::textEdited, this, [this] {
        const std::optional<QString> rate = ReadTypedNumber(edtJK->text(), m_delegate->decimals(ColRate));
        if (!rate || rate->isEmpty())
            return;
        for (int r = 0; r < strGrid->rowCount(); ++r)
            if (!Cell(r, ColCode).trimmed().isEmpty())
                SetCell(r, ColRate, *rate);
        GridChanged();
    });
    pnlPriceMemory = new BillPricePanel(Panel4);
    AddBesideGrid(pnlPriceMemory);
    // Lines sold below cost, and lines whose amount cannot be held, in red.
    m_delegate->setMarkedRows([this](int row) {
        const BillRow r = Row(row);
        return BelowCost(r) || r[ColAmount].trimmed() == OutOfRangeText;
    });
    // currentCellChanged passes the new row first; the lambda takes only that row.
    connect(strGrid, &QTableWidget::currentCellChanged, this, [this](int row) { ShowPriceMemory(row); });
    // The price memory is read per customer code, so a new customer refreshes it along with the
    // changed mark.
    connect(edtCustom, &QLineEdit::textChanged, this, [this] {
        MarkChanged();
        ShowPriceMemory();
    });
    connect(edtEmp, &QLineEdit::textChanged, this, [this] { MarkChanged(); });

    InitGrid();
    ClearBill();
}

// A negative row means the grid's current row. When that is outside the grid, for example -1 with
// no current cell, the panel gets empty goods code, name and cost and still gets the customer and
// bill number.
void TfrmSXCHBill::ShowPriceMemory(int row)
{
    if (row < 0)
        row = strGrid->currentRow();
    const bool line = row >= 0 && row < strGrid->rowCount();
    pnlPriceMemory->ShowPrices(customerCode(), line ? Cell(row, ColCode).trimmed() : QString(),
                               line ? Cell(row, ColName).trimmed() : QString(), line ? Cell(row, ColCost) : QString(),
                               edtCode->text().trimmed(), Formats());
}

void TfrmSXCHBill::InitGrid()
{
    // Column 0 is the serial number. The goods captions come from stored field information for
    // table ZLSPINFO, read by field name; each fixed Chinese name is passed along with its lookup.
    // The fixed columns follow, ending in an empty caption.
    const QList<QPair<QString, QString>> goods = {
        {QStringLiteral("SPCODE"), QStringLiteral("商品编码")}, {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
        {QStringLiteral("SPKG"), QStringLiteral("规格型号")},   {QStringLiteral("SPDW"), QStringLiteral("单位")},
        {QStringLiteral("SPSN"), QStringLiteral("条形码")},     {QStringLiteral("SPPINPAI"), QStringLiteral("品牌")},
        {QStringLiteral("SPCOLOR"), QStringLiteral("颜色")}};
    QStringList captions = {QStringLiteral("序号")};
    for (const auto &[field, def] : goods)
        captions << dm->GetFieldInfoOnlyOne(def, QStringLiteral("FTABLENAME=%1 AND FFIELDNAME=%2")
                                                     .arg(QuotedStr(QStringLiteral("ZLSPINFO")), QuotedStr(field)));
    captions << QStringLiteral("数量") << QStringLiteral("单价") << QStringLiteral("折扣") << QStringLiteral("折后价")
             << QStringLiteral("金额") << QStringLiteral("备注") << QString();
    strGrid->setHorizontalHeaderLabels(captions);
    // One width per grid column, in the order of the captions above.
    const int widths[BillColCount] = {40, 75, 113, 76, 42, 105, 62, 48, 60, 57, 40, 65, 76, 62, 40};
    for (int c = 0; c < BillColCount; ++c)
        strGrid->setColumnWidth(c, widths[c]);
    // The cost column stays in the row data, where BelowCost and the price memory use it, but is
    // never shown.
    strGrid->setColumnHidden(ColCost, true);
    // The serial number, goods name and cost are left out, so they change only through code such
    // as goods filling. Typing an amount is allowed and handled by CellEdited and BackwardRow.
    m_delegate->setEditableColumns({ColCode, ColKg, ColUnit, ColBarcode, ColBrand, ColColor, ColQty, ColPrice, ColRate,
                                    ColJkPrice, ColAmount, ColNote});
    m_delegate->setNumericColumns({ColQty, ColPrice, ColRate, ColJkPrice, ColAmount});
    // A quantity takes the decimals it is kept with on screen; the others the stored four.
    m_delegate->setDecimals(ColQty, Money::decimalsOfPattern(Formats().qty));
}

// Resets every box and the grid to a new, empty bill. It returns false when any step throws a
// std::exception, leaving whatever was already reset.
bool TfrmSXCHBill::ClearBill()
{
    try {
        TfrmBaseBillForm::ClearBill();
        dDate->setDate(QDate::currentDate());
        for (QLineEdit *e : {edtMyCode, edtCode, edtCustom, edtAddr, edtPhone, edtMan, edtDBillCode, edtFPCode,
                             edtMoneyType, edtShType, edtCarNo, edtNote, edtJK, edtSN})
            e->clear();
        // A new bill starts with the configured default handler, not an empty handler box.
        edtEmp->setText(dm->vars.DefaultEmp);
        const BillFormats f = Formats();
        // Money boxes show zero in the money format and the quantity total in the quantity format,
        // so an empty bill shows formatted zeros.
        for (QLineEdit *e : {edtWLMoney, edtSumMoney, edtYhMoney, edtYsMoney, edtGetedMoney})
            e->setText(Money().format(f.money));
        edtSumQty->setText(Money().format(f.qty));
        ClearGrid();
        // -1 in m_amountRow means no line is worked from its amount; -1 in m_stamp means no stored
        // version, as in a copy.
        m_amountRow = -1;
        m_stamp = -1;
        m_dirty = false;
        m_creditAccepted.reset();
        ShowPriceMemory();
        // Last, because clearing the customer and setting the handler fire the textChanged
        // handlers that call MarkChanged.
        SetUnchanged();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Takes the captions the open bill list shows, so the form uses the same names as the list; with
// no list open the form keeps its own.
void TfrmSXCHBill::ApplyListCaptions()
{
    const TfrmSXCH *list = TfrmSXCH::OpenList();
    if (!list)
        return;
    // Nothing when the grid's rows are not open or it has no column for the field.
    const auto title = [](const DbGrid *grid, const char *field) -> std::optional<QString> {
        const Dataset *ds = grid->dataset();
        const int c = ds && ds->isOpen() ? grid->datasetModel()->columnOf(QLatin1String(field)) : -1;
        if (c < 0 || !grid->isGridColumn(c))
            return std::nullopt;
        return grid->caption(c);
    };
    const std::pair<const char *, QWidget *> header[] = {
        {"BILLCODE", edtCode}, {"MYBILLCODE", edtMyCode}, {"DDATE", dDate}, {"CUSNAME", edtCustom},
        {"CUSADDR", edtAddr}, {"CUSMAN", edtMan}, {"CUSPHONE", edtPhone}, {"BILLMAN", edtEmp},
        {"SHTYPE", edtShType}, {"MONEYTYPE", edtMoneyType}, {"CARNO", edtCarNo}, {"DBILLCODE", edtDBillCode},
        {"FPCODE", edtFPCode}, {"WLMONEY", edtWLMoney}, {"BILLNOTE", edtNote}, {"BILLMONEY", edtSumMoney},
        {"BILLQTY", edtSumQty}, {"YHMONEY", edtYhMoney}, {"YSMONEY", edtYsMoney}};
    // The first field the list cannot name stops everything: later header fields and all line
    // captions keep the form's own captions.
    for (const auto &[field, box] : header) {
        const auto t = title(list->DBGridMain, field);
        if (!t)
            return;
        if (QLabel *l = CaptionLabel(box))
            l->setText(*t);
    }
    const char *const lines[] = {"SPCODE", "SPNAME",  "SPKG", "SPDW",    "SPSN",    "SPPINPAI", "SPCOLOR",
                                 "SPQTY",  "SPPRICE", "JK",   "JKPRICE", "SPMONEY", "SPNOTE"};
    // The lines array is indexed from ColCode, so ColCode to ColNote must be 13 consecutive
    // columns in the order of the names.
    for (int c = ColCode; c <= ColNote; ++c) {
        const auto t = title(list->DBGridDetail, lines[c - ColCode]);
        if (!t)
            return;
        if (QTableWidgetItem *h = strGrid->horizontalHeaderItem(c))
            h->setText(*t);
    }
}

// ---- opening a bill ----

bool TfrmSXCHBill::OpenRecord(TOpType mode, const QString &ABillCode, bool copy)
{
    // captions[mode] relies on otAdd, otEdit and otView being 0, 1 and 2 in that order.
    static const QString captions[] = {QStringLiteral("新建销售送货单"), QStringLiteral("编辑销售送货单"),
                                       QStringLiteral("查看销售送货单")};
    setWindowTitle(captions[mode]);
    // A new bill is cleared first. A copy then loads the source bill as new, and a plain new bill
    // always succeeds.
    if (mode == otAdd) {
        TfrmBaseBillForm::AddRecord();
        ClearBill();
        return !copy || loadBill(ABillCode, true);
    }
    if (!loadBill(ABillCode, false))
        return false;
    // The loaded approval state is read before the base Edit or View call and set again after it,
    // so it holds whatever that call changes.
    const bool approved = Approved();
    if (mode == otEdit)
        TfrmBaseBillForm::EditRecord(ABillCode);
    else
        TfrmBaseBillForm::ViewRecord(ABillCode);
    SetApproved(approved);
    UpdateButtons();
    return true;
}

// A new bill always opens, so exec runs without a check; the others show the form only when
// loading succeeded.
void TfrmSXCHBill::AddRecord()
{
    OpenRecord(otAdd);
    exec();
}

void TfrmSXCHBill::CopyRecord(const QString &ABillCode)
{
    if (OpenRecord(otAdd, ABillCode, true))
        exec();
}

void TfrmSXCHBill::EditRecord(const QString &ABillCode)
{
    if (OpenRecord(otEdit, ABillCode))
        exec();
}

void TfrmSXCHBill::ViewRecord(const QString &ABillCode)
{
    if (OpenRecord(otView, ABillCode))
        exec();
}

bool TfrmSXCHBill::loadBill(const QString &code, bool copy)
{
    // A thrown error and a missing bill are told apart: the first is shown as a failure to open,
    // the second as not saved or deleted.
    std::optional<LoadedBill> b;
    try {
        b = LoadBill(*dm->fdCon, code, Formats());
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("打开单据失败：") + ErrorText(e));
        return false;
    }
    if (!b) {
        ShowWarnMsg(QStringLiteral("单据不存在，原因：没保存或已被删除。"));
        return false;
    }
    const BillHeader &h = b->entry.head;
    // A copy gets today's date, no bill number, no own number, no approval and stamp -1, so it is
    // stored as a new bill. Customer, contact, type fields, money and lines are kept.
    dDate->setDate(copy ? QDate::currentDate() : h.date);
    edtCode->setText(copy ? QString() : h.billCode);
    edtMyCode->setText(copy ? QString() : h.myCode);
    edtCustom->setText(b->entry.customer);
    edtAddr->setText(h.cusAddr);
    edtPhone->setText(h.cusPhone);
    edtMan->setText(h.cusMan);
    edtEmp->setText(h.handler);
    edtDBillCode->setText(h.orderNo);
    edtFPCode->setText(h.invoiceNo);
    edtMoneyType->setText(h.moneyType);
    edtShType->setText(h.shType);
    edtCarNo->setText(h.carNo);
    edtNote->setText(h.note);
    edtWLMoney->setText(b->entry.wlMoney);
    edtYhMoney->setText(b->entry.yhMoney);
    edtGetedMoney->setText(b->entry.getedMoney);
    edtSumQty->setText(b->qtyText);
    edtSumMoney->setText(b->moneyText);
    edtYsMoney->setText(b->ysText);
    SetApproved(!copy && b->approved);
    m_stamp = copy ? -1 : h.stamp;

    const QVector<BillRow> &rows = b->entry.rows;
    // Painting is held off while every cell is set, then turned on again after the serial numbers.
    strGrid->setUpdatesEnabled(false);
    // The grid keeps at least LineRows rows even for a short bill.
    ClearGrid(qMax<int>(LineRows, rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < BillColCount; ++c)
            SetCell(r, c, rows[r][c]);
    // Empty rows after the loaded lines continue the serial numbers. With 3 lines whose last
    // serial is 3 in a 20-row grid, rows 3 to 19 get 4 to 20. A last serial that is not a number
    // counts as 0, so they start at 1.
    if (!rows.isEmpty()) {
        int next = rows.last()[ColSh].toInt() + 1;
        for (int r = rows.size(); r < strGrid->rowCount(); ++r)
            SetCell(r, ColSh, QString::number(next++));
    }
    strGrid->setUpdatesEnabled(true);
    m_amountRow = -1;
    m_dirty = false; // stored values are shown as stored until the user changes something
    m_creditAccepted.reset();
    ShowPriceMemory();
    // A copied bill is new and unsaved; an opened one is as stored.
    if (copy)
        MarkChanged();
    else
        SetUnchanged();
    return true;
}

// ---- arithmetic ----

void TfrmSXCHBill::CellEdited(int row, int col)
{
    // Typing an amount makes that line work back from its amount; any other column sets every line
    // to work forward. The choice stays for later recalculations until the next edit.
    m_amountRow = col == ColAmount ? row : -1;
    m_dirty = true;
    RecalcGrid();
}

// Used after changes that touch many lines or none: every line is worked forward and the bill is
// marked changed.
void TfrmSXCHBill::GridChanged()
{
    MarkChanged();
    m_amountRow = -1;
    m_dirty = true;
    RecalcGrid();
    ShowPriceMemory();
}

// Works on a copy of the rows and writes back only the quantity-to-amount cells that changed, then
// refreshes the three totals. If a step throws, the rows already written stay and the totals keep
// their old text.
void TfrmSXCHBill::RecalcGrid()
{
    try {
        const BillFormats f = Formats();
        QVector<BillRow> rows = Rows();
        for (int r = 0; r < rows.size(); ++r) {
            BillRow &row = rows[r];
            const BillRow before = row;
            // Only the line in m_amountRow goes through BackwardRow; every other line goes through
            // RecalcRow.
            if (r == m_amountRow)
                BackwardRow(row, f);
            else
                RecalcRow(row, f); // an overflowing line shows it in its amount cell
            if (row == before)
                continue;
            for (int c = ColQty; c <= ColAmount; ++c)
                if (row[c] != before[c])
                    SetCell(r, c, row[c]);
        }
        // The receivable comes from the lines together with the discount box's text, so a changed
        // discount also needs this sum.
        const BillTotals t = SumRows(rows, edtYhMoney->text(), f);
        edtSumQty->setText(t.qtyText);
        edtSumMoney->setText(t.moneyText);
        edtYsMoney->setText(t.ysText);
    } catch (const std::exception &) {
        // unreadable text leaves its line incomplete; the check before saving names it
    }
    strGrid->viewport()->update(); // a line may have gone below or back above cost
}

// The lines are untouched here, so only the receivable is refreshed; quantity and money totals
// keep their text.
void TfrmSXCHBill::showTotals()
{
    const BillTotals t = SumRows(Rows(), edtYhMoney->text(), Formats());
    edtYsMoney->setText(t.ysText);
}

// ---- goods, customer, handler, type lists ----

QString TfrmSXCHBill::customerCode() const
{
    // The picker writes the customer as code, ')' and name, and SplitCustomer reads the code back
    // from that text.
    QString code, name;
    SplitCustomer(edtCustom->text(), &code, &name);
    return code;
}

bool TfrmSXCHBill::goodsAllowed() const
{
    // A read-only form refuses silently; a missing customer gets the message.
    if (!IsEditable())
        return false;
    if (customerCode().isEmpty()) {
        ShowInfoMsg(kNoCustomer);
        return false;
    }
    return true;
}

void TfrmSXCHBill::edtCustomRightButtonClick()
{
    if (!IsEditable())
        return;
    TfrmSelectCustom picker(this);
    picker.exec();
    Dataset *q = dm->fdSelectCustom;
    // Boxes are filled only when the user picked and the dataset is open on a record; the picker's
    // dataset is closed in every case.
    if (picker.FIsSelect && q->isOpen() && q->recNo() >= 0) {
        auto f = [q](const char *n) { return q->fieldByName(QLatin1String(n)).asString().trimmed(); };
        edtCustom->setText(f("CUSCODE") + QLatin1Char(')') + f("CUSNAME"));
        edtAddr->setText(f("CUSADDR"));
        edtPhone->setText(f("CUSPHONE"));
        edtMan->setText(f("CUSMAN"));
    }
    q->close();
}

void TfrmSXCHBill::typeList(QLineEdit *target, int type)
{
    // The picker check is repeated here, not only in the hidden buttons.
    if (!IsEditable() || !HasTypeListPicker())
        return;
    const QString name = PickTypeList(this, type);
    if (!name.trimmed().isEmpty())
        target->setText(name);
}

void TfrmSXCHBill::btnSelectSPClick()
{
    if (!goodsAllowed())
        return;
    TfrmSelectSp picker(this);
    // "XS" is the bill kind handed to the goods picker and to the fill calls. After filling, focus
    // moves to the quantity of the current row, or row 0 when there is none.
    picker.ShowSpInfo(QStringLiteral("XS"));
    if (picker.FIsSelect) {
        FillSpToGrid(customerCode(), QStringLiteral("XS"), &picker);
        FocusCell(qMax(0, strGrid->currentRow()), ColQty);
    }
    dm->fdSelectSP->close();
}

void TfrmSXCHBill::GoodsByText(int row)
{
    if (!goodsAllowed())
        return;
    try {
        // Only when FillTyped reports that it filled the row is the grid recalculated and the
        // cursor moved to that row's quantity.
        if (Goods()->FillTyped(customerCode(), row, QStringLiteral("XS"))) {
            GridChanged();
            FocusCell(row, ColQty);
        }
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmSXCHBill::edtSNKeyPress()
{
    if (!goodsAllowed())
        return;
    // An empty scan does nothing; after a scan the text is selected and focused, so the next scan
    // replaces it.
    if (edtSN->text().trimmed().isEmpty())
        return;
    try {
        // A negative row means no line was filled, so the price memory is left as it was.
        const int row = FillSpToGrid_SN(customerCode(), edtSN->text(), QStringLiteral("XS"));
        if (row >= 0)
            ShowPriceMemory(row);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
    edtSN->selectAll();
    edtSN->setFocus();
}

void TfrmSXCHBill::btnSelectPriceClick()
{
    // Unlike the goods pickers, this works on a read-only form too and names which of customer or
    // goods is missing.
    const int row = strGrid->currentRow();
    if (customerCode().isEmpty()) {
        ShowInfoMsg(QStringLiteral("请选择送货客户。"));
        return;
    }
    if (row < 0 || Cell(row, ColCode).trimmed().isEmpty()) {
        ShowInfoMsg(QStringLiteral("请选择该行的商品信息。"));
        return;
    }
    try {
        TfrmQueryPrice form(this);
        form.LoadRecent(Cell(row, ColCode).trimmed(), customerCode());
        form.exec();
        if (!form.FstrPrice.isEmpty()) {
            // A price that parses is stored in the price format; otherwise the returned text goes
            // in as it came. Either way the line is recalculated.
            const auto price = Money::parse(form.FstrPrice);
            SetCell(row, ColPrice, price ? StoredText(*price, Formats().price) : form.FstrPrice);
            GridChanged();
        }
    } catch (const std::exception &e) {
        ShowInfoMsg(QStringLiteral("查询近期价格失败：") + ErrorText(e));
    }
    dm->fdQueryPrice->close();
}

void TfrmSXCHBill::mmDelClick()
{
    // Lines are deleted only on an editable form and after a yes; GridChanged then renumbers
    // nothing but recalculates all lines and totals.
    if (!IsEditable() || !AskYesNo(QStringLiteral("是否要删除选中的信息行？删除后不能恢复。")))
        return;
    DeleteDetailInfo();
    GridChanged();
}

// ---- storing ----

BillEntry TfrmSXCHBill::entry() const
{
    // Only the bill number is trimmed; every other box goes in as typed, for ::CheckBill to read.
    BillEntry e;
    BillHeader &h = e.head;
    h.billCode = edtCode->text().trimmed();
    h.stamp = m_stamp;
    h.myCode = edtMyCode->text();
    h.date = dDate->date();
    h.handler = edtEmp->text();
    h.cusAddr = edtAddr->text();
    h.cusPhone = edtPhone->text();
    h.cusMan = edtMan->text();
    h.orderNo = edtDBillCode->text();
    h.invoiceNo = edtFPCode->text();
    h.moneyType = edtMoneyType->text();
    h.shType = edtShType->text();
    h.carNo = edtCarNo->text();
    h.note = edtNote->text();
    e.customer = edtCustom->text();
    e.wlMoney = edtWLMoney->text();
    e.yhMoney = edtYhMoney->text();
    e.getedMoney = edtGetedMoney->text();
    e.rows = Rows();
    return e;
}

bool TfrmSXCHBill::CheckBill()
{
    // The cell being typed is committed first, and the money boxes are read back as numbers, so
    // the check sees what is on screen. Lines are recalculated only if something changed since the
    // last load or save.
    commitEditor();
    for (QLineEdit *e : {edtWLMoney, edtYhMoney, edtGetedMoney})
        ReadTypedNumberBox(e);
    if (m_dirty)
        RecalcGrid();
    // ::CheckBill fills m_bill, which unusualAllowed and creditAllowed then read.
    const BillCheck c = ::CheckBill(entry(), &m_bill);
    if (c.ok()) {
        // The questions run in order: unusual values, below cost, credit; the first "no" stops the
        // save. Only after all pass do empty money boxes become "0".
        if (!unusualAllowed() || !belowCostAllowed() || !creditAllowed())
            return false;
        for (QLineEdit *e : {edtWLMoney, edtYhMoney, edtGetedMoney})
            if (e->text().trimmed().isEmpty())
                e->setText(QStringLiteral("0"));
        return true;
    }
    ShowWarnMsg(c.message);
    // On a failed check the user is taken to the cause: a picker for handler or customer, a money
    // box, or the named grid cell, or the first goods code when no row is named.
    switch (c.target) {
    case BillCheck::Handler: edtEmpRightButtonClick(); break;
    case BillCheck::Customer: edtCustomRightButtonClick(); break;
    case BillCheck::WlMoney: edtWLMoney->setFocus(); break;
    case BillCheck::YhMoney: edtYhMoney->setFocus(); break;
    case BillCheck::GetedMoney: edtGetedMoney->setFocus(); break;
    case BillCheck::Grid:
        if (c.row >= 0)
            FocusCell(c.row, c.col);
        else
            FocusCell(0, ColCode);
        break;
    case BillCheck::None: break;
    }
    return false;
}

// A negative price or a zero quantity is kept only when the user says so (returns are typed as
// negative quantities and need no question).
bool TfrmSXCHBill::unusualAllowed()
{
    // Each question is asked at most once, however many lines match, and only if some line
    // matches.
    const auto has = [this](auto pred) {
        return std::any_of(m_bill.lines.begin(), m_bill.lines.end(), pred);
    };
    if (has([](const BillLine &l) { return l.price.isNegative() || l.jkPrice.isNegative(); })
        && !AskYesNo(QStringLiteral("单价为负数，是否继续？")))
        return false;
    if (has([](const BillLine &l) { return l.qty.isZero(); }) && !AskYesNo(QStringLiteral("数量为零，是否继续？")))
        return false;
    return true;
}

bool TfrmSXCHBill::belowCostAllowed()
{
    // Asked only when the setting is 1. It reads the grid rows, where the hidden cost column is,
    // not m_bill.
    if (dm->vars.BelowCostAsk != 1)
        return true;
    const QVector<BillRow> rows = Rows();
    if (std::none_of(rows.begin(), rows.end(), [](const BillRow &r) { return BelowCost(r); }))
        return true;
    return AskYesNo(QStringLiteral("低于成本价销售，是否继续？"));
}

bool TfrmSXCHBill::creditAllowed()
{
    // Cleared first, so a failed, refused or declined check leaves no accepted balance for post.
    m_creditAccepted.reset();
    std::optional<CreditOver> over;
    try {
        // The amount checked is what remains owed after this bill: a receivable of 1000 with 300
        // received checks 700.
        over = CheckCredit(*dm->fdCon, m_bill.head.cusCode, m_bill.receivable() - m_bill.head.getedMoney, false,
                           CurrentCreditRule());
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("读取客户信用额度失败：") + ErrorText(e));
        return false;
    }
    if (!over)
        return true;
    if (over->refused) {
        ShowWarnMsg(CreditRefusal(*over, dm->vars.MoneySet, false));
        return false;
    }
    if (!AskYesNo(CreditQuestion(*over, dm->vars.MoneySet)))
        return false;
    // The balance the user accepted is kept for post, which passes it to PostAskingCredit.
    m_creditAccepted = over->balance;
    return true;
}

// A credit refusal or a "no" has been shown or answered already; other failures are shown here.
PostResult TfrmSXCHBill::post(const std::function<PostResult(const PostingContext &)> &op, bool approving)
{
    bool declined = false;
    // PostAskingCredit runs the store operation and may ask about credit again; declined is filled
    // but not read here.
    const PostResult r = PostAskingCredit(op, DmPosting(*dm), m_creditAccepted, dm->vars.MoneySet, approving, &declined);
    // Credit results were already shown or answered inside PostAskingCredit; only other failures
    // get a warning.
    if (!r.ok && !r.credit)
        ShowWarnMsg(r.message);
    return r;
}

bool TfrmSXCHBill::SaveNewBill()
{
    const PostResult r = post([this](const PostingContext &ctx) { return ::SaveNewBill(*dm->fdCon, m_bill, ctx); }, false);
    if (!r.ok)
        return false;
    edtCode->setText(r.billCode); // known only once committed
    // Once the bill is stored, m_stored is set; clearing m_dirty means CheckBill skips the
    // recalculation until the next edit.
    m_stored = true;
    m_dirty = false;
    return true;
}

bool TfrmSXCHBill::SaveEditedBill()
{
    // The number in m_bill is set from the box just before posting the edited bill.
    m_bill.head.billCode = edtCode->text().trimmed();
    const PostResult r = post([this](const PostingContext &ctx) { return ::SaveEditedBill(*dm->fdCon, m_bill, ctx); }, false);
    if (!r.ok)
        return false;
    m_stored = true;
    m_dirty = false;
    return true;
}

bool TfrmSXCHBill::ApproveBill()
{
    const QString code = edtCode->text().trimmed();
    // Approval is posted by bill number alone; the base ApproveBill runs only after it succeeded.
    const PostResult r = post([code](const PostingContext &ctx) { return ::ApproveBill(*dm->fdCon, code, ctx); }, true);
    if (!r.ok)
        return false;
    m_stored = true;
    return TfrmBaseBillForm::ApproveBill();
}

void TfrmSXCHBill::PrintBill()
{
    // The stored bill, read by number as from the list.
    ReportHook::ShowReport(this, {BillType::SXCH, nullptr, nullptr, edtCode->text().trimmed()});
}

void TfrmSXCHBill::PictureBill(bool copy)
{
    // Like printing, the picture is made from the stored bill read by its number, so unsaved edits
    // are not in it.
    ReportHook::MakePicture(this, {BillType::SXCH, nullptr, nullptr, edtCode->text().trimmed()},
                            copy ? ReportHook::Picture::Copy : ReportHook::Picture::Save);
}

void TfrmSXCHBill::showEvent(QShowEvent *e)
{
    TfrmBaseBillForm::showEvent(e);
    // Shows from the window system, such as restoring a minimized window, are passed over.
    // Captions and focus are set only when the program shows the form, and focus goes to the
    // customer unless the bill is only viewed.
    if (e->spontaneous())
        return;
    ApplyListCaptions();
    if (FOpt != otView)
        edtCustom->setFocus();
}
