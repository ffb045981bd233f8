/*
 * Builds the shared frame of the bill forms and drives its state: a toolbar, a title row with
 * number, date and approval stamp, a header grid that descendants fill through AddHeaderField, a
 * barcode row, the line grid with room beside it, and a totals row. The state held in FOpt (add,
 * edit or view), FIfsave, m_approved, m_editable and the rights recorded in m_rightsOff decides,
 * through UpdateButtons and SetEditable, what may be clicked and typed. Save and approve run
 * through btnSaveClick and btnSHClick, which call SaveNewBill, SaveEditedBill, ApproveBill and
 * CheckBill. FormKeyPress routes the form's keys: the save keys, Tab, pickers and Enter in the
 * grid. On first show, the form reads its size and column widths from a per-form layout file and
 * applies the user's rights.
 */
#include "UnitBaseBillForm.h"
#include "BillGoodsFill.h"
#include "BillGridDelegate.h"
#include "BillNumberPad.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/UnitBillLog.h"
#include "forms/FormRoutines.h"
#include "forms/ReportHook.h"
#include "Unit_strGridColSet.h"
#include "forms/UnitSelectEmp.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScopeGuard>
#include <QToolButton>
#include <optional>

namespace {
// A single picker is shared by every bill form. It stays empty until SetTypeListPicker sets it.
TfrmBaseBillForm::TypeListPicker &typeListPicker()
{
    static TfrmBaseBillForm::TypeListPicker pick;
    return pick;
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(30);
    return b;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Accepts both the main Return key and the keypad Enter.
bool isEnter(const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }
}

void TfrmBaseBillForm::SetTypeListPicker(TypeListPicker pick) { typeListPicker() = std::move(pick); }
bool TfrmBaseBillForm::HasTypeListPicker() { return bool(typeListPicker()); }
// Returns an empty string when no picker has been set.
QString TfrmBaseBillForm::PickTypeList(QWidget *parent, int type)
{
    return typeListPicker() ? typeListPicker()(parent, type) : QString();
}

TfrmBaseBillForm::~TfrmBaseBillForm() = default;

// The panels stack top to bottom: toolbar, title row (Panel1), header (Panel2), barcode row
// (Panel5), line grid (Panel4, the only part that stretches) and totals (Panel3).
TfrmBaseBillForm::TfrmBaseBillForm(QWidget *parent) : TfrmBase(parent)
{
    resize(916, 599);
    // Toolbar.
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    btnAdd = toolButton(ToolBar1, "btnAdd", QStringLiteral("     新建     "));
    btnSave = toolButton(ToolBar1, "btnSave", QStringLiteral("保存(F2)"));
    btnSave->setToolTip(QStringLiteral("保存单据（F2 或 Ctrl+S）"));
    btnSH = toolButton(ToolBar1, "btnSH", QStringLiteral("审核"));
    btnPrint = toolButton(ToolBar1, "btnPrint", QStringLiteral("打印"));
    btnMore = toolButton(ToolBar1, "btnMore", QStringLiteral("更多"));
    btnClose = toolButton(ToolBar1, "btnClose", QStringLiteral("关闭"));
    mMenu = new QMenu(this);
    mMenu->setObjectName(QStringLiteral("mMenu"));
    N3 = mMenu->addAction(QStringLiteral("表格列设置"));
    N3->setObjectName(QStringLiteral("N3"));
    mMenu->addSeparator();
    mmCopyPic = mMenu->addAction(QStringLiteral("复制为图片"));
    mmCopyPic->setObjectName(QStringLiteral("mmCopyPic"));
    mmCopyPic->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    mmSavePic = mMenu->addAction(QStringLiteral("保存为图片"));
    mmSavePic->setObjectName(QStringLiteral("mmSavePic"));
    mmSavePic->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    mMenu->addSeparator();
    mmBillLog = mMenu->addAction(QStringLiteral("操作记录"));
    mmBillLog->setObjectName(QStringLiteral("mmBillLog"));
    mmBillLog->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // Shows the delivery log for the number in edtCode. The action is enabled only for a stored
    // bill the user has rights for (see UpdateButtons).
    connect(mmBillLog, &QAction::triggered, this, [this] {
        if (mmBillLog->isEnabled())
            TfrmBillLog::ShowLog(this, *dm->fdCon, BillLog::Kind::Delivery, edtCode->text());
    });
    // Without adding these actions to the form, their shortcuts would only work while the More
    // menu is open.
    for (QAction *a : {mmCopyPic, mmSavePic, mmBillLog}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a); // the keys work wherever the focus is in the form
    }
    btnMore->setMenu(mMenu);
    btnMore->setPopupMode(QToolButton::InstantPopup);
    auto *bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(4, 2, 4, 2);
    for (QToolButton *b : {btnAdd, btnSave, btnSH, btnPrint, btnMore, btnClose})
        bar->addWidget(b);
    bar->addStretch();

    // Title, number, date, own number and the approval stamps.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    lbTitle = new QLabel(Panel1);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    edtCode = lineEdit(Panel1, "edtCode");
    edtCode->setReadOnly(true);
    // Click focus keeps the read-only number out of the Tab order.
    edtCode->setFocusPolicy(Qt::ClickFocus);
    edtCode->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    dDate = new QDateEdit(QDate::currentDate(), Panel1);
    dDate->setObjectName(QStringLiteral("dDate"));
    dDate->setCalendarPopup(true);
    edtMyCode = lineEdit(Panel1, "edtMyCode");
    imgYes = new QLabel(QStringLiteral("已审核"), Panel1);
    imgYes->setObjectName(QStringLiteral("imgYes"));
    imgYes->setStyleSheet(QStringLiteral("color: #D00000; border: 2px solid #D00000; padding: 2px 8px; font-weight: bold;"));
    imgNo = new QLabel(QStringLiteral("未审核"), Panel1);
    imgNo->setObjectName(QStringLiteral("imgNo"));
    imgNo->setStyleSheet(QStringLiteral("color: #808080; border: 2px solid #808080; padding: 2px 8px; font-weight: bold;"));
    imgYes->hide();
    imgNo->hide();
    auto *p1 = new QHBoxLayout(Panel1);
    p1->setContentsMargins(6, 2, 6, 2);
    p1->addWidget(lbTitle);
    p1->addStretch();
    p1->addWidget(imgYes);
    p1->addWidget(imgNo);
    p1->addSpacing(12);
    // Each caption is made the buddy of its box, which is what CaptionLabel searches for.
    for (auto [caption, box] : {std::pair<QString, QWidget *>{QStringLiteral("单据编号"), edtCode},
                                {QStringLiteral("业务日期"), dDate},
                                {QStringLiteral("自定义单号"), edtMyCode}}) {
        auto *l = new QLabel(caption, Panel1);
        l->setBuddy(box);
        p1->addWidget(l);
        p1->addWidget(box);
    }
    edtCode->setMinimumWidth(170);

    // Header boxes: the descendant's, then the handler and the note.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    m_header = new QGridLayout(Panel2);
    m_header->setContentsMargins(6, 2, 6, 2);
    edtEmp = lineEdit(Panel2, "edtEmp");
    edtEmp->setReadOnly(true);
    // Registering the picker in m_pickers lets F4, Alt+Down and Enter open it, and lets
    // SetEditable switch it.
    edtEmpButton = AddPickerButton(edtEmp, [this] { edtEmpRightButtonClick(); });
    edtNote = lineEdit(Panel2, "edtNote");

    // Lines.
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    // The grid owns its context menu and buttons; the fields below only alias them, so signals are
    // connected on the grid's objects.
    strGrid = new BillGrid(LineRows, Panel4);
    m_delegate = strGrid->delegate();
    m_goods = std::make_unique<BillGoodsFill>(this);
    btnSelectSP = strGrid->btnSelectSP;
    btnSelectPrice = strGrid->btnSelectPrice;
    // AddBesideGrid appends panels to the right of the grid; only the grid stretches.
    m_beside = new QHBoxLayout(Panel4);
    m_beside->setContentsMargins(0, 0, 0, 0);
    m_beside->addWidget(strGrid, 1);

    pMenu = strGrid->pMenu;
    mmPrint = strGrid->mmPrint;
    mmDel = strGrid->mmDel;
    N2 = strGrid->N2;
    mmAddRow = strGrid->mmAddRow;
    mmClean = strGrid->mmClean;

    // Barcode box and the number pad switch.
    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    edtSN = lineEdit(Panel5, "edtSN");
    edtSN->setPlaceholderText(QStringLiteral("扫描或输入条码后按回车"));
    btnKeyBorad = new QCheckBox(QStringLiteral("启用数字键盘"), Panel5);
    btnKeyBorad->setObjectName(QStringLiteral("btnKeyBorad"));
    auto *p5 = new QHBoxLayout(Panel5);
    p5->setContentsMargins(6, 2, 6, 2);
    auto *snLabel = new QLabel(QStringLiteral("条码扫描"), Panel5);
    snLabel->setBuddy(edtSN);
    p5->addWidget(snLabel);
    p5->addWidget(edtSN, 1);
    p5->addWidget(btnKeyBorad);
    p5->addStretch(1);

    // Totals: the descendant's boxes.
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    m_totals = new QHBoxLayout(Panel3);
    m_totals->setContentsMargins(6, 2, 6, 2);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(ToolBar1);
    lay->addWidget(Panel1);
    lay->addWidget(Panel2);
    lay->addWidget(Panel5);
    lay->addWidget(Panel4, 1);
    lay->addWidget(Panel3);

    // Number pad over the form.
    auto *pad = new BillNumberPad(this);
    pnlKeyBorad = pad;
    SpeedButton1 = pad->SpeedButton1;
    pad->AttachSwitch(btnKeyBorad, strGrid);

    connect(btnAdd, &QToolButton::clicked, this, &TfrmBaseBillForm::btnAddClick);
    connect(btnSave, &QToolButton::clicked, this, &TfrmBaseBillForm::btnSaveClick);
    connect(btnSH, &QToolButton::clicked, this, &TfrmBaseBillForm::btnSHClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmBaseBillForm::btnPrintClick);
    connect(btnClose, &QToolButton::clicked, this, &TfrmBaseBillForm::reject);
    connect(N3, &QAction::triggered, this, &TfrmBaseBillForm::N3Click);
    connect(mmPrint, &QAction::triggered, this, &TfrmBaseBillForm::btnPrintClick);
    connect(mmCopyPic, &QAction::triggered, this, [this] { PictureBill(true); });
    connect(mmSavePic, &QAction::triggered, this, [this] { PictureBill(false); });
    connect(mmDel, &QAction::triggered, this, [this] { mmDelClick(); });
    connect(N2, &QAction::triggered, this, &TfrmBaseBillForm::N2Click);
    connect(mmAddRow, &QAction::triggered, this, &TfrmBaseBillForm::mmAddRowClick);
    connect(mmClean, &QAction::triggered, this, &TfrmBaseBillForm::mmCleanClick);
    connect(btnSelectSP, &QToolButton::clicked, this, [this] { btnSelectSPClick(); });
    connect(btnSelectPrice, &QToolButton::clicked, this, [this] { btnSelectPriceClick(); });
    // Marks the form changed before handing over, so CellEdited already sees m_changed set.
    connect(strGrid, &BillGrid::cellEdited, this, [this](int row, int col) {
        MarkChanged();
        CellEdited(row, col);
    });
    connect(strGrid, &BillGrid::cellMoved, this, [this] { placeGoodsButton(); });
    // Opens the goods picker on a double click in the code or name column, only while the bill may
    // be edited.
    connect(strGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int col) {
        if (m_editable && FOpt != otView && (col == ColCode || col == ColName))
            btnSelectSPClick();
    });

    // New stays off until a bill has been saved (see UpdateButtons).
    btnAdd->setEnabled(false);
    ClearGrid();
}

// Each logical column takes two grid columns: the label right-aligned at col × 2, and the box from
// col × 2 + 1 across span × 2 − 1 columns. For example, col 1 with span 2 puts the label in column
// 2 and the box in columns 3 to 5.
void TfrmBaseBillForm::AddHeaderField(int row, int col, const QString &caption, QWidget *box, int span, QLabel **label)
{
    auto *l = new QLabel(caption, Panel2);
    l->setBuddy(box);
    if (label)
        *label = l;
    m_header->addWidget(l, row, col * 2, Qt::AlignRight);
    m_header->addWidget(box, row, col * 2 + 1, 1, span * 2 - 1);
}

void TfrmBaseBillForm::AddBesideGrid(QWidget *w)
{
    m_beside->addWidget(w);
}

// Searches all labels below the form, at any depth, and returns the first whose buddy is box, or
// null if none is.
QLabel *TfrmBaseBillForm::CaptionLabel(QWidget *box) const
{
    for (QLabel *l : findChildren<QLabel *>())
        if (l->buddy() == box)
            return l;
    return nullptr;
}

// The trailing icon and the keys routed by FormKeyPress both call open. The icon action is what
// SetEditable enables or disables.
QAction *TfrmBaseBillForm::AddPickerButton(QLineEdit *box, const std::function<void()> &open)
{
    QAction *a = box->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    a->setObjectName(box->objectName() + QStringLiteral("Button"));
    a->setToolTip(QStringLiteral("选择（回车）"));
    connect(a, &QAction::triggered, this, [open] { open(); });
    m_pickers.insert(box, {a, open});
    return a;
}

BillFormats TfrmBaseBillForm::Formats() const
{
    BillFormats f;
    f.price = dm->vars.PriceSet;
    f.qty = dm->vars.CountSet;
    f.money = dm->vars.MoneySet;
    return f;
}

// ---- state ----

void TfrmBaseBillForm::setButton(QWidget *b, bool on)
{
    b->setEnabled(on && !m_rightsOff.contains(b->objectName().toLower()));
}

void TfrmBaseBillForm::UpdateButtons()
{
    // Stored means the bill has a number and either was saved in this session or was opened for
    // edit or view. A new bill not yet saved is not stored, so print and log stay off.
    const bool stored = !edtCode->text().trimmed().isEmpty() && (FIfsave || FOpt != otAdd);
    // New is offered only after a new bill has been saved, save only while there are unsaved
    // edits, and approve only while the bill is unapproved and not merely viewed.
    setButton(btnAdd, FOpt == otAdd && FIfsave);
    setButton(btnSave, FOpt != otView && !FIfsave);
    setButton(btnSH, FOpt != otView && !m_approved);
    setButton(btnPrint, ReportHook::IsSet() && stored);
    mmPrint->setEnabled(btnPrint->isEnabled());
    // Picture commands follow print and also need ReportHook to be able to make pictures.
    for (QAction *a : {mmCopyPic, mmSavePic})
        a->setEnabled(btnPrint->isEnabled() && ReportHook::CanMakePicture());
    mmBillLog->setEnabled(stored && !m_rightsOff.contains(mmBillLog->objectName().toLower()));
}

// Runs once, and only when a module name and dm exist. All four buttons and the log action are
// enabled before ModuleIfTrue runs, so that only what it disables is recorded as lacking rights;
// without that, a button off for state reasons would be recorded as lacking rights. Their earlier
// states are then restored.
void TfrmBaseBillForm::applyRights()
{
    const QString module = ModuleName();
    if (m_rightsApplied || module.isEmpty() || !dm)
        return;
    m_rightsApplied = true;
    const QList<QWidget *> buttons = {btnAdd, btnSave, btnSH, btnPrint};
    QList<bool> before;
    for (QWidget *b : buttons) {
        before << b->isEnabled();
        b->setEnabled(true);
    }
    mmBillLog->setEnabled(true);
    dm->ModuleIfTrue(module, this);
    if (!mmBillLog->isEnabled())
        m_rightsOff.insert(mmBillLog->objectName().toLower());
    for (int i = 0; i < buttons.size(); ++i) {
        if (!buttons[i]->isEnabled())
            m_rightsOff.insert(buttons[i]->objectName().toLower());
        buttons[i]->setEnabled(before[i]);
    }
    UpdateButtons();
}

void TfrmBaseBillForm::SetApproved(bool approved)
{
    // Exactly one of the two stamps is visible after this call.
    m_approved = approved;
    imgYes->setVisible(approved);
    imgNo->setVisible(!approved);
}

// Registers a descendant's box for SetEditable. Only line edits and date edits report changes
// through MarkChanged.
void TfrmBaseBillForm::AddInput(QWidget *box)
{
    m_inputs << box;
    if (auto *e = qobject_cast<QLineEdit *>(box))
        connect(e, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
    else if (auto *d = qobject_cast<QDateEdit *>(box))
        connect(d, &QDateEdit::dateChanged, this, [this] { MarkChanged(); });
}

void TfrmBaseBillForm::SetEditable(bool on)
{
    // Settles any open cell editor before locking, so a half-typed cell is resolved before the
    // grid turns read-only.
    if (!on)
        strGrid->settleEditor();
    m_editable = on;
    // Line edits and spin boxes (date edits included) become read-only, so they stay readable and
    // focusable; other widgets are disabled.
    for (QWidget *w : m_inputs) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setReadOnly(!on);
        else if (auto *d = qobject_cast<QAbstractSpinBox *>(w))
            d->setReadOnly(!on);
        else
            w->setEnabled(on);
    }
    for (const auto &p : std::as_const(m_pickers))
        p.first->setEnabled(on);
    m_delegate->setReadOnly(!on);
    edtSN->setEnabled(on);
    for (QAction *a : {mmDel, mmAddRow, mmClean})
        a->setEnabled(on);
    // A bill opened for editing keeps clear-grid off even while editable.
    if (on && FOpt == otEdit)
        mmClean->setEnabled(false);
    btnSelectSP->setVisible(on);
    btnSelectSP->setEnabled(on);
    // The price button is only hidden here, never shown; placeGoodsButton decides when it appears.
    if (!on)
        btnSelectPrice->hide();
    strGrid->viewport()->update();
}

// ---- records ----

void TfrmBaseBillForm::AddRecord()
{
    FOpt = otAdd;
}

void TfrmBaseBillForm::EditRecord(const QString &)
{
    // A bill opened for editing shows the unapproved stamp, which also re-enables approve in
    // UpdateButtons.
    SetApproved(false);
    FOpt = otEdit;
    UpdateButtons();
}

void TfrmBaseBillForm::ViewRecord(const QString &)
{
    FOpt = otView;
    m_delegate->setHighlightCurrent(false);
    SetEditable(false);
    UpdateButtons();
}

// In the base form this only resets state and always succeeds.
bool TfrmBaseBillForm::ClearBill()
{
    SetApproved(false);
    FOpt = otAdd;
    return true;
}

bool TfrmBaseBillForm::ApproveBill()
{
    SetApproved(true);
    return true;
}

// ---- toolbar ----

void TfrmBaseBillForm::btnSaveClick()
{
    if (!btnSave->isEnabled())
        return;
    // An unreadable cell value stops the save here, before any check runs.
    if (!commitEditor())
        return; // the cell shows what it cannot read
    if (!CheckBill())
        return;
    // Held in an optional so the wait indicator can be closed before any message box appears.
    std::optional<WaitScope> wait(std::in_place);
    // In view mode nothing is saved, which is reported as a failure.
    const bool saved = FOpt == otAdd ? SaveNewBill() : FOpt == otEdit ? SaveEditedBill() : false;
    if (!saved) {
        wait.reset();
        ShowErrorMsg(QStringLiteral("保存失败"));
        return;
    }
    FIfsave = true;
    SetEditable(false);
    UpdateButtons();
    // A saved bill leaves the keyboard on "新建", ready for the next one.
    const auto focusNew = qScopeGuard([this] {
        if (btnAdd->isEnabled() && isVisible())
            btnAdd->setFocus();
    });
    // Prints after the messages, only when the setting SavedPopPrint is 1; it does not run after a
    // failed approval.
    auto printRule = [this] {
        if (dm->vars.SavedPopPrint == 1 && btnPrint->isEnabled())
            btnPrint->click();
    };
    const QString approveFailed = QStringLiteral("单据审核失败，请关闭该窗口，刷新后重试。");
    // Read after UpdateButtons, so it reflects rights and approval state. FisSh is set before any
    // approval is tried.
    const bool mayApprove = btnSH->isEnabled();
    FisSh = mayApprove;
    // With SaveAndSh set to 1, the bill is approved without asking; otherwise the user is asked
    // below.
    if (dm->vars.SaveAndSh == 1) {
        if (mayApprove) {
            wait->progress(QStringLiteral("正在审核数据，请稍后..."));
            const bool ok = ApproveBill();
            UpdateButtons();
            wait.reset();
            if (ok) {
                ShowInfoMsg(QStringLiteral("单据信息已保存并审核入账成功。"));
                printRule();
            } else {
                ShowErrorMsg(approveFailed);
            }
        } else {
            wait.reset();
            ShowInfoMsg(QStringLiteral("单据已成功存入草稿。"));
            printRule();
        }
        return;
    }
    wait.reset();
    if (!mayApprove) {
        ShowInfoMsg(QStringLiteral("单据保存成功。"));
        printRule();
        return;
    }
    if (!AskYesNo(QStringLiteral("单据保存成功，审核后单据正式生效，是否审核？"))) {
        printRule();
        return;
    }
    bool ok;
    {
        WaitScope approving(QStringLiteral("正在审核数据，请稍后..."));
        ok = ApproveBill();
        UpdateButtons();
    }
    if (ok) {
        ShowInfoMsg(QStringLiteral("单据信息已审核入账成功。"));
        printRule();
    } else {
        ShowErrorMsg(approveFailed);
    }
}

void TfrmBaseBillForm::btnSHClick()
{
    if (!btnSH->isEnabled())
        return;
    // Approval needs a saved bill; FIfsave is set only by a successful save.
    if (!FIfsave) {
        ShowWarnMsg(QStringLiteral("单据未保存，不能执行审核过程。"));
        return;
    }
    bool ok;
    {
        WaitScope wait(QStringLiteral("正在审核数据,请稍后..."));
        ok = ApproveBill();
        if (ok)
            FisSh = true;
        UpdateButtons();
    }
    if (ok)
        ShowInfoMsg(QStringLiteral("审核成功，本单据已生效！"));
    else
        ShowErrorMsg(QStringLiteral("审核失败，请关闭窗口重试。"));
}

void TfrmBaseBillForm::btnAddClick()
{
    if (!btnAdd->isEnabled())
        return;
    // FIfsave is cleared before UpdateButtons so the form offers Save again for the new bill.
    FIfsave = false;
    ClearBill();
    SetEditable(true);
    UpdateButtons();
}

void TfrmBaseBillForm::btnPrintClick()
{
    if (btnPrint->isEnabled())
        PrintBill();
}

// ---- row commands ----

void TfrmBaseBillForm::mmAddRowClick()
{
    if (!m_editable)
        return;
    // Grows the grid by one empty row.
    strGrid->SetLineCount(strGrid->rowCount() + 1);
}

void TfrmBaseBillForm::DeleteDetailInfo()
{
    // A failing delete is reported, and the grid keeps whatever state DeleteCurrentRow left.
    try {
        strGrid->DeleteCurrentRow();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("删除失败：") + ErrorText(e));
    }
}

void TfrmBaseBillForm::mmCleanClick()
{
    if (!m_editable || !AskYesNo(QStringLiteral("确定要清除表格中的数据吗？")))
        return;
    // Clears all current rows, then lets the descendant react to the empty grid.
    ClearGrid(strGrid->rowCount());
    GridChanged();
}

void TfrmBaseBillForm::N2Click()
{
    QApplication::clipboard()->setText(strGrid->CopyText());
}

void TfrmBaseBillForm::N3Click()
{
    TfrmstrGridColSet dlg(this);
    dlg.ShowME(strGrid);
    // Column widths or order may have changed, so the goods buttons are placed again.
    placeGoodsButton();
}

// ---- pickers and goods ----

void TfrmBaseBillForm::edtEmpRightButtonClick()
{
    if (!m_editable)
        return;
    TfrmSelectEmp picker(this);
    picker.exec();
    // An employee name is taken only when the picker reports a selection and the dataset is open
    // with a current record. The dataset is closed in every case.
    if (picker.FIsSelect && dm->fdSelectEmp->isOpen() && dm->fdSelectEmp->recNo() >= 0)
        edtEmp->setText(dm->fdSelectEmp->fieldByName(QStringLiteral("EMPNAME")).asString().trimmed());
    dm->fdSelectEmp->close();
}

void TfrmBaseBillForm::FillSpToGrid(const QString &AstrCusCode, const QString &AstrBillType, TfrmSelectSp *picker)
{
    // The descendant reacts only when FillPicked reports that lines were added.
    if (m_goods->FillPicked(AstrCusCode, AstrBillType, picker))
        GridChanged();
}

int TfrmBaseBillForm::FillSpToGrid_SN(const QString &AstrCusCode, const QString &AstrSpSN, const QString &AstrBillType)
{
    bool unknown = false;
    // FillBarcode returns the row it filled, or a negative number. An unknown code leaves the text
    // selected so the next scan replaces it.
    const int row = m_goods->FillBarcode(AstrCusCode, AstrSpSN, AstrBillType, &unknown);
    if (unknown) {
        edtSN->selectAll();
        edtSN->setFocus();
    }
    if (row >= 0)
        GridChanged();
    return row;
}

// ---- grid behaviour ----

void TfrmBaseBillForm::placeGoodsButton()
{
    // The second argument is true only for the form named "frmsxchbill", compared without case.
    strGrid->PlaceButtons(FOpt != otView && m_editable,
                          objectName().compare(QStringLiteral("frmsxchbill"), Qt::CaseInsensitive) == 0);
}

void TfrmBaseBillForm::gridEnter()
{
    const int r = strGrid->currentRow();
    // A code left as it was keeps its line (quantity and price stay); only a typed code loads goods.
    const bool codeKept = strGrid->currentColumn() == ColCode && !strGrid->EditorChanged()
                          && !Cell(r, ColName).trimmed().isEmpty();
    switch (strGrid->WalkOnEnter()) {
    // Enter in the last row's note cell saves the bill.
    case BillGrid::EnterOnLastNote: btnSaveClick(); break;
    case BillGrid::EnterOnCode:
        if (codeKept)
            FocusCell(r, ColQty);
        else if (m_editable && !Cell(r, ColCode).trimmed().isEmpty())
            GoodsByText(r);
        break;
    default: break;
    }
}

// Returns true when the key was consumed. The checks run in order: open pop-up, save keys, Esc,
// Tab, picker keys, then Enter.
bool TfrmBaseBillForm::FormKeyPress(QKeyEvent *e)
{
    QWidget *f = FocusedControl();
    if (QApplication::activePopupWidget())
        return false; // a pop-up takes its own keys (the date picker's calendar)
    // The save key works wherever the focus is.
    if ((e->key() == Qt::Key_F2 && e->modifiers() == Qt::NoModifier)
        || (e->key() == Qt::Key_S && e->modifiers() == Qt::ControlModifier)) {
        btnSaveClick();
        return true;
    }
    const bool inGrid = f && (f == strGrid || strGrid->isAncestorOf(f));
    // Esc in a cell puts back what the cell held before the edit.
    if (inGrid && e->key() == Qt::Key_Escape && strGrid->openEditor()) {
        strGrid->revertEditor();
        return true;
    }
    // Tab and Shift+Tab leave the grid for the next box; Ctrl+Tab walks its cells.
    if (inGrid && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)) {
        // Shift+Tab can arrive as Backtab or as Tab with Shift held; both count as backwards.
        const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        if (e->modifiers() & Qt::ControlModifier) {
            strGrid->StepCell(!back);
        } else if (commitEditor()) {
            strGrid->setFocus();
            focusNextPrevChild(!back);
        }
        return true;
    }
    const bool altDown = e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier);
    // F4 or Alt+Down in a box with a picker opens it if enabled, and is consumed even when the
    // picker is disabled.
    if (f && (e->key() == Qt::Key_F4 || altDown)) {
        const auto picker = m_pickers.constFind(f);
        if (picker != m_pickers.constEnd()) {
            if (picker->first->isEnabled())
                picker->second();
            return true;
        }
    }
    if (!isEnter(e))
        return false;
    // Enter with nothing focused is swallowed.
    if (!f)
        return true;
    if (f == edtSN) {
        edtSNKeyPress();
        return true; // a scanner's Enter never reaches a button
    }
    if (f == strGrid || strGrid->isAncestorOf(f)) {
        gridEnter();
        return true;
    }
    const auto picker = m_pickers.constFind(f);
    if (picker != m_pickers.constEnd()) {
        if (picker->first->isEnabled())
            picker->second();
        return true;
    }
    auto *b = qobject_cast<QAbstractButton *>(f);
    // Enter clicks an enabled focused button but never toggles a check box.
    if (b && !qobject_cast<QCheckBox *>(b) && b->isEnabled())
        b->click();
    return true; // Enter does not move between the header boxes
}

// ---- show, close, layout file ----

void TfrmBaseBillForm::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    // The setup below runs once per form, guarded by a dynamic property; spontaneous shows, such
    // as restoring a minimised window, skip it.
    if (e->spontaneous() || property("lanheShown").toBool())
        return;
    setProperty("lanheShown", true);
    GetFormInfo();
    applyRights();
    UpdateButtons();
    if (FOpt == otEdit)
        mmClean->setEnabled(false);
    if (FOpt == otView)
        for (QAction *a : {mmAddRow, mmDel, mmClean})
            a->setEnabled(false);
    placeGoodsButton();
    // Nudges the goods button by 3 and 6 pixels when no grid row is current.
    if (m_editable && FOpt != otView && strGrid->currentRow() < 0)
        btnSelectSP->move(btnSelectSP->x() + 3, btnSelectSP->y() + 6);
}

bool TfrmBaseBillForm::HasUnsavedChanges() const
{
    // A new bill with no rows does not count as unsaved, even if header boxes were typed in.
    return m_changed && m_editable && FOpt != otView && (FOpt == otEdit || GetGridRowCount() > 0);
}

bool TfrmBaseBillForm::SaveChanges()
{
    btnSaveClick();
    // A successful save calls SetEditable(false), which makes HasUnsavedChanges false, so this
    // returns true exactly when the save went through.
    return !HasUnsavedChanges(); // the check or the save failed and has said why
}

namespace {
// One layout file per form, named after the form's object name, in the GridDB folder.
QString layoutFile(const QString &name) { return ProgramDir() + QStringLiteral("GridDB/") + name + QStringLiteral(".ini"); }
}

void TfrmBaseBillForm::GetFormInfo()
{
    // The size the form had when it was last closed, else the whole screen; either within the
    // screen it is on now.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(QPoint(), size());
    QSize wanted = area.size();
    try {
        const IniFile ini(layoutFile(objectName()));
        if (ini.exists()) {
            // Missing keys fall back to the full area. The grid widths come from the same file.
            wanted = QSize(ini.readInteger(QStringLiteral("FormXY"), QStringLiteral("X"), area.width()),
                           ini.readInteger(QStringLiteral("FormXY"), QStringLiteral("Y"), area.height()));
            strGrid->ReadWidths(ini, QStringLiteral("FormGrid"));
        }
    } catch (const std::exception &) {
        // a damaged layout file leaves the default layout
    }
    // The form is centred on the area, then FitToArea keeps it inside the area, allowing for the
    // window frame and the minimum size.
    QRect r(QPoint(), wanted);
    r.moveCenter(area.center());
    setGeometry(FitToArea(r, minimumSize(), area, WindowFrame(this)));
}

void TfrmBaseBillForm::SaveFormInfo()
{
    try {
        // Creates the folder first, since the file cannot be written without it.
        QDir().mkpath(ProgramDir() + QStringLiteral("GridDB"));
        IniFile ini(layoutFile(objectName()));
        ini.writeSection(QStringLiteral("FormXY"), {{QStringLiteral("X"), QString::number(width())},
                                                    {QStringLiteral("Y"), QString::number(height())}});
        ini.writeSection(QStringLiteral("FormGrid"), strGrid->Widths());
    } catch (const std::exception &) {
        // the layout is a convenience; failing to store it is not an error
    }
}
