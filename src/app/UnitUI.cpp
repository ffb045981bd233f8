/*
 * Builds the home page: a tab bar switches a stacked widget among three fixed-size grids of large
 * tool buttons. Beside the grids sit a report tree and a label with the last backup time. Every
 * button, tree row and report-menu action carries a main-menu entry name and acts through
 * ActThrough. ActThrough asks the main window for the entry's state: allowed entries are
 * triggered, denied ones refused with a message. At build time, entries the main window reports as
 * unavailable make their controls disabled. Layout is done by hand in Panel3Resize, driven by
 * resize events that the page's own event filter catches on Panel3 and by tab changes.
 */
#include "UnitUI.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "db/AutoBackup.h"
#include "UnitMain.h"
#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The property name under which each home-page button keeps its main-menu entry name.
const char *const EntryProp = "lanheEntry";

// A coloured tile with one character, the picture of a home-page button.
QIcon Tile(const QString &glyph, const QColor &colour)
{
    // The tile is drawn at 96 × 96 with 4 pixels of transparent margin, an 88-pixel rounded square
    // of radius 18, and a 48-pixel white glyph centred. Buttons show it at 64 × 64, so it is
    // scaled down.
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 18, 18);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(48);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

struct ReportItem
{
    QString caption;
    QString entry;           // the main-menu entry; empty for the period reports
    QString bill, goods;     // period reports: whole-bill and per-goods entries
};

// The tree's rows in display order. tvSXCHClick maps a clicked row to this list by its top-level
// index, so rows must be created in exactly this order.
const QList<ReportItem> &TreeReports()
{
    static const QList<ReportItem> items = {
        {QStringLiteral("销售送货明细对账单"), QStringLiteral("mmSXCHDetail")},
        {QStringLiteral("客户应收款统计表"), QStringLiteral("mmYs")},
        {QStringLiteral("应收账款账龄分析表"), QStringLiteral("mmYsAge")},
        {QStringLiteral("商品利润明细报表"), QStringLiteral("mmSpLR")},
        {QStringLiteral("整张送货单利润表"), QStringLiteral("mmBillLR")},
        {QStringLiteral("每日商品销售统计"), {}, QStringLiteral("N3"), QStringLiteral("N5")},
        {QStringLiteral("每月商品销售统计"), {}, QStringLiteral("N6"), QStringLiteral("N7")},
        {QStringLiteral("年终商品销售统计"), {}, QStringLiteral("N10"), QStringLiteral("N12")},
        {QStringLiteral("按客户统计销售报表"), QStringLiteral("mmkhsum")},
        {QStringLiteral("按经手人统计销售报表"), QStringLiteral("mmEmpSum")},
    };
    return items;
}

// The same entries as TreeReports with shorter captions for the popup menu. The three period
// reports become submenus choosing between the bill and goods entries.
const QList<ReportItem> &MenuReports()
{
    static const QList<ReportItem> items = {
        {QStringLiteral("送货明细对账单"), QStringLiteral("mmSXCHDetail")},
        {QStringLiteral("客户应收款统计"), QStringLiteral("mmYs")},
        {QStringLiteral("应收账款账龄分析"), QStringLiteral("mmYsAge")},
        {QStringLiteral("送货商品利润明细"), QStringLiteral("mmSpLR")},
        {QStringLiteral("整张送货单利润统计"), QStringLiteral("mmBillLR")},
        {QStringLiteral("每日商品送货统计"), {}, QStringLiteral("N3"), QStringLiteral("N5")},
        {QStringLiteral("每月商品送货统计"), {}, QStringLiteral("N6"), QStringLiteral("N7")},
        {QStringLiteral("年终商品送货统计"), {}, QStringLiteral("N10"), QStringLiteral("N12")},
        {QStringLiteral("按客户统计送货"), QStringLiteral("mmkhsum")},
        {QStringLiteral("按经手人统计送货"), QStringLiteral("mmEmpSum")},
    };
    return items;
}
}

TfrmUI::TfrmUI(TfrmMain *main, QWidget *parent) : TfrmBase(parent), m_main(main)
{
    setObjectName(QStringLiteral("frmUI"));
    // The page is placed on a plain widget so that its background colour can be set through the
    // palette and its resizes caught by the event filter.
    setWindowTitle(TfrmMain::HomeCaption);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setAutoFillBackground(true);
    QPalette pal = Panel3->palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF8, 0xFC));
    Panel3->setPalette(pal);
    Panel3->installEventFilter(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(Panel3);

    navPage = new QTabBar(Panel3);
    navPage->setObjectName(QStringLiteral("navPage"));
    for (const QString &t : {QStringLiteral("送货管理"), QStringLiteral("系统管理"), QStringLiteral("系统帮助")})
        navPage->addTab(t);
    QFont nf = navPage->font();
    nf.setPointSize(11);
    navPage->setFont(nf);

    UIPage = new QStackedWidget(Panel3);
    UIPage->setObjectName(QStringLiteral("UIPage"));
    // Each row is object name, caption, main-menu entry and tile glyph. The empty entry of
    // btnReport makes buttonPage wire it to the report menu instead of an entry.
    UIPage->addWidget(buttonPage({{QStringLiteral("btnShd"), QStringLiteral("开送货单"), QStringLiteral("mmSXCH"), QStringLiteral("送")},
                                  {QStringLiteral("btnSK"), QStringLiteral("收款管理"), QStringLiteral("mmSK"), QStringLiteral("收")},
                                  {QStringLiteral("btnReport"), QStringLiteral("查询统计"), QString(), QStringLiteral("统")},
                                  {QStringLiteral("btnEmp"), QStringLiteral("职员资料"), QStringLiteral("mmEmp"), QStringLiteral("员")},
                                  {QStringLiteral("btnCustom"), QStringLiteral("客户资料"), QStringLiteral("mmCustom"), QStringLiteral("客")},
                                  {QStringLiteral("btnSp"), QStringLiteral("商品管理"), QStringLiteral("mmSpInfo"), QStringLiteral("商")}},
                                 QColor(0x2E, 0x7D, 0xC9)));
    UIPage->addWidget(buttonPage({{QStringLiteral("btnSet"), QStringLiteral("系统设置"), QStringLiteral("mmSysSet"), QStringLiteral("设")},
                                  {QStringLiteral("btnOper"), QStringLiteral("操作员"), QStringLiteral("mmOperMan"), QStringLiteral("操")},
                                  {QStringLiteral("btnPwd"), QStringLiteral("修改密码"), QStringLiteral("mmModPas"), QStringLiteral("密")},
                                  {QStringLiteral("btnClean"), QStringLiteral("清除数据"), QStringLiteral("mmClean"), QStringLiteral("清")},
                                  {QStringLiteral("btnRe"), QStringLiteral("恢复数据"), QStringLiteral("mmRest"), QStringLiteral("恢")},
                                  {QStringLiteral("btnBackup"), QStringLiteral("备份数据"), QStringLiteral("mmBackup"), QStringLiteral("备")}},
                                 QColor(0x3A, 0x9A, 0x5B)));
    UIPage->addWidget(buttonPage({{QStringLiteral("btnAbout"), QStringLiteral("关于"), QStringLiteral("mmAbout"), QStringLiteral("关")},
                                  {QStringLiteral("btnHelp"), QStringLiteral("操作手册"), QStringLiteral("mmHelp"), QStringLiteral("册")},
                                  {QStringLiteral("btnService"), QStringLiteral("联系我们"), QStringLiteral("N11"), QStringLiteral("联")}},
                                 QColor(0xE0, 0x8A, 0x1E)));
    // Switching tabs shows the matching page and lays out again, because the pages differ in where
    // the tree is visible.
    connect(navPage, &QTabBar::currentChanged, this, [this](int index) {
        UIPage->setCurrentIndex(index);
        Panel3Resize();
    });

    // This must follow the button pages: buildReportMenu disables btnReport through m_buttons,
    // which is filled by buttonPage.
    buildReportMenu();
    buildTree();

    lbLastBackup = new QLabel(Panel3);
    lbLastBackup->setObjectName(QStringLiteral("lbLastBackup"));
    QFont bf = lbLastBackup->font();
    bf.setPointSize(11);
    lbLastBackup->setFont(bf);
    // The label is created last, so layout that runs before this point finds lbLastBackup null and
    // skips it.
    ShowLastBackup();
}

void TfrmUI::ShowLastBackup(const QDateTime &now)
{
    // The server kinds are backed up on the server.
    if (G().DBType != DbLocal) {
        lbLastBackup->hide();
        return;
    }
    // The text and the stale flag come from the automatic-backup state for the current set at the
    // given time. The now parameter lets a caller fix the time used.
    const AutoBackup::HomeLine line = AutoBackup::LastBackupLine(AutoBackup::Current(), G().CurDBName, now);
    lbLastBackup->setText(line.text);
    QPalette pal = lbLastBackup->palette();
    pal.setColor(QPalette::WindowText, line.stale ? StaleColour : QColor(0x2E, 0x5E, 0x8C));
    lbLastBackup->setPalette(pal);
    // The label is sized to its new text, because Panel3Resize only moves it.
    lbLastBackup->adjustSize();
}

void TfrmUI::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    // The text is refreshed each time the page is shown, so an age that has grown past the stale
    // limit turns red without a backup having run.
    ShowLastBackup();
}

QWidget *TfrmUI::buttonPage(const QList<QStringList> &buttons, const QColor &colour)
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(24);
    // Because of the top-left alignment, buttons keep their fixed size instead of spreading over
    // the fixed page.
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft); // a page of one row stands as high as the others
    for (int i = 0; i < buttons.size(); ++i) {
        const QStringList &b = buttons[i];
        // Each row of buttons is read as [object name, caption, entry, glyph]. All four elements
        // are required.
        auto *btn = new QToolButton(page);
        btn->setObjectName(b[0]);
        btn->setText(b[1]);
        btn->setIcon(Tile(b[3], colour));
        btn->setIconSize(QSize(64, 64));
        btn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        btn->setAutoRaise(true);
        btn->setFixedSize(120, 112);
        QFont f = btn->font();
        f.setPointSize(12);
        btn->setFont(f);
        // The page itself filters each button's enter and leave events for the red hover text.
        btn->installEventFilter(this);
        const QString entry = b[2];
        btn->setProperty(EntryProp, entry);
        // Only the report button has no entry. It opens mmReport at the cursor, which exists by
        // click time even though it is built after this page.
        if (entry.isEmpty()) {
            connect(btn, &QToolButton::clicked, this, [this] { mmReport->popup(QCursor::pos()); });
        } else {
            // Availability is read once here. A denied entry stays enabled so that a click can
            // explain the refusal.
            btn->setEnabled(m_main->entryState(entry) != TfrmMain::Unavailable);
            connect(btn, &QToolButton::clicked, this, [this, entry] { ActThrough(entry); });
        }
        // Three buttons per row: e.g. i = 4 goes to row 1, column 1, and i = 5 to row 1, column 2.
        grid->addWidget(btn, i / 3, i % 3);
        m_buttons.insert(b[0], btn);
    }
    // Every page is 3 × 120 + 2 × 24 = 408 wide and 2 × 112 + 24 = 248 high, so the three-button
    // help page keeps the same footprint as the six-button pages.
    page->setFixedSize(3 * 120 + 2 * 24, 2 * 112 + 24);
    return page;
}

void TfrmUI::buildReportMenu()
{
    mmReport = new QMenu(this);
    mmReport->setObjectName(QStringLiteral("mmReport"));
    bool any = false;
    // The helper adds one action and returns whether its entry is available. It also records in
    // any whether at least one action of the whole menu, submenus included, can be used.
    auto add = [this, &any](QMenu *menu, const QString &caption, const QString &entry) {
        QAction *a = menu->addAction(caption);
        const bool available = m_main->entryState(entry) != TfrmMain::Unavailable;
        a->setEnabled(available);
        any = any || available;
        connect(a, &QAction::triggered, this, [this, entry] { ActThrough(entry); });
        return available;
    };
    for (const ReportItem &r : MenuReports()) {
        if (!r.entry.isEmpty()) {
            add(mmReport, r.caption, r.entry);
            continue;
        }
        QMenu *sub = mmReport->addMenu(r.caption);
        const bool bill = add(sub, QStringLiteral("按整单统计"), r.bill);
        const bool goods = add(sub, QStringLiteral("按商品统计"), r.goods);
        // A period submenu is disabled only when both its bill and goods actions are unavailable.
        sub->setEnabled(bill || goods);
    }
    // With no usable report, the home-page report button is disabled as well.
    m_buttons.value(QStringLiteral("btnReport"))->setEnabled(any);

    // SalePop has exactly two actions, bill first and goods second. tvSXCHClick enables them by
    // that position and sets the entries they trigger before each popup.
    SalePop = new QMenu(this);
    SalePop->setObjectName(QStringLiteral("SalePop"));
    connect(SalePop->addAction(QStringLiteral("按整单统计")), &QAction::triggered, this, [this] { ActThrough(m_saleBill); });
    connect(SalePop->addAction(QStringLiteral("按商品统计")), &QAction::triggered, this, [this] { ActThrough(m_saleGoods); });
}

void TfrmUI::buildTree()
{
    tvSXCH = new QTreeWidget(Panel3);
    tvSXCH->setObjectName(QStringLiteral("tvSXCH"));
    tvSXCH->setHeaderHidden(true);
    tvSXCH->setRootIsDecorated(false);
    tvSXCH->setStyleSheet(QStringLiteral("QTreeView::item { height: 30px; }"));
    QFont f = tvSXCH->font();
    f.setPointSize(11);
    tvSXCH->setFont(f);
    for (const ReportItem &r : TreeReports()) {
        auto *item = new QTreeWidgetItem(tvSXCH, {r.caption});
        // A period row counts as available when either of its two entries is. Other rows follow
        // their single entry.
        const bool available = r.entry.isEmpty()
                                   ? m_main->entryState(r.bill) != TfrmMain::Unavailable
                                         || m_main->entryState(r.goods) != TfrmMain::Unavailable
                                   : m_main->entryState(r.entry) != TfrmMain::Unavailable;
        if (!available)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    connect(tvSXCH, &QTreeWidget::itemClicked, this, &TfrmUI::tvSXCHClick);
}

void TfrmUI::tvSXCHClick(QTreeWidgetItem *item)
{
    const int index = tvSXCH->indexOfTopLevelItem(item);
    // A negative index means the item is not a top-level row of this tree.
    if (index < 0 || !(item->flags() & Qt::ItemIsEnabled))
        return;
    const ReportItem &r = TreeReports()[index];
    if (!r.entry.isEmpty()) {
        ActThrough(r.entry);
        return;
    }
    // The chosen period's entries are stored so that SalePop's two shared actions trigger the
    // right reports.
    m_saleBill = r.bill;
    m_saleGoods = r.goods;
    const QList<QAction *> actions = SalePop->actions();
    actions[0]->setEnabled(m_main->entryState(r.bill) != TfrmMain::Unavailable);
    actions[1]->setEnabled(m_main->entryState(r.goods) != TfrmMain::Unavailable);
    SalePop->popup(QCursor::pos());
}

void TfrmUI::ActThrough(const QString &entryName)
{
    // The state is asked again at each call, so a right changed after the page was built still
    // takes effect here.
    switch (m_main->entryState(entryName)) {
    case TfrmMain::Allowed:
        m_main->entry(entryName)->trigger();
        break;
    case TfrmMain::Denied:
        ShowErrorMsg(TfrmMain::NoRightText);
        break;
    case TfrmMain::Unavailable:
        break; // its controls are disabled
    }
}

void TfrmUI::Panel3Resize()
{
    // Everything is centred 100 pixels left of the middle to leave room for the tree. E.g. with
    // Panel3 1400 wide and a page 408 wide: x = 700 − 204 − 100 = 396.
    const int half = Panel3->width() / 2;
    navPage->adjustSize();
    navPage->move(half - navPage->width() / 2 - 100, 12);
    QWidget *page = UIPage->currentWidget();
    // The stack takes the size of its current page, which is fixed by buttonPage.
    UIPage->resize(page->size());
    // The page starts 9 pixels below the tab bar, but never above y = 50.
    UIPage->move(half - UIPage->width() / 2 - 100, std::max(50, navPage->geometry().bottom() + 9));
    // The tree sits 60 pixels right of the page's right edge, 240 wide and as high as nine of the
    // 30-pixel rows set in buildTree plus 8. E.g. page at x 396 with right edge 803 gives the tree
    // x = 863.
    tvSXCH->setGeometry(UIPage->geometry().right() + 60, UIPage->y(), 240, 9 * 30 + 8);
    // The tree shows only on the first tab and only when the whole page is at least 1200 wide;
    // otherwise it would crowd the buttons.
    tvSXCH->setVisible(width() >= 1200 && navPage->currentIndex() == 0);
    if (lbLastBackup)
        lbLastBackup->move(UIPage->x(), UIPage->geometry().bottom() + 30);
}

void TfrmUI::closeEvent(QCloseEvent *e)
{
    e->ignore(); // the home page stays open
}

bool TfrmUI::eventFilter(QObject *obj, QEvent *ev)
{
    // Panel3's resize events are caught here because the layout is hand-placed rather than
    // managed.
    if (obj == Panel3 && ev->type() == QEvent::Resize)
        Panel3Resize();
    if (auto *btn = qobject_cast<QToolButton *>(obj)) {
        // Red only in the enabled colour groups, so a disabled button stays grey; leaving
        // gives the inherited palette back.
        if (ev->type() == QEvent::Enter) {
            QPalette pal = btn->palette();
            pal.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
            pal.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
            btn->setPalette(pal);
        } else if (ev->type() == QEvent::Leave) {
            btn->setPalette(QPalette());
        }
    }
    // The event is always passed on, so hover colouring never blocks the button's own handling.
    return TfrmBase::eventFilter(obj, ev);
}
