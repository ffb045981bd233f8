/*
 * Shows the program's manual from local HTML files in one shared, non-modal QTextBrowser window. A
 * fixed table maps form class names to manual pages. SubjectOf walks a form's class chain through
 * Qt's meta-objects to find its page, and ShowPage opens that page, either reusing the window held
 * in g_help or creating one owned by the modal dialog in front or by the calling window. Open
 * turns a page name with an optional anchor into a file URL under ManualDir, and CurrentPage turns
 * the shown URL back into that form. The window deletes itself when closed, which clears g_help.
 */
#include "UnitHelp.h"
#include "core/ProgramHome.h"
#include "core/Prompter.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// QPointer becomes null when the window is deleted, either on close or explicitly in ShowPage, so
// Current and ShowPage never hold a dangling window.
QPointer<TfrmHelp> g_help;

// Each form's subject in the manual; a form not named here takes its base class's.
const QHash<QString, QString> &Subjects()
{
    // Built once, on first use. Keys must match the class names Qt's meta-object reports; values
    // are page names relative to the manual folder, with an optional anchor after '#'.
    static const QHash<QString, QString> subjects = {
        {QStringLiteral("TfrmUI"), QStringLiteral("start.html#home")},
        {QStringLiteral("TfrmSelectDB"), QStringLiteral("start.html#sets")},
        {QStringLiteral("TfrmAddDB"), QStringLiteral("start.html#sets")},
        {QStringLiteral("TfrmLogin"), QStringLiteral("start.html#login")},
        {QStringLiteral("TfrmGetPassWord"), QStringLiteral("start.html#login")},
        {QStringLiteral("TfrmEditUser"), QStringLiteral("operators.html")},
        {QStringLiteral("TfrmModWenTi"), QStringLiteral("start.html#password")},
        {QStringLiteral("TfrmModPWD"), QStringLiteral("start.html#password")},
        {QStringLiteral("TfrmLockSys"), QStringLiteral("start.html#lock")},
        {QStringLiteral("TfrmClose"), QStringLiteral("backup.html#exit")},
        {QStringLiteral("TfrmStartTip"), QStringLiteral("start.html")},
        {QStringLiteral("TfrmNetConfig"), QStringLiteral("server.html")},
        {QStringLiteral("TfrmYunConfig"), QStringLiteral("server.html#internet")},
        {QStringLiteral("TfrmZlSp"), QStringLiteral("baseinfo.html#goods")},
        {QStringLiteral("TfrmEditSp"), QStringLiteral("baseinfo.html#goods")},
        {QStringLiteral("TfrmSelectSp"), QStringLiteral("bill.html#pickers")},
        {QStringLiteral("TfrmZlCustom"), QStringLiteral("baseinfo.html#customers")},
        {QStringLiteral("TfrmEditCustom"), QStringLiteral("baseinfo.html#customers")},
        {QStringLiteral("TfrmSelectCustom"), QStringLiteral("bill.html#pickers")},
        {QStringLiteral("TfrmZlEmployee"), QStringLiteral("baseinfo.html#employees")},
        {QStringLiteral("TfrmEditEmployee"), QStringLiteral("baseinfo.html#employees")},
        {QStringLiteral("TfrmSelectEmp"), QStringLiteral("bill.html#pickers")},
        {QStringLiteral("TfrmGroup"), QStringLiteral("baseinfo.html#types")},
        {QStringLiteral("TfrmEditType"), QStringLiteral("baseinfo.html#types")},
        {QStringLiteral("TfrmClassSelect"), QStringLiteral("baseinfo.html#classes")},
        {QStringLiteral("TfrmBaseBillForm"), QStringLiteral("bill.html")},
        {QStringLiteral("TfrmQueryPrice"), QStringLiteral("bill.html#prices")},
        {QStringLiteral("TfrmstrGridColSet"), QStringLiteral("bill.html#columns")},
        {QStringLiteral("TfrmSXCH"), QStringLiteral("billlist.html")},
        {QStringLiteral("TfrmSXSK"), QStringLiteral("receipts.html#list")},
        {QStringLiteral("TfrmSXSKBill"), QStringLiteral("receipts.html#bill")},
        {QStringLiteral("TfrmSXSKByCus"), QStringLiteral("receipts.html#bycustomer")},
        {QStringLiteral("TfrmSelectBill"), QStringLiteral("receipts.html#bill")},
        {QStringLiteral("TfrmViewSKDetail"), QStringLiteral("receipts.html#detail")},
        {QStringLiteral("TfrmBaseQueryManager"), QStringLiteral("reports.html")},
        {QStringLiteral("TfrmSXCHDetail"), QStringLiteral("reports.html#detail")},
        {QStringLiteral("TfrmYsGetCount"), QStringLiteral("reports.html#ys")},
        {QStringLiteral("TfrmKhDzd"), QStringLiteral("reports.html#statement")},
        {QStringLiteral("TfrmKhDzdBatch"), QStringLiteral("reports.html#statement")},
        {QStringLiteral("TfrmYsAge"), QStringLiteral("reports.html#age")},
        {QStringLiteral("TfrmAgeSet"), QStringLiteral("reports.html#age")},
        {QStringLiteral("TfrmSpLR"), QStringLiteral("reports.html#profit")},
        {QStringLiteral("TfrmBillLRSum"), QStringLiteral("reports.html#profit")},
        {QStringLiteral("TfrmSaleBillReport"), QStringLiteral("reports.html#period")},
        {QStringLiteral("TfrmSaleReport"), QStringLiteral("reports.html#period")},
        {QStringLiteral("TfrmKhSum"), QStringLiteral("reports.html#summary")},
        {QStringLiteral("TfrmEmpSum"), QStringLiteral("reports.html#summary")},
        {QStringLiteral("TfrmBillReport"), QStringLiteral("printing.html")},
        {QStringLiteral("TfrmReportDesigner"), QStringLiteral("printing.html#designer")},
        {QStringLiteral("TfrmReportExpr"), QStringLiteral("printing.html#designer")},
        {QStringLiteral("TfrmReportPageSetup"), QStringLiteral("printing.html#designer")},
        {QStringLiteral("TfrmImPortReport"), QStringLiteral("printing.html#templates")},
        {QStringLiteral("TfrmPrintBarCode"), QStringLiteral("labels.html")},
        {QStringLiteral("TfrmBaseExcelImport"), QStringLiteral("import.html")},
        {QStringLiteral("TfrmSysSet"), QStringLiteral("settings.html")},
        {QStringLiteral("TfrmInitSys"), QStringLiteral("settings.html#init")},
        {QStringLiteral("TfrmSQL"), QStringLiteral("settings.html#sql")},
        {QStringLiteral("TfrmUserManager"), QStringLiteral("operators.html")},
        {QStringLiteral("TfrmSetCol"), QStringLiteral("index.html#lists")},
    };
    return subjects;
}
}

TfrmHelp::TfrmHelp(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("操作手册"));
    // Closing destroys the window, so the next ShowPage builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1040, 700);

    btnBack = new QPushButton(QStringLiteral("后退(&B)"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnForward = new QPushButton(QStringLiteral("前进(&F)"), this);
    btnForward->setObjectName(QStringLiteral("btnForward"));
    btnHome = new QPushButton(QStringLiteral("目录(&H)"), this);
    btnHome->setObjectName(QStringLiteral("btnHome"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnBack, btnForward, btnHome, btnClose})
        b->setAutoDefault(false);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(true);
    // Links inside the manual open in this browser, and its history feeds the back and forward
    // buttons; links are not handed to the desktop's browser.
    Browser->setOpenExternalLinks(false);
    // Enter on a link follows it instead of moving to the next control.
    SetEnterAction(Browser);
    connect(btnBack, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(btnForward, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(btnHome, &QPushButton::clicked, this, [this] { Open(QStringLiteral("index.html")); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The back and forward buttons follow the browser's history; both start disabled because a new
    // browser has no history.
    connect(Browser, &QTextBrowser::backwardAvailable, btnBack, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, btnForward, &QWidget::setEnabled);
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);

    auto *bar = new QHBoxLayout;
    bar->addWidget(btnBack);
    bar->addWidget(btnForward);
    bar->addWidget(btnHome);
    bar->addStretch();
    bar->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(Browser, 1);
    // Tab from the page moves to the back button.
    setTabOrder(Browser, btnBack);
}

QStringList TfrmHelp::AllSubjects()
{
    // The list repeats pages that several forms share, for example "start.html#sets".
    return Subjects().values();
}

TfrmHelp *TfrmHelp::Current()
{
    return g_help;
}

QString TfrmHelp::SubjectOf(const QWidget *form)
{
    // For example, TfrmSXCHDetail finds its own entry, and a class derived from
    // TfrmBaseQueryManager without an entry finds "reports.html" through superClass. A null form,
    // or a chain with no match, gives the contents page.
    for (const QMetaObject *m = form ? form->metaObject() : nullptr; m; m = m->superClass())
        if (const auto it = Subjects().constFind(QLatin1String(m->className())); it != Subjects().cend())
            return it.value();
    return QStringLiteral("index.html");
}

TfrmHelp *TfrmHelp::ShowPage(const QString &page, QWidget *from)
{
    // An empty ManualDir means the manual folder was not found; in that case no window is made.
    if (ManualDir().isEmpty()) {
        ShowWarnMsg(QStringLiteral("找不到操作手册的文件，请重新安装本软件。"));
        return nullptr;
    }
    // F1 inside the help window itself only changes the page, keeping the window and its history.
    if (g_help && from && from->window() == g_help) {
        g_help->Open(page);
        return g_help;
    }
    // The window belongs to the modal dialog in front, if any, so that it can be used beside it.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = from ? from->window() : QApplication::activeWindow();
    // A window owned by some other window is destroyed and built again under the current owner.
    if (g_help && g_help->parentWidget() != owner)
        delete g_help.data();
    if (!g_help)
        g_help = new TfrmHelp(owner);
    g_help->Open(page);
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
    // Focus goes to the page so keys scroll it and Enter follows links.
    g_help->Browser->setFocus();
    return g_help;
}

void TfrmHelp::Open(const QString &page)
{
    m_dir = ManualDir();
    // For example, "bill.html#scan" gives the file "bill.html" and the anchor "scan"; without '#',
    // section returns the whole name and no fragment is set.
    const QString file = page.section(QLatin1Char('#'), 0, 0);
    // The file name is appended to m_dir as it stands, with no separator added.
    QUrl url = QUrl::fromLocalFile(m_dir + file);
    if (page.contains(QLatin1Char('#')))
        url.setFragment(page.section(QLatin1Char('#'), 1));
    Browser->setSource(url);
}

QString TfrmHelp::CurrentPage() const
{
    const QUrl url = Browser->source();
    QString page = url.toLocalFile();
    // The folder prefix is stripped so the result is in the same form Open takes, for example
    // "bill.html#scan".
    if (!m_dir.isEmpty() && page.startsWith(m_dir))
        page = page.mid(m_dir.size());
    return url.hasFragment() ? page + QLatin1Char('#') + url.fragment() : page;
}
