/*
 * A dialog that lists the account sets in the register database and lets the user pick one to log
 * in to. FormCreate must follow construction: it connects m_register according to G().DBType
 * (local file, LAN server or internet server), upgrades the register schema, then LoadMultiDB
 * fills fdQuery, which DBGrid shows through m_model. The local kind also offers create, delete,
 * password change and switching to a server; the server kinds hide those buttons. btnInClick
 * stores the chosen set in G() and sets CanLogin. takeRegister then hands the open connection to
 * the caller. FormClose closes the query and, unless a login was chosen, the connection.
 */
#include "UnitSelectDB.h"
#include "db/AccountSets.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/FolderClient.h"
#include "db/PasswordHash.h"
#include "db/SchemaUpgrade.h"
#include "UnitAddDB.h"
#include "UnitNetConfig.h"
#include "UnitYunConfig.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/DatasetModel.h"
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmSelectDB::TfrmSelectDB(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSelectDB"));
    setWindowTitle(QStringLiteral("账套文件管理"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    resize(579, 300);

    // The connection is a child of the dialog, so it is destroyed with the dialog unless
    // takeRegister detaches it first.
    m_register = new DbConnection(QStringLiteral("register"), this);
    fdQuery = new Dataset(m_register, QStringLiteral("fdQuery"), this);
    // The grid reads fdQuery through this model; selectedName moves fdQuery's record to the grid's
    // current row.
    m_model = new DatasetModel(fdQuery, this);

    DBGrid = new QTableView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setModel(m_model);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->verticalHeader()->setDefaultSectionSize(22);
    DBGrid->verticalHeader()->hide();
    DBGrid->setAlternatingRowColors(true);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    // A double-click on a row does the same as the login button.
    connect(DBGrid, &QTableView::doubleClicked, this, &TfrmSelectDB::btnInClick);

    btnIn = new QPushButton(QStringLiteral("登陆账套"), this);
    btnIn->setObjectName(QStringLiteral("btnIn"));
    // btnIn is the default button, so Enter logs in; the other buttons have autoDefault turned off
    // so they cannot take Enter.
    btnIn->setDefault(true);
    btnNew = new QPushButton(QStringLiteral("建立账套"), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnDel = new QPushButton(QStringLiteral("删除账套"), this);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnMod = new QPushButton(QStringLiteral("账套密码"), this);
    btnMod->setObjectName(QStringLiteral("btnMod"));
    // The way from the local kind to a server: the settings of the server kind, then a new start.
    btnServer = new QPushButton(QStringLiteral("连接服务器…"), this);
    btnServer->setObjectName(QStringLiteral("btnServer"));
    auto *servers = new QMenu(btnServer);
    // The kind passed here selects both the settings dialog and the DBType value that
    // connectServer writes.
    servers->addAction(QStringLiteral("局域网服务器…"), this, [this] { connectServer(DbNetwork); });
    servers->addAction(QStringLiteral("互联网服务器…"), this, [this] { connectServer(DbInternet); });
    btnServer->setMenu(servers);
    for (auto *b : {btnNew, btnDel, btnMod, btnServer})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnNew);
    buttons->addWidget(btnDel);
    buttons->addWidget(btnMod);
    buttons->addWidget(btnServer);
    buttons->addStretch();
    buttons->addWidget(btnIn);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(DBGrid);
    lay->addLayout(buttons);
    connect(btnIn, &QPushButton::clicked, this, &TfrmSelectDB::btnInClick);
    connect(btnNew, &QPushButton::clicked, this, &TfrmSelectDB::btnNewClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmSelectDB::btnDelClick);
    connect(btnMod, &QPushButton::clicked, this, &TfrmSelectDB::btnModClick);
}

TfrmSelectDB::~TfrmSelectDB()
{
    FormClose();
}

bool TfrmSelectDB::FormCreate()
{
    // Reset first, so an early return leaves CanLogin false and FormClose closes the connection.
    CanLogin = false;
    const QString failed = G().DBType == DbLocal ? QStringLiteral("连接到账套管理文件失败。") : QStringLiteral("连接到远程服务器失败。");
    try {
        switch (G().DBType) {
        case DbLocal:
            ConnToLocalFireBird();
            break;
        case DbNetwork:
            // The server kinds keep only the login button.
            btnServer->hide();
            btnNew->hide();
            btnDel->hide();
            btnMod->hide();
            ConnToNetFirebird();
            break;
        case DbInternet:
            btnServer->hide();
            btnNew->hide();
            btnDel->hide();
            btnMod->hide();
            ConnToYunFirebird();
            break;
        // Any other DBType warns and returns false without connecting.
        default:
            ShowWarnMsg(QStringLiteral("没有该软件连接类型"));
            return false;
        }
        // Runs only after a successful connection; a failure here also ends in the warning below
        // and skips LoadMultiDB.
        SchemaUpgrade::Upgrade(*m_register, SchemaUpgrade::Register);
    } catch (const std::exception &e) {
        // Each exception becomes a warning and a false result, so the caller only learns whether
        // the register is usable.
        ShowWarnMsg(ErrorText(e));
        return false;
    }
    LoadMultiDB();
    return true;
}

void TfrmSelectDB::ConnToLocalFireBird()
{
    // The wait window stays up for this scope and closes whether or not the code throws.
    WaitScope wait;
    try {
        AccountSets::EnsureDataFolder(m_register);
    } catch (const SchemaUpgrade::TooNew &) {
        m_register->close();
        throw;
    } catch (const std::exception &e) {
        CanLogin = false;
        m_register->close();
        throw AppError(QStringLiteral("连接到账套管理文件失败。") + ErrorText(e));
    }
}

void TfrmSelectDB::ConnToNetFirebird()
{
    WaitScope wait;
    strUKEY = SysIni().readString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), QString());
    const auto access = AccountSets::NetworkAccess();
    // This call is outside the try, so its exception goes straight to FormCreate's handler.
    sServerDir = FolderClient::AskDataDir(FolderClient::NetworkEndpoint());
    try {
        // The register file is the server directory with "Mutildb.FDB" appended, e.g. "D:/Data/"
        // gives "D:/Data/Mutildb.FDB".
        m_register->setParams(AccountSets::ServerParams(access, sServerDir + QStringLiteral("Mutildb.FDB")));
        m_register->open();
    } catch (const std::exception &e) {
        CanLogin = false;
        m_register->close();
        throw AppError(QStringLiteral("连接到远程服务器失败。") + ErrorText(e));
    }
}

void TfrmSelectDB::ConnToYunFirebird()
{
    WaitScope wait;
    strUKEY = SysIni().readString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), QString());
    // LoadMultiDB later uses G().CloudKey to choose its query and to filter the rows.
    G().CloudKey = strUKEY;
    const auto access = AccountSets::InternetAccess(strUKEY);
    // An access error stops the connection before the data directory is requested.
    if (!access.error.isEmpty())
        throw AppError(QStringLiteral("连接到远程服务器失败。") + access.error);
    sServerDir = FolderClient::AskDataDir(FolderClient::InternetEndpoint(strUKEY));
    try {
        m_register->setParams(AccountSets::ServerParams(access, sServerDir + QStringLiteral("Mutildb.FDB")));
        m_register->open();
    } catch (const std::exception &e) {
        CanLogin = false;
        m_register->close();
        throw AppError(QStringLiteral("连接到远程服务器失败。") + ErrorText(e));
    }
}

void TfrmSelectDB::LoadMultiDB()
{
    WaitScope wait(QStringLiteral("正在载入账套，请稍后......"));
    try {
        // There are three queries: an internet user other than SYSDBA reads MYSETS, an internet
        // SYSDBA reads rows joined on its UKEY, and every other kind reads all rows. All three
        // return the same five columns in the same order.
        if (G().DBType == DbInternet && AccountSets::InternetAccess(G().CloudKey).user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) != 0) {
            // A subscriber's own database user reads only its own rows, through the server's view.
            fdQuery->setSql(QStringLiteral("SELECT ID, DBPWD, DBNAME, DBDATE, DBNOTE FROM MYSETS"));
        } else if (G().DBType == DbInternet) {
            fdQuery->setSql(QStringLiteral("SELECT a.ID, a.DBPWD, a.DBName, a.DBDate , a.DBNote FROM MutilDBTable a, ZlCustom b "
                                           "where a.UID=b.iID AND b.UKEY=:k"));
            fdQuery->setParam(QStringLiteral("k"), G().CloudKey);
        } else {
            fdQuery->setSql(QStringLiteral("SELECT ID, DBPWD, DBNAME , DBDATE , DBNOTE  FROM MUTILDBTABLE"));
        }
        fdQuery->open();
    } catch (const std::exception &e) {
        // On failure the grid is left unconfigured, but FormCreate still returns true.
        ShowErrorMsg(QStringLiteral("读取账套管理文件失败。") + ErrorText(e));
        return;
    }
    m_model->setCaption(QStringLiteral("DBNAME"), QStringLiteral("账套名称"));
    m_model->setCaption(QStringLiteral("DBDATE"), QStringLiteral("建立日期"));
    m_model->setCaption(QStringLiteral("DBNOTE"), QStringLiteral("账套说明"));
    // Columns are hidden by position, so ID and DBPWD must stay first and second in each SELECT.
    DBGrid->setColumnHidden(0, true);
    DBGrid->setColumnHidden(1, true);
    DBGrid->setColumnWidth(2, 100);
    DBGrid->setColumnWidth(3, 110);
    DBGrid->setColumnWidth(4, 230);
    // Selecting the first row lets the login work without a click.
    if (!fdQuery->isEmpty())
        DBGrid->selectRow(0);
}

// Moves fdQuery to the grid's current row, so later reads of DBNAME, DBPWD or ID refer to that
// row. Without a valid index the current record is used unchanged.
QString TfrmSelectDB::selectedName()
{
    const QModelIndex idx = DBGrid->currentIndex();
    if (idx.isValid())
        fdQuery->setRecNo(idx.row());
    return fdQuery->fieldByName(QStringLiteral("DBNAME")).asString().trimmed();
}

void TfrmSelectDB::btnInClick()
{
    if (!fdQuery->isOpen() || fdQuery->isEmpty()) {
        ShowErrorMsg(QStringLiteral("当前没有账套信息，不能进入系统。"));
        return;
    }
    const QString name = selectedName();
    if (name.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择一个账套。"));
        return;
    }
    // These globals are what the caller reads after the dialog is accepted.
    G().ServerDataDir = sServerDir.trimmed();
    G().CurDBName = name;
    // Set before accept, so FormClose, reached through done, leaves m_register open for
    // takeRegister.
    CanLogin = true;
    accept();
}

void TfrmSelectDB::btnNewClick()
{
    TfrmAddDB dlg(m_register, this);
    dlg.exec();
    // The list is reloaded however the create dialog ended.
    LoadMultiDB();
}

void TfrmSelectDB::btnDelClick()
{
    if (!fdQuery->isOpen() || fdQuery->isEmpty()) {
        ShowWarnMsg(QStringLiteral("当前没有账套信息。"));
        return;
    }
    const QString name = selectedName();
    if (name.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请在列表中选择一个账套后点删除账套。"));
        return;
    }
    // Only a local file path is checked; a set without a local file cannot be deleted.
    const QString path = AccountSets::LocalPath(name);
    if (!QFileInfo::exists(path)) {
        ShowErrorMsg(QStringLiteral("当前选中的账套文件不存在，删除失败。"));
        return;
    }
    if (!AskYesNo(QStringLiteral("是否真的要删除当前选中的账套文件：[ ") + name + QStringLiteral(" ]")))
        return;
    const QString answer = InputBox(QStringLiteral("账套密码"),
                                    QStringLiteral("输入账套密码:(默认为 %1)").arg(AccountSets::DefaultPassword()), QString(), true).trimmed();
    // The answer is compared against the stored DBPWD hash, never against clear text.
    if (!PasswordHash::verify(fdQuery->fieldByName(QStringLiteral("DBPWD")).asString().trimmed(), answer)) {
        ShowWarnMsg(QStringLiteral("您提供的账套密码不正确，不能删除。"));
        return;
    }
    try {
        // The row goes only together with the file, so the register never loses a set it still has.
        TransactionGuard tx(*m_register);
        m_register->exec(QStringLiteral("DELETE FROM MUTILDBTABLE WHERE ID=:id"),
                         {{QStringLiteral("id"), fdQuery->fieldByName(QStringLiteral("ID")).asInt()}});
        // On failure this returns before commit and before LoadMultiDB.
        if (!QFile::remove(path)) {
            ShowErrorMsg(QStringLiteral("删除账套失败。"));
            return;
        }
        tx.commit();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("删除账套发生错误:") + ErrorText(e));
    }
    LoadMultiDB();
}

void TfrmSelectDB::btnModClick()
{
    if (!fdQuery->isOpen() || fdQuery->isEmpty()) {
        ShowWarnMsg(QStringLiteral("当前没有账套信息。"));
        return;
    }
    const QString name = selectedName();
    if (name.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择一个账套。"));
        return;
    }
    if (!QFileInfo::exists(AccountSets::LocalPath(name))) {
        ShowErrorMsg(QStringLiteral("当前选中的账套文件不存在。"));
        return;
    }
    const QString title = QStringLiteral("账套密码");
    // All three prompts appear before any check; the old password is verified only after the two
    // new entries match.
    const QString oldPwd = InputBox(title, QStringLiteral("请输入旧密码：(默认为 %1)").arg(AccountSets::DefaultPassword()), QString(), true).trimmed();
    const QString newPwd = InputBox(title, QStringLiteral("请输入新密码："), QString(), true).trimmed();
    const QString again = InputBox(title, QStringLiteral("请再次输入新密码："), QString(), true).trimmed();
    if (newPwd != again) {
        ShowWarnMsg(QStringLiteral("两次输入的新密码不一样，请重新输入。"));
        return;
    }
    if (!PasswordHash::verify(fdQuery->fieldByName(QStringLiteral("DBPWD")).asString().trimmed(), oldPwd)) {
        ShowWarnMsg(QStringLiteral("输入的账套旧密码不正确，请重试。"));
        return;
    }
    try {
        // The update table and key column let post write DBPWD back to the MUTILDBTABLE row with
        // this ID.
        fdQuery->setUpdateTable(QStringLiteral("MUTILDBTABLE"), {QStringLiteral("ID")});
        fdQuery->edit();
        // The stored value is the hash from PasswordHash::make, not the typed text.
        fdQuery->setValue(QStringLiteral("DBPWD"), PasswordHash::make(newPwd));
        fdQuery->post();
        ShowInfoMsg(QStringLiteral("该账套的新密码修改成功，请记住新密码。"));
    } catch (const std::exception &e) {
        // Leaves edit state, so a later operation on fdQuery does not find a pending change.
        fdQuery->cancel();
        ShowErrorMsg(QStringLiteral("修改失败：") + ErrorText(e));
    }
}

// Gives the caller ownership of the open connection. m_register is cleared so FormClose will not
// close it, fdQuery is detached from it, and the parent is dropped so the dialog's destruction
// does not delete it. m_register must not be null at the call.
DbConnection *TfrmSelectDB::takeRegister()
{
    DbConnection *c = m_register;
    m_register = nullptr;
    fdQuery->close();
    fdQuery->setConnection(nullptr);
    c->setParent(nullptr);
    return c;
}

void TfrmSelectDB::FormClose()
{
    // FormClose is reached from done, closeEvent and the destructor; this flag makes it run once.
    if (m_closed)
        return;
    m_closed = true;
    fdQuery->close();
    // The connection stays open only when a login was chosen.
    if (!CanLogin && m_register)
        m_register->close();
}

void TfrmSelectDB::connectServer(int kind)
{
    std::unique_ptr<TfrmBase> dlg;
    if (kind == DbNetwork)
        dlg = std::make_unique<TfrmNetConfig>(this);
    else
        dlg = std::make_unique<TfrmYunConfig>(this);
    // Cancelling the settings dialog changes nothing.
    if (dlg->exec() != QDialog::Accepted)
        return;
    try {
        // The next start reads SysSet/DBType and connects with the chosen server kind.
        SysIni().writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), kind);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    // The dialog has said to start again: the program ends here.
    reject();
}

void TfrmSelectDB::closeEvent(QCloseEvent *e)
{
    // Both ways of closing, closeEvent and done, release the query before the base class handles
    // them.
    FormClose();
    TfrmBase::closeEvent(e);
}

void TfrmSelectDB::done(int r)
{
    FormClose();
    TfrmBase::done(r);
}
