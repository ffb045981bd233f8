/*
 * Builds and runs the main window. A static table builds the menu bar, and every leaf entry is
 * either wired to a handler of this class or to a WorkPages entry, or is disabled and marked
 * unavailable. Work pages open as tabs: each tab stores its page pointer, the page sits in a
 * stacked widget, and the page's destroyed signal removes its tab again. A six-panel status bar
 * shows the account set, operator, version and edition. Closing passes through the save prompt and
 * TfrmClose unless m_ending or a stop signal is set; restart runs the same close path first.
 */
#include "UnitMain.h"
#include "core/StopSignals.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "AppStart.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "forms/UnitBase.h"
#include "forms/UnitHelp.h"
#include "UnitClose.h"
#include "forms/UnitProcess.h"
#include "UnitService.h"
#include "UnitStartTip.h"
#include "UnitUI.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

namespace {
// A null name marks a separator. A non-empty sub turns the item into a submenu whose children are
// registered as entries of their own.
struct MenuItem
{
    const char *name; // null: a separator
    QString caption;
    std::vector<MenuItem> sub = {};
};

const MenuItem Sep{nullptr, {}};

struct TopMenu
{
    const char *name;
    QString caption;
    std::vector<MenuItem> items;
};

// Built once on first use. Each name becomes an action's objectName and its key in m_entries. A
// name with neither its own handler in wireEntries nor a usable WorkPages entry ends up disabled.
const std::vector<TopMenu> &MenuDesign()
{
    static const std::vector<TopMenu> menus = {
        {"mnuSystem", QStringLiteral("系统管理"),
         {{"mmSysSet", QStringLiteral("系统参数设置")},
          {"mmOperMan", QStringLiteral("操作员管理")},
          {"mmModWenTi", QStringLiteral("修改密码提示问题")},
          {"mmModPas", QStringLiteral("修改我的登陆密码")},
          Sep,
          {"mmBackup", QStringLiteral("备份当前账套")},
          {"mmRest", QStringLiteral("恢复旧的账套")},
          Sep,
          {"mmSQL", QStringLiteral("SQL脚本维护工具")},
          {"mmClean", QStringLiteral("系统初始化")},
          {"mmClose", QStringLiteral("关闭所有页面")},
          Sep,
          {"N9", QStringLiteral("重启软件")},
          {"mmLock", QStringLiteral("锁定系统")},
          {"mmOut", QStringLiteral("退出系统")}}},
        {"mnuBusiness", QStringLiteral("业务管理"),
         {{"mmSXCH", QStringLiteral("送货单据管理")},
          {"mmSK", QStringLiteral("送货收款单管理")},
          Sep,
          {"mmSpInfo", QStringLiteral("商品资料管理")},
          {"mmCustom", QStringLiteral("客户资料管理")},
          {"mmEmp", QStringLiteral("员工资料管理")},
          Sep,
          {"mmColor", QStringLiteral("商品颜色管理")},
          {"mmPinPai", QStringLiteral("商品品牌管理")},
          {"mmSpKG", QStringLiteral("规格型号管理")},
          {"mmDW", QStringLiteral("计量单位管理")},
          {"mmMoneyType", QStringLiteral("结算方式管理")},
          {"mmShType", QStringLiteral("送货方式管理")},
          {"mmCarNO", QStringLiteral("送货车号管理")}}},
        {"mnuReport", QStringLiteral("对账分析"),
         {{"mmSXCHDetail", QStringLiteral("送货明细对账单")},
          {"mmYs", QStringLiteral("客户应收款统计")},
          {"mmKhDzd", QStringLiteral("客户对账单")},
          {"mmYsAge", QStringLiteral("应收账款账龄分析")},
          Sep,
          {"mmSpLR", QStringLiteral("送货商品利润明细")},
          {"mmBillLR", QStringLiteral("整张送货单利润统计")},
          Sep,
          {"mmDaySaleReport", QStringLiteral("每日商品送货统计"),
           {{"N3", QStringLiteral("按整单统计")}, {"N5", QStringLiteral("按商品统计")}}},
          {"mmMonthSaleReport", QStringLiteral("每月商品送货统计"),
           {{"N6", QStringLiteral("按整单统计")}, {"N7", QStringLiteral("按商品统计")}}},
          {"mmYearSaleReport", QStringLiteral("年终商品送货统计"),
           {{"N10", QStringLiteral("按整单统计")}, {"N12", QStringLiteral("按商品统计")}}},
          Sep,
          {"mmkhsum", QStringLiteral("按客户统计送货")},
          {"mmEmpSum", QStringLiteral("按经手人统计送货")}}},
        {"mnuHelp", QStringLiteral("系统帮助"),
         {{"mmHelp", QStringLiteral("操作手册")},
          Sep,
          // There is no vendor web site or messenger account to reach: 联系我们 is the contact
          // window, as the status bar's panel.
          {"N11", QStringLiteral("联系我们")},
          Sep,
          {"mmAbout", QStringLiteral("关于...")}}},
    };
    return menus;
}

// AvailableProp records whether anything stands behind an entry. ParentEntryProp gives a submenu
// child the name of its submenu, which entryState reads.
const char *const AvailableProp = "lanheAvailable";
const char *const ParentEntryProp = "lanheParentEntry";
}

// The six panels of the status bar, drawn at fixed widths like the panels of a classic status
// bar: what does not fit is cut off, the window keeps its freedom to shrink.
class StatusPanels : public QWidget
{
public:
    // Panel i starts at the sum of the earlier widths. For example, left(2) = 200 + 220 = 420, so
    // panel 2 covers x 420..639. Past x = 1190 panelAt returns -1.
    static constexpr int Widths[6] = {200, 220, 220, 220, 230, 100};
    explicit StatusPanels(QWidget *parent) : QWidget(parent)
    {
        setMouseTracking(true);
        setMinimumHeight(22);
    }
    std::function<void(int panel)> onClick;

    // Out-of-range indexes read as an empty string. setText has no such check, and its callers
    // pass 0..5.
    QString text(int i) const { return i >= 0 && i < 6 ? m_text[i] : QString(); }
    void setText(int i, const QString &t)
    {
        m_text[i] = t;
        update();
    }
    int left(int i) const
    {
        int x = 0;
        for (int k = 0; k < i; ++k)
            x += Widths[k];
        return x;
    }
    int panelAt(int x) const
    {
        for (int i = 0; i < 6; ++i)
            if (x >= left(i) && x < left(i) + Widths[i])
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int i = 0; i < 6; ++i) {
            // Each frame is 2 pixels narrower than its slot, which leaves a gap between panels.
            // Text is clipped to the frame.
            const QRect r(left(i), 0, Widths[i] - 2, height() - 1);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(r);
            QFont f = font();
            if (i == 2) {
                // sbMainDrawPanel: red, 12 points, from the panel's left edge.
                f.setPointSize(12);
                p.setPen(Qt::red);
            } else {
                p.setPen(palette().color(QPalette::WindowText));
            }
            p.setFont(f);
            p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text[i]);
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const int panel = panelAt(e->position().toPoint().x());
        setCursor(panel == 2 || panel == 3 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void leaveEvent(QEvent *) override { setCursor(Qt::ArrowCursor); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Clicks to the right of the last panel pass -1 to onClick.
        if (e->button() == Qt::LeftButton && onClick)
            onClick(panelAt(e->position().toPoint().x()));
    }

private:
    QString m_text[6];
};


TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("岚禾销售送货单软件"));
    // wireEntries looks entries up through WorkPages::Find, so the registrations run here, before
    // buildMenu and wireEntries.
    WorkPages::RegisterAddForms();
    WorkPages::RegisterReceiptForms();
    WorkPages::RegisterReportForms();
    WorkPages::RegisterQueryForms();
    // Both are replaceable members. N9Click and EndWithoutExitDialog only reach QProcess and
    // application exit through them.
    startProcess = [](const QString &program, const QStringList &args) { return QProcess::startDetached(program, args); };
    endApplication = [] { QCoreApplication::exit(0); };

    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    MainPage = new QTabBar(central);
    MainPage->setObjectName(QStringLiteral("MainPage"));
    MainPage->setFixedHeight(22);
    MainPage->setExpanding(false);
    MainPage->setDrawBase(true);
    MainPage->installEventFilter(this);
    pageStack = new QStackedWidget(central);
    pageStack->setObjectName(QStringLiteral("MainClient"));
    // However much a page holds, it never makes the window larger than it is: the window keeps
    // to the screen, the page to the window (its panels scroll).
    pageStack->setMinimumSize(1, 1);
    lay->addWidget(MainPage);
    lay->addWidget(pageStack, 1);
    setCentralWidget(central);
    connect(MainPage, &QTabBar::currentChanged, this, &TfrmMain::MainPageChange);

    buildMenu();
    wireEntries();
    buildStatusBar();
}

TfrmMain::~TfrmMain()
{
    // Free the pages while the tab strip still exists, without the bookkeeping of a closing page.
    for (int i = MainPage->count() - 1; i >= 0; --i)
        if (TfrmBase *p = pageAt(i)) {
            // Cuts the destroyed→CloseMPISheet link first, so the deletion does not remove tabs or
            // switch pages while the window is being torn down.
            disconnect(p, nullptr, this, nullptr);
            delete p;
        }
}

void TfrmMain::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    for (const TopMenu &top : MenuDesign()) {
        QMenu *menu = bar->addMenu(top.caption);
        menu->menuAction()->setObjectName(QLatin1String(top.name));
        for (const MenuItem &item : top.items) {
            if (!item.name) {
                menu->addSeparator();
                continue;
            }
            QAction *a = nullptr;
            if (item.sub.empty()) {
                a = menu->addAction(item.caption);
            } else {
                QMenu *sub = menu->addMenu(item.caption);
                a = sub->menuAction();
                for (const MenuItem &child : item.sub) {
                    QAction *c = sub->addAction(child.caption);
                    c->setObjectName(QLatin1String(child.name));
                    // Lets entryState deny a child entry when its submenu is disabled.
                    c->setProperty(ParentEntryProp, QLatin1String(item.name));
                    // Submenu actions and their children share one name space. A repeated name
                    // replaces the earlier action in the hash.
                    m_entries.insert(QLatin1String(child.name), c);
                }
            }
            a->setObjectName(QLatin1String(item.name));
            m_entries.insert(QLatin1String(item.name), a);
        }
    }
}

void TfrmMain::wireEntries()
{
    // Own handlers are checked before WorkPages, so these three names never open a work page.
    QHash<QString, void (TfrmMain::*)()> own = {
        {QStringLiteral("mmClose"), &TfrmMain::mmCloseClick},
        {QStringLiteral("N9"), &TfrmMain::N9Click},
        {QStringLiteral("mmOut"), &TfrmMain::mmOutClick},
    };
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QAction *a = it.value();
        // Submenu actions are skipped here because their availability depends on their children.
        // The second loop needs every child's property set first.
        if (a->menu())
            continue;
        const QString name = it.key();
        bool available = true;
        if (own.contains(name))
            connect(a, &QAction::triggered, this, own.value(name));
        else if (const WorkPages::Entry *e = WorkPages::Find(name); e && (!e->available || e->available()))
            connect(a, &QAction::triggered, this, [this, name] { openEntry(name); });
        else
            available = false;
        a->setProperty(AvailableProp, available);
        a->setEnabled(available);
    }
    // A submenu is there when one of its entries is.
    for (QAction *a : std::as_const(m_entries)) {
        if (!a->menu())
            continue;
        bool available = false;
        for (QAction *c : a->menu()->actions())
            available = available || c->property(AvailableProp).toBool();
        a->setProperty(AvailableProp, available);
        a->setEnabled(available);
    }
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *sb = statusBar();
    sb->setObjectName(QStringLiteral("sbMain"));
    sb->setSizeGripEnabled(false);
    m_panels = new StatusPanels(sb);
    m_panels->setObjectName(QStringLiteral("sbMainPanels"));
    // Only panel 2 reacts, by opening the service dialog.
    m_panels->onClick = [this](int panel) {
        if (panel == 2)
            sbMainClick();
    };
    sb->addWidget(m_panels, 1);
    Image1 = new QLabel(m_panels);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    // The icon sits 2 pixels into panel 2, at x = 422. The panel-2 text set in FormCreate begins
    // with spaces, so the text clears it.
    Image1->move(m_panels->left(2) + 2, 3);
}

void TfrmMain::ShowTitle()
{
    const QString company = dm ? dm->vars.CompanyName.trimmed() : QString();
    // For example, company "ABC" gives the base title, the version and " - 【ABC】". A blank or
    // missing company leaves off the bracket part.
    setWindowTitle(QStringLiteral("岚禾销售送货单软件 ") + GetFileVersion2()
                   + (company.isEmpty() ? QString() : QStringLiteral(" - 【") + company + QStringLiteral("】")));
}

void TfrmMain::FormCreate()
{
    ShowTitle();
    if (dm)
        connect(dm, &Tdm::companyChanged, this, &TfrmMain::ShowTitle, Qt::UniqueConnection);
    m_panels->setText(0, QStringLiteral("当前帐套：") + G().CurDBName);
    m_panels->setText(1, QStringLiteral("操作员：[") + G().CurUserCode + QStringLiteral("]") + G().CurUserName);
    m_panels->setText(2, QStringLiteral("    点击这里联系咨询"));
    m_panels->setText(4, QStringLiteral("程序版本号：") + GetFileVersion4());
    m_panels->setText(5, G().DBType == DbLocal ? QStringLiteral("单机版") : QStringLiteral("网络版"));
    if (dm)
        dm->MenuPop(menuBar());
    // Rights never switch on an entry that has nothing behind it.
    for (QAction *a : std::as_const(m_entries))
        if (!a->property(AvailableProp).toBool())
            a->setEnabled(false);
}

void TfrmMain::ShowHomePage()
{
    ShowMPIForm(frmUI, [this] { return new TfrmUI(this); });
}

// AForm is a QPointer slot, either frmUI or an m_pages element. Because it goes null when its page
// is destroyed, the next call builds a fresh page. The unique_ptr deletes a half-built page if a
// step throws before release. The tab data stores the page as a QObject pointer, which pageAt and
// CloseMPISheet read back. WA_DeleteOnClose makes closing the page delete it, and the destroyed
// signal then removes its tab.
TfrmBase *TfrmMain::ShowMPIForm(QPointer<TfrmBase> &AForm, const WorkPages::PageFactory &AFormClass)
{
    WaitScope wait;
    try {
        if (!AForm) {
            std::unique_ptr<TfrmBase> form(AFormClass());
            form->embedAsPage();
            form->setAttribute(Qt::WA_DeleteOnClose);
            pageStack->addWidget(form.get());
            const int tab = MainPage->addTab(form->windowTitle().trimmed());
            MainPage->setTabData(tab, QVariant::fromValue(static_cast<QObject *>(form.get())));
            connect(form.get(), &QObject::destroyed, this, &TfrmMain::CloseMPISheet);
            AForm = form.release();
        }
        for (int i = 0; i < MainPage->count(); ++i)
            if (pageAt(i) == AForm)
                MainPage->setCurrentIndex(i);
        pageStack->setCurrentWidget(AForm);
        AForm->show();
        AForm->setFocus();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("建立窗体：") + ErrorText(e));
    }
    // The tab strip is hidden when there are no tabs or when the current tab is the home page. If
    // page creation threw, AForm may be null on return.
    MainPage->setVisible(MainPage->count() > 0 && MainPage->tabText(MainPage->currentIndex()) != HomeCaption);
    return AForm;
}

// Compares raw QObject pointers rather than using pageAt. By the time destroyed is emitted the
// TfrmBase part is gone, so qobject_cast would no longer find the page.
void TfrmMain::CloseMPISheet(QObject *page)
{
    for (int i = MainPage->count() - 1; i >= 0; --i) {
        if (MainPage->tabData(i).value<QObject *>() != page)
            continue;
        MainPage->removeTab(i);
        // Selects the tab before the removed one and also calls MainPageChange directly, so the
        // stacked widget follows even when that index was already current. Removing tab 0 leaves
        // the choice to QTabBar's own currentChanged.
        if (i > 0) {
            MainPage->setCurrentIndex(i - 1);
            MainPageChange(i - 1);
        }
        break;
    }
    // When one tab is left, the strip shows only if that tab is not the home page.
    if (MainPage->count() == 1)
        MainPage->setVisible(MainPage->tabText(0) != HomeCaption);
}

TfrmBase *TfrmMain::pageAt(int index) const
{
    // Null for index -1, for a tab without data, or for data that is not a TfrmBase.
    return qobject_cast<TfrmBase *>(MainPage->tabData(index).value<QObject *>());
}

void TfrmMain::MainPageChange(int index)
{
    if (TfrmBase *page = pageAt(index)) {
        pageStack->setCurrentWidget(page);
        page->setFocus();
    }
}

void TfrmMain::mmCloseClick()
{
    // Goes from the last tab down, so tabs removed as pages close do not shift the indexes still
    // to visit. A page may still refuse to close.
    for (int i = MainPage->count() - 1; i >= 0; --i)
        if (TfrmBase *p = pageAt(i))
            p->close();
}

void TfrmMain::mmOutClick()
{
    close();
}

void TfrmMain::EndWithoutExitDialog()
{
    // m_ending makes closeEvent accept at once, with no save prompt or exit dialog.
    m_ending = true;
    close();
    endApplication();
}

void TfrmMain::N9Click()
{
    mmOutClick();
    // The new process starts whatever the exit dialog answered; this one ends either way.
    m_ending = true;
    if (dm)
        dm->fdCon->close();
    ReleaseSingleInstance();
    // The database connection is closed and ReleaseSingleInstance runs before the new process is
    // started. mid(1) drops the program path from the passed arguments.
    if (!startProcess(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)))
        ShowErrorMsg(QStringLiteral("重启软件失败，请手工启动本软件。"));
    endApplication();
}

void TfrmMain::sbMainClick()
{
    TfrmService service(this);
    service.exec();
}

// Runs once, from the first showEvent. HelpTip is reset before the tip is shown, so it appears
// only once per setting of 1. The mmHelp action is passed to the tip.
void TfrmMain::FormPaint()
{
    if (!dm || dm->vars.HelpTip != 1)
        return;
    dm->vars.HelpTip = 0;
    TfrmStartTip tip(entry(QStringLiteral("mmHelp")), this);
    tip.exec();
}

QAction *TfrmMain::entry(const QString &name) const
{
    // A linear, case-insensitive search, so "MMHELP" finds mmHelp. Returns null when no key
    // matches.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return nullptr;
}

// Unavailable means nothing stands behind the entry. Denied means it exists but is disabled, for
// example by rights, or its submenu is not Allowed. For example, N3 under a disabled
// mmDaySaleReport is Denied. The parent check recurses through ParentEntryProp.
TfrmMain::EntryState TfrmMain::entryState(const QString &name) const
{
    QAction *a = entry(name);
    if (!a || !a->property(AvailableProp).toBool())
        return Unavailable;
    if (!a->isEnabled())
        return Denied;
    const QString parent = a->property(ParentEntryProp).toString();
    if (!parent.isEmpty() && entryState(parent) != Allowed)
        return Denied;
    return Allowed;
}

QString TfrmMain::panelText(int panel) const
{
    return m_panels->text(panel);
}

void TfrmMain::openEntry(const QString &name)
{
    const WorkPages::Entry *e = WorkPages::Find(name);
    if (!e)
        return;
    if (e->page) {
        // operator[] creates a null slot the first time a name is opened, so ShowMPIForm builds
        // the page. Later calls reuse the open page.
        ShowMPIForm(m_pages[name], e->page);
        return;
    }
    try {
        // Command entries get this window and open no tab. Their exceptions are shown, not passed
        // on.
        e->command(this);
    } catch (const std::exception &ex) {
        ShowErrorMsg(QStringLiteral("打开窗体失败。") + ErrorText(ex));
    }
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // EndWithoutExitDialog, N9Click and a stop request set this flag or condition, so the window
    // closes without any prompt.
    if (m_ending || StopSignals::requested()) {
        e->accept();
        return;
    }
    // Unsaved changes are saved (or let go) before the exit dialog's backup; 取消 stays.
    if (!TfrmBase::AskSaveOpenForms(this)) {
        e->ignore();
        return;
    }
    TfrmClose dlg(this);
    dlg.exec();
    // Any answer other than FisClose 1, such as X or Esc, keeps the window open.
    if (dlg.FisClose != 1) {
        e->ignore();
        return;
    }
    // Pages are closed before m_ending is set. Any later close request then passes straight
    // through.
    mmCloseClick();
    m_ending = true;
    e->accept();
}

void TfrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!m_painted) {
        m_painted = true;
        // The zero-delay timer runs FormPaint after the first show has finished, so the tip opens
        // over a visible window. m_painted stops later shows from repeating it.
        QTimer::singleShot(0, this, &TfrmMain::FormPaint);
    }
}

bool TfrmMain::eventFilter(QObject *obj, QEvent *ev)
{
    // A left double-click anywhere on the tab strip closes the current page and is consumed.
    if (obj == MainPage && ev->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(ev)->button() == Qt::LeftButton) {
        if (TfrmBase *p = pageAt(MainPage->currentIndex()))
            p->close();
        return true;
    }
    return QMainWindow::eventFilter(obj, ev);
}

void TfrmMain::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        // The help subject comes from the current page, and pageAt is null when no tab is open.
        TfrmHelp::ShowPage(TfrmHelp::SubjectOf(pageAt(MainPage->currentIndex())), this);
        return;
    }
    QMainWindow::keyPressEvent(e);
}
