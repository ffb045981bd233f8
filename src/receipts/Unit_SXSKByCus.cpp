/*
 * Collects one customer payment and spreads it over the customer's outstanding bills. Picking a
 * customer (PickCustom) reloads m_bills through LoadBills, and ShowBills puts them in gridBills;
 * Spread fills each bill's part oldest first through SpreadOldestFirst. The parts are edited only
 * in the grid's colMoney cells, where itemChanged normalises them and ShowSum compares their total
 * with the typed amount. btnSaveClick reads the cells back into a copy of m_bills and hands it to
 * SaveCustomerPayment. m_filling is set while the code itself writes cells, so the itemChanged
 * handler ignores those writes; FStored tells Execute's caller whether anything was stored.
 */
#include "Unit_SXSKByCus.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/FormRoutines.h"
#include "forms/UnitSelectCustom.h"
#include "forms/UnitSelectEmp.h"
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// This is read on every call, so it follows the current dm->vars.MoneySet.
int moneyDecimals() { return Money::decimalsOfPattern(dm->vars.MoneySet); }

// A typed amount as it is kept, rounded to the money format; an empty text is nothing.
std::optional<Money> amountOf(const QString &typed)
{
    // A nullopt means the text is not a number. An empty kept text gives a default Money, so blank
    // grid cells add nothing to the sums.
    const std::optional<QString> kept = ReadTypedNumber(typed, moneyDecimals());
    if (!kept)
        return std::nullopt;
    return kept->isEmpty() ? Money() : Money::parse(*kept);
}
}

TfrmSXSKByCus::TfrmSXSKByCus(QWidget *parent) : TfrmBaseBaseInfoInput(parent)
{
    setObjectName(QStringLiteral("frmSXSKByCus"));
    setWindowTitle(QStringLiteral("按客户收款"));
    // The base class's handler is disconnected so that only this form's save runs on a click.
    disconnect(btnSave, &QPushButton::clicked, this, &TfrmBaseBaseInfoInput::btnSaveClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmSXSKByCus::btnSaveClick);
    // Each form stores one payment, so the add button and the code field are hidden.
    btnAdd->hide();
    edtCode->hide();
    lbCode->hide();

    dDate = new QDateEdit(QDate::currentDate(), this);
    dDate->setObjectName(QStringLiteral("dDate"));
    dDate->setCalendarPopup(true);
    AddInput(QStringLiteral("业务日期"), dDate);
    edtEmp = NewPickerEdit(QStringLiteral("edtEmp"), false, [this] { PickEmp(); });
    AddInput(QStringLiteral("经手人"), edtEmp);
    edtCustom = NewPickerEdit(QStringLiteral("edtCustom"), false, [this] { PickCustom(); });
    AddInput(QStringLiteral("收款客户"), edtCustom);
    edtMoney = new QLineEdit(this);
    edtMoney->setObjectName(QStringLiteral("edtMoney"));
    edtMoney->setStyleSheet(QStringLiteral("QLineEdit { background: #FFF5D7; }"));
    // moneyDecimals is passed as a function rather than a number.
    TypedNumberBox(edtMoney, moneyDecimals);
    AddInput(QStringLiteral("本次收款"), edtMoney);
    edtNote = new QLineEdit(this);
    edtNote->setObjectName(QStringLiteral("edtNote"));
    AddInput(QStringLiteral("摘要说明"), edtNote, QString(), 2);
    for (QLineEdit *e : {edtEmp, edtCustom})
        e->setToolTip(QStringLiteral("回车或F4选择"));
    edtMoney->setToolTip(QStringLiteral("回车按日期从早到晚分配到各张送货单"));

    btnSpread = new QPushButton(QStringLiteral("按日期分配"), this);
    btnSpread->setObjectName(QStringLiteral("btnSpread"));
    btnSpread->setAutoDefault(false);
    // The six columns follow the Column enum order colBill to colMoney; the header labels and the
    // colXxx indices must stay in that order.
    gridBills = new QTableWidget(0, 6, this);
    gridBills->setObjectName(QStringLiteral("gridBills"));
    gridBills->setHorizontalHeaderLabels({QStringLiteral("送货单号"), QStringLiteral("业务日期"), QStringLiteral("应收金额"),
                                          QStringLiteral("已收金额"), QStringLiteral("未收金额"), QStringLiteral("本次收款")});
    gridBills->verticalHeader()->setDefaultSectionSize(24);
    gridBills->horizontalHeader()->setStretchLastSection(true);
    gridBills->setColumnWidth(colBill, 170);
    gridBills->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridBills->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing start editing a part cell directly; the other cells lose their
    // editable flag in ShowBills.
    gridBills->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                               | QAbstractItemView::EditKeyPressed);
    gridBills->setMinimumSize(760, 260);
    SetEnterAction(gridBills);
    lbSum = new QLabel(this);
    lbSum->setObjectName(QStringLiteral("lbSum"));
    auto *strip = new QHBoxLayout;
    strip->addWidget(lbSum, 1);
    strip->addWidget(btnSpread);
    // The base form's layout is taken as a QVBoxLayout. The strip goes to index 1 and the grid to
    // index 2, with stretch 1 so that it takes the spare height.
    auto *main = static_cast<QVBoxLayout *>(layout());
    main->insertLayout(1, strip);
    main->insertWidget(2, gridBills, 1);
    setTabOrder(edtNote, btnSpread);
    setTabOrder(btnSpread, gridBills);
    setTabOrder(gridBills, btnSave);
    setTabOrder(btnSave, btnClose);

    connect(btnSpread, &QPushButton::clicked, this, &TfrmSXSKByCus::btnSpreadClick);
    // A typed part is kept as it will be stored: rounded to the money format.
    connect(gridBills, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Writes made by ShowBills or by this handler itself are skipped.
        if (m_filling)
            return;
        // Only part cells are normalised. An unreadable part keeps its typed text, so ShowSum can
        // flag it and btnSaveClick can point at its row.
        const std::optional<QString> kept =
            item->column() == colMoney ? ReadTypedNumber(item->text(), moneyDecimals()) : std::nullopt;
        if (kept && *kept != item->text()) {
            // Without the flag, setText would raise itemChanged again and re-enter this handler.
            m_filling = true;
            item->setText(*kept);
            m_filling = false;
        }
        ShowSum();
    });
    ShowSum();
}

bool TfrmSXSKByCus::Execute()
{
    // The default handler is filled each time the form is shown, and the picker or typing can
    // replace it.
    edtEmp->setText(dm->vars.DefaultEmp.trimmed());
    FocusFirstInput();
    exec();
    // Only a successful btnSaveClick sets FStored; closing or a failed save leaves it false.
    return FStored;
}

// The customer box holds "code)name", so "C01)Shop" gives "C01". An empty code counts as no
// customer in Spread and btnSaveClick.
QString TfrmSXSKByCus::CusCode() const { return TextBefore(edtCustom->text(), QStringLiteral(")")).trimmed(); }

std::optional<Money> TfrmSXSKByCus::TypedAmount()
{
    ReadTypedNumberBox(edtMoney);
    // amountOf reads the box's text after ReadTypedNumberBox has handled it.
    const std::optional<Money> amount = amountOf(edtMoney->text());
    if (!amount || edtMoney->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("本次收款金额不是有效的数字。"));
        edtMoney->setFocus();
        edtMoney->selectAll();
    }
    return amount;
}

void TfrmSXSKByCus::LoadBills()
{
    {
        // The wait indicator is scoped to the query alone, so it ends before the grid is rebuilt.
        WaitScope wait;
        // m_bills is replaced, so every part spread or typed before is dropped.
        m_bills = OutstandingBills(*dm->fdCon, CusCode());
    }
    ShowBills();
    // A typed amount is spread again over the new bills; Spread's warning, if any, is all the
    // caller sees.
    if (!edtMoney->text().trimmed().isEmpty())
        Spread();
}

void TfrmSXSKByCus::ShowBills()
{
    const QString fmt = dm->vars.MoneySet;
    // Each setItem would fire itemChanged; the flag keeps those out, and a single ShowSum runs at
    // the end.
    m_filling = true;
    gridBills->setRowCount(int(m_bills.size()));
    for (int r = 0; r < m_bills.size(); ++r) {
        const BillShare &b = m_bills[r];
        // Stored digits beyond the money format stay visible: received + outstanding = receivable
        // as shown.
        const QStringList cells = {b.billCode, b.date.toString(QStringLiteral("yyyy-MM-dd")), StoredText(b.receivable, fmt),
                                   StoredText(b.received, fmt), StoredText(b.Outstanding(), fmt),
                                   b.amount.isZero() ? QString() : ShareText(b.amount)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Only the part column is editable. Columns from colYs onward (receivable, received,
            // outstanding, part) are right-aligned.
            if (c != colMoney)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            else
                item->setBackground(QColor(0xFF, 0xF5, 0xD7));
            if (c >= colYs)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gridBills->setItem(r, c, item);
        }
    }
    m_filling = false;
    ShowSum();
}

void TfrmSXSKByCus::ShowSum()
{
    Money owed, spread;
    bool readable = true;
    // Both bounds are checked, so the loop stays inside the grid and inside m_bills even if their
    // sizes differ.
    for (int r = 0; r < gridBills->rowCount() && r < m_bills.size(); ++r) {
        owed += m_bills[r].Outstanding();
        // A missing cell item is read as empty text.
        const std::optional<Money> m = amountOf(gridBills->item(r, colMoney) ? gridBills->item(r, colMoney)->text() : QString());
        // A single unreadable part marks the whole total, and that row adds nothing to spread.
        readable = readable && m.has_value();
        spread += m.value_or(Money());
    }
    lbSum->setText(QStringLiteral("送货单 %1 张，未收合计 %2，分配合计 %3%4")
                       .arg(m_bills.size())
                       .arg(StoredText(owed, dm->vars.MoneySet), StoredText(spread, dm->vars.MoneySet), readable ? QString() : QStringLiteral("（有无效金额）")));
    const std::optional<Money> typed = amountOf(edtMoney->text());
    // For example, typed 500 with parts 300 and 150 gives spread 450, so the label turns red. With
    // no bills it is never red.
    const bool matches = readable && typed && *typed == spread;
    lbSum->setStyleSheet(matches || m_bills.isEmpty() ? QString() : QStringLiteral("color: #c00000;"));
}

void TfrmSXSKByCus::btnSpreadClick() { Spread(); }

// The spread is done on a copy; m_bills and the grid change only when SpreadOldestFirst gives back
// an empty text, so a refusal leaves the earlier parts as they were.
bool TfrmSXSKByCus::Spread()
{
    if (CusCode().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择客户。"));
        // It returns false even if a customer is picked now; picking one reloads the bills and
        // spreads them itself through LoadBills.
        PickCustom();
        return false;
    }
    const std::optional<Money> amount = TypedAmount();
    if (!amount)
        return false;
    QList<BillShare> spread = m_bills;
    const QString refusal = SpreadOldestFirst(spread, *amount);
    if (!refusal.isEmpty()) {
        ShowWarnMsg(refusal);
        edtMoney->setFocus();
        edtMoney->selectAll();
        return false;
    }
    m_bills = spread;
    ShowBills();
    return true;
}

void TfrmSXSKByCus::btnSaveClick()
{
    // The checks run in order: handler, customer, amount, bills, then each row's part. Each one
    // stops at the first failure and puts the focus where the fix is needed.
    if (edtEmp->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择经手人。"));
        PickEmp();
        return;
    }
    if (CusCode().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择客户。"));
        PickCustom();
        return;
    }
    const std::optional<Money> amount = TypedAmount();
    if (!amount)
        return;
    if (m_bills.isEmpty()) {
        ShowWarnMsg(QStringLiteral("该客户没有未结清的已审核送货单。"));
        return;
    }
    // The parts are read from the cells, not from m_bills, because edits in the grid are never
    // written back to m_bills.
    QList<BillShare> shares = m_bills;
    for (int r = 0; r < shares.size(); ++r) {
        const std::optional<Money> m = amountOf(gridBills->item(r, colMoney)->text());
        if (!m) {
            // The row number shown is one-based.
            ShowWarnMsg(QStringLiteral("第%1行的本次收款不是有效的数字。").arg(r + 1));
            gridBills->setCurrentCell(r, colMoney);
            gridBills->setFocus();
            return;
        }
        shares[r].amount = *m;
    }
    CustomerPayment p;
    p.date = dDate->date();
    p.handler = edtEmp->text().trimmed();
    p.unitCode = CusCode();
    // The name is the part of the customer text after ")".
    p.unitName = TextAfter(edtCustom->text(), QStringLiteral(")")).trimmed();
    p.note = edtNote->text().trimmed();
    p.amount = *amount;
    PaymentResult r;
    {
        WaitScope wait(QStringLiteral("正在存入数据，请稍后..."));
        // ShowSum only colours a mismatch between the parts and the typed amount; this form does
        // not refuse to save because of it.
        r = SaveCustomerPayment(*dm->fdCon, p, shares, DmPosting(*dm));
    }
    if (!r.ok) {
        ShowWarnMsg(r.message);
        // Another workstation changed a bill: show the bills as they are now, spread anew.
        if (r.stale)
            LoadBills();
        return;
    }
    FStored = true;
    // This clears the unsaved state that HasUnsavedChanges reports.
    MarkSaved();
    ShowInfoMsg(QStringLiteral("收款成功，已生成并审核%1张收款单。").arg(r.receiptCodes.size()));
    accept();
}

bool TfrmSXSKByCus::SaveChanges()
{
    // btnSaveClick returns nothing, so success is judged by whether unsaved changes remain; any
    // refused save yields false.
    btnSaveClick();
    return !HasUnsavedChanges();
}

void TfrmSXSKByCus::PickEmp()
{
    const QString name = TfrmSelectEmp::PickName(this);
    // A null name means the picker was cancelled; the box keeps its text.
    if (!name.isNull())
        edtEmp->setText(name);
}

void TfrmSXSKByCus::PickCustom()
{
    TfrmSelectCustom picker(this);
    picker.exec();
    // The chosen row is read from the shared dm->fdSelectCustom after the picker closes, and that
    // dataset is closed whether or not a row was chosen.
    Dataset *q = dm->fdSelectCustom;
    const QString before = CusCode();
    if (picker.FIsSelect)
        edtCustom->setText(q->fieldByName(QStringLiteral("CUSCODE")).asString().trimmed() + QLatin1Char(')')
                           + q->fieldByName(QStringLiteral("CUSNAME")).asString().trimmed());
    q->close();
    // Picking the same customer again keeps the current parts; only a different code reloads the
    // bills.
    if (picker.FIsSelect && CusCode() != before) {
        for (BillShare &b : m_bills)
            b.amount = Money();
        LoadBills();
    }
}

bool TfrmSXSKByCus::FormKeyPress(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    QWidget *focus = FocusedControl();
    // F4 always opens the picker. Enter opens it in the customer box always, but in the handler
    // box only when that box is blank; otherwise Enter falls through to the base handling.
    if ((enter || e->key() == Qt::Key_F4) && (focus == edtEmp || focus == edtCustom)) {
        auto *box = static_cast<QLineEdit *>(focus);
        if (e->key() == Qt::Key_F4 || box == edtCustom || box->text().trimmed().isEmpty()) {
            const QString before = box->text();
            box == edtEmp ? PickEmp() : PickCustom();
            // The focus moves on only when the pick changed the text and the form is still shown.
            if (box->text() != before && isVisible())
                focusNextChild();
            return true;
        }
    }
    // Enter in the amount box spreads the amount. A failed spread swallows the key, so the focus
    // stays for correction; a successful one goes on to the base handling.
    if (enter && focus == edtMoney && !CusCode().isEmpty() && !Spread())
        return true;
    // Enter in a cell's editor keeps what was typed; on the grid it goes to the next bill's part,
    // from the last one to "保存".
    if (enter && focus && focus != gridBills && gridBills->isAncestorOf(focus))
        return false;
    if (enter && focus == gridBills) {
        const int next = gridBills->currentRow() + 1;
        if (next < gridBills->rowCount())
            gridBills->setCurrentCell(next, colMoney);
        else
            btnSave->setFocus();
        return true;
    }
    return TfrmBaseBaseInfoInput::FormKeyPress(e);
}
