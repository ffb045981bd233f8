/*
 * Holds the data module the forms share: one account-set connection, an optional register
 * connection, and a fixed set of named datasets, most bound to that connection and a few kept in
 * memory only. After construction, DataModuleCreate opens the connection chosen by the DBType
 * setting and upgrades the schema. It then loads the settings and field captions, and only after
 * that starts the idle timer that takes the connection offline. Many helpers reuse the single
 * scratch dataset fdBase, so each one replaces its SQL and parameters before opening it.
 * BeginMaintenance and EndMaintenance bracket work that needs the local file closed.
 */
#include "UnitDm.h"
#include "AccountSets.h"
#include "IndexStatistics.h"
#include "SaleSummary.h"
#include "SchemaUpgrade.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "DatasetModel.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>

// The one live module. The constructor sets it and the destructor of that same instance clears it,
// so it is null before construction and after destruction.
Tdm *dm = nullptr;

namespace {
// Table and column names come from the program itself; refuse anything else before it reaches SQL.
QString identifier(const QString &name)
{
    // Only a letter or underscore followed by letters, digits or underscores passes. "BUSBILL "
    // becomes "BUSBILL" after trimming, while "A;B", "1X" or an empty name raise AppError quoting
    // the name as given.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString t = name.trimmed();
    if (!re.match(t).hasMatch())
        throw AppError(QStringLiteral("无效的名称：%1").arg(name));
    return t;
}
}

// Sets the global dm before creating any dataset. The connection, the register connection and
// every dataset are parented to this object, so all are destroyed with it. Nothing is opened here:
// datasets only get their connection and, where given, their SQL.
Tdm::Tdm(DbConnection *registerConnection, QObject *parent) : QObject(parent), registerCon(registerConnection)
{
    setObjectName(QStringLiteral("dm"));
    dm = this;
    fdCon = new DbConnection(QStringLiteral("fdCon"), this);
    if (registerCon)
        registerCon->setParent(this);

    fdBase = make(QStringLiteral("fdBase"));
    fdCommon = make(QStringLiteral("fdCommon"));
    fdCommon2 = make(QStringLiteral("fdCommon2"));
    fdZlType = make(QStringLiteral("fdZlType"));
    fdZlEmployee = make(QStringLiteral("fdZlEmployee"), QStringLiteral("SELECT * FROM ZLEMPLOYEE"));
    fdSpInfo = make(QStringLiteral("fdSpInfo"), QStringLiteral("SELECT  * FROM ZLSPINFO"));
    fdZlCustom = make(QStringLiteral("fdZlCustom"), QStringLiteral("SELECT * FROM ZLCUSTOM"));
    fdSelectEmp = make(QStringLiteral("fdSelectEmp"), QStringLiteral("SELECT * FROM ZLEMPLOYEE"));
    fdSelectSP = make(QStringLiteral("fdSelectSP"), QStringLiteral("SELECT * FROM ZLSPINFO"));
    fdSelectCustom = make(QStringLiteral("fdSelectCustom"), QStringLiteral("SELECT * FROM ZLCUSTOM"));
    // The bill list reads the columns its grid can show and leaves out the spare FIELD1-FIELD5:
    // over a network every declared column widens each row the server formats and sends (a page
    // read a third faster without them). A bill printed from the list reads its whole header.
    fdSXCH1 = make(QStringLiteral("fdSXCH1"),
                   QStringLiteral("SELECT BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, CUSADDR, CUSPHONE, CUSMAN, "
                                  "DBILLCODE, FPCODE, MYBILLCODE, MONEYTYPE, SHTYPE, CARNO, BILLMONEY, BILLQTY, YHMONEY, "
                                  "YSMONEY, WLMONEY, GETEDMONEY, BILLNOTE, ISSH, SHMAN, ISPRINT, ISOVER, OPERMAN, "
                                  "INPUTDATE, LASTDATE FROM BUSBILL WHERE BILLTYPE='XS'"));
    // NOGET is not read from the server. CalcFields fills it per row as YSMONEY minus GETEDMONEY,
    // while fdSelectBill below computes the same column in its SQL.
    fdSXCH1->addCalcField(QStringLiteral("NOGET"), FieldKind::Decimal);
    fdSXCH1->onCalcFields = [this](Dataset &ds, int row) { CalcFields(ds, row); };
    fdSXSK = make(QStringLiteral("fdSXSK"), QStringLiteral("SELECT * FROM SKFKBILL"));
    fdViewSKDetail = make(QStringLiteral("fdViewSKDetail"), QStringLiteral("SELECT * FROM SKFKBILL"));
    fdSelectBill = make(QStringLiteral("fdSelectBill"),
                        QStringLiteral("SELECT B.*, (COALESCE(YSMONEY, 0) - COALESCE(GETEDMONEY, 0)) AS NOGET FROM BUSBILL B "
                                       "WHERE BILLTYPE='XS' AND ISSH=TRUE AND ISOVER=FALSE"));
    fdQueryPrice = make(QStringLiteral("fdQueryPrice"));
    fdSXCHDetail = make(QStringLiteral("fdSXCHDetail"));
    fdDaySale = make(QStringLiteral("fdDaySale"));
    fdMonthSale = make(QStringLiteral("fdMonthSale"));
    fdYearSale = make(QStringLiteral("fdYearSale"));
    // The per-goods pages read the kept totals, which a merge may replace while they read.
    for (Dataset *ds : {fdDaySale, fdMonthSale, fdYearSale})
        ds->setSnapshotReads(true);
    fdDaySaleBill = make(QStringLiteral("fdDaySaleBill"));
    fdMonthSaleBill = make(QStringLiteral("fdMonthSaleBill"));
    fdYearSaleBill = make(QStringLiteral("fdYearSaleBill"));
    fdCountNoGet = make(QStringLiteral("fdCountNoGet"));
    fdKHSum = make(QStringLiteral("fdKHSum"));
    fdEmpSum = make(QStringLiteral("fdEmpSum"));
    fdBillLR = make(QStringLiteral("fdBillLR"));
    fdSPLR = make(QStringLiteral("fdSPLR"));
    fdUser = make(QStringLiteral("fdUser"), QStringLiteral("SELECT * FROM ZLUSERINFO"));
    fdUserRight = make(QStringLiteral("fdUserRight"));
    // The third argument makes these memory-only datasets with no connection. InitVar fills
    // fdMemField from SYSFIELDINFO.
    FDMemRight = make(QStringLiteral("FDMemRight"), QString(), true);
    fdMemRight_2 = make(QStringLiteral("fdMemRight_2"), QString(), true);
    fdMemField = make(QStringLiteral("fdMemField"), QString(), true);
    fdReports = make(QStringLiteral("fdReports"), QStringLiteral("select reportname, isvisible, orderno, type from Reports"));
    fdReportSQL = make(QStringLiteral("fdReportSQL"));
    fdSQLScript = make(QStringLiteral("fdSQLScript"));
    fmBarCode = make(QStringLiteral("fmBarCode"), QString(), true);
    fmPrintBarCode = make(QStringLiteral("fmPrintBarCode"), QString(), true);

    // Ticks once a second. conOfflineTimerTimer counts the ticks and eventFilter resets the count,
    // so 90 ticks without a key press or mouse move (about a minute and a half) take the
    // connection offline. The timer is started only at the end of a successful DataModuleCreate.
    conOfflineTimer = new QTimer(this);
    conOfflineTimer->setInterval(1000);
    connect(conOfflineTimer, &QTimer::timeout, this, &Tdm::conOfflineTimerTimer);
}

Tdm::~Tdm()
{
    // Stops the summary keeper, then asks the statistics thread to stop and waits for it, all
    // before the connections are closed. The event filter is removed only while qApp still exists.
    SaleSummary::StopKeeper();
    if (m_statistics) {
        m_statistics->requestInterruption();
        m_statistics->wait();
    }
    if (qApp)
        qApp->removeEventFilter(this);
    fdCon->close();
    if (registerCon)
        registerCon->close();
    if (dm == this)
        dm = nullptr;
}

// A memory dataset gets a null connection. An empty sql leaves the dataset's SQL unset so it can
// be set later, as InitVar and the query helpers do.
Dataset *Tdm::make(const QString &name, const QString &sql, bool memory)
{
    auto *ds = new Dataset(memory ? nullptr : fdCon, name, this);
    if (!sql.isEmpty())
        ds->setSql(sql);
    return ds;
}

bool Tdm::DataModuleCreate()
{
    // The filter is installed before connecting, so idle tracking covers the whole run. A failed
    // connection sets ConnectFailed, shows the message and returns false; an upgrade error also
    // returns false. InitVar reads account-set tables, so it runs only after the upgrade
    // succeeded.
    qApp->installEventFilter(this);
    try {
        switch (G().DBType) {
        case DbLocal: ConnToLocalFireBird(); break;
        case DbNetwork: ConnToNetFireBird(); break;
        case DbInternet: ConnToYunFireBird(); break;
        default: throw AppError(QStringLiteral("没有该软件连接类型"));
        }
    } catch (const std::exception &e) {
        ConnectFailed = true;
        ShowErrorMsg(ErrorText(e));
        return false;
    }
    try {
        SchemaUpgrade::Upgrade(*fdCon, SchemaUpgrade::AccountSet);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return false;
    }
    InitVar();
    conOfflineTimer->start();
    return true;
}

bool Tdm::RefreshStatisticsIfOld()
{
    try {
        // Returns true only when it started a new refresh. Nothing starts while an earlier
        // refresher still runs or while IndexStatistics::Old reports the statistics current, and
        // an error while checking counts as not old.
        if ((m_statistics && m_statistics->isRunning()) || !IndexStatistics::Old(*fdCon))
            return false;
    } catch (const std::exception &) {
        return false; // a plan left as it was is no reason to stop the user
    }
    // A finished refresher is deleted before its replacement is built from the connection's
    // parameters and run at low thread priority.
    delete m_statistics;
    m_statistics = new IndexStatistics::Refresher(fdCon->params(), this);
    m_statistics->start(QThread::LowPriority);
    return true;
}

void Tdm::WaitStatistics()
{
    // Blocks until a running refresh finishes; returns at once when none was ever started.
    if (m_statistics)
        m_statistics->wait();
}

bool Tdm::BeginMaintenance()
{
    // Refuses while the account-set connection is inside a transaction. Otherwise it pauses the
    // summary keeper, stops any statistics refresh and waits for it, and closes the register
    // connection, so none of them holds the file.
    if (fdCon->inTransaction())
        return false;
    SaleSummary::PauseKeeper();
    if (m_statistics) {
        m_statistics->requestInterruption();
        m_statistics->wait();
    }
    if (registerCon)
        registerCon->close();
    const QString file = fdCon->params().database;
    // The connection is held before closing. True is returned only when it closed and attachedTo
    // reports no attachment left to the file; the caller then finishes with EndMaintenance, which
    // releases the hold. Otherwise the hold is released, the local file is reopened with the
    // keeper resumed, and false is returned.
    fdCon->setHeld(true);
    if (fdCon->close() && DbConnection::attachedTo(file) == 0)
        return true;
    fdCon->setHeld(false);
    try {
        ConnToLocalFireBird();
        SaleSummary::ResumeKeeper();
    } catch (const std::exception &) {
        // the caller's message says the backup failed; the next statement reports the connection
    }
    return false;
}

void Tdm::EndMaintenance(bool reopen)
{
    // Releases the hold taken by BeginMaintenance in both cases. With reopen false the connection
    // stays closed and the summary keeper stays paused.
    fdCon->setHeld(false);
    if (!reopen)
        return;
    ConnToLocalFireBird();
    SaleSummary::ResumeKeeper();
}

void Tdm::ConnToLocalFireBird()
{
    // The file is checked first, so a missing account set raises its own message without closing
    // the current connection. An open failure closes the connection again and raises the driver
    // message behind a connection-failed text.
    const QString path = AccountSets::LocalPath(G().CurDBName);
    if (!QFileInfo::exists(path))
        throw AppError(QStringLiteral("账套文件不存在，不能启动应用程序！"));
    WaitScope wait;
    fdCon->close();
    ConnectionParams params = AccountSets::LocalParams(path);
    // Writes wait for the disk, also after a run stopped during an initialisation (which switches
    // that off while it empties tables).
    params.forcedWrites = 1;
    fdCon->setParams(params);
    try {
        fdCon->open();
    } catch (const AppError &e) {
        fdCon->close();
        throw AppError(QStringLiteral("连接到账套文件失败。") + e.message());
    }
}

void Tdm::ConnToNetFireBird()
{
    WaitScope wait;
    fdCon->close();
    // The server path is ServerDataDir joined to the account-set name and .FDB with no separator
    // added, so ServerDataDir is expected to end with one.
    fdCon->setParams(AccountSets::ServerParams(AccountSets::NetworkAccess(), G().ServerDataDir + G().CurDBName + QStringLiteral(".FDB")));
    try {
        fdCon->open();
    } catch (const AppError &e) {
        fdCon->close();
        throw AppError(QStringLiteral("连接到远程服务器失败。") + e.message());
    }
}

void Tdm::ConnToYunFireBird()
{
    WaitScope wait;
    fdCon->close();
    const auto access = AccountSets::InternetAccess(G().CloudKey);
    // InternetAccess reports failure in error rather than by throwing. A non-empty error stops
    // here before any parameters are set, with the connection already closed.
    if (!access.error.isEmpty())
        throw AppError(QStringLiteral("连接到远程服务器失败。") + access.error);
    fdCon->setParams(AccountSets::ServerParams(access, G().ServerDataDir + G().CurDBName + QStringLiteral(".FDB")));
    try {
        fdCon->open();
    } catch (const AppError &e) {
        fdCon->close();
        throw AppError(QStringLiteral("连接到远程服务器失败。") + e.message());
    }
}

void Tdm::InitVar()
{
    // Defaults are written only when the settings file did not exist yet. Later runs read every
    // key with a fallback, so a key deleted by hand still yields a value.
    IniFile ini = SysIni();
    const bool existed = ini.exists();
    WaitScope wait(QStringLiteral("正在载入软件环境信息......"));
    const QString S = QStringLiteral("SysSet"), F = QStringLiteral("FloatSet"), C = QStringLiteral("Servercfg");
    if (!existed) {
        const QList<std::tuple<QString, QString, QString>> first = {
            {F, QStringLiteral("PriceSet"), QStringLiteral("0.00")},
            {F, QStringLiteral("CountSet"), QStringLiteral("0.")},
            {F, QStringLiteral("MoneySet"), QStringLiteral("0.00")},
            {S, QStringLiteral("SavedPopPrint"), QStringLiteral("0")},
            {S, QStringLiteral("SaveAndSh"), QStringLiteral("0")},
            {S, QStringLiteral("DefaultEmp"), QString()},
            {S, QStringLiteral("FontSize"), QStringLiteral("8")},
            {S, QStringLiteral("iPage"), QStringLiteral("0")},
            {S, QStringLiteral("SXPrice"), QStringLiteral("1")},
            {S, QStringLiteral("MultiDB"), QStringLiteral("326")},
            {S, QStringLiteral("IfLogin"), QStringLiteral("0")},
            {S, QStringLiteral("ManType"), QStringLiteral("0")},
            {S, QStringLiteral("AutoDir"), ProgramDir() + QStringLiteral("Backup")},
            {S, QStringLiteral("HelpTip"), QStringLiteral("0")},
            {S, QStringLiteral("iPageSize"), QStringLiteral("100")},
            {S, QStringLiteral("DBType"), QStringLiteral("326")},
            {S, QStringLiteral("AutoSpCode"), QStringLiteral("1")},
            {S, QStringLiteral("AutoEmpCode"), QStringLiteral("1")},
            {S, QStringLiteral("AutoCusCode"), QStringLiteral("1")},
            {S, QStringLiteral("LastLoginUser"), QStringLiteral("admin")},
            {S, QStringLiteral("SpState"), QStringLiteral("0")},
            {C, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")},
            {C, QStringLiteral("LoginNetName"), QStringLiteral("SYSDBA")},
            {C, QStringLiteral("PWD"), QStringLiteral("938")},
        };
        for (const auto &[sec, key, value] : first)
            ini.writeString(sec, key, value);
    }
    SysVars &v = vars;
    v.PriceSet = ini.readString(F, QStringLiteral("PriceSet"), QStringLiteral("0.00"));
    v.MoneySet = ini.readString(F, QStringLiteral("MoneySet"), QStringLiteral("0.00"));
    v.CountSet = ini.readString(F, QStringLiteral("CountSet"), QStringLiteral("0.00"));
    v.iPageSize = ini.readInteger(S, QStringLiteral("iPageSize"), 100);
    if (v.iPageSize <= 0)
        v.iPageSize = 100; // a page of no rows would fetch whole tables
    v.SXPrice = ini.readInteger(S, QStringLiteral("SXPrice"), 1);
    v.SameSpName = ini.readInteger(S, QStringLiteral("SameSpName"), 0);
    v.SameSpKg = ini.readInteger(S, QStringLiteral("SameSpKg"), 0);
    v.MultiDB = ini.readInteger(S, QStringLiteral("MultiDB"), 326);
    v.iPage = ini.readInteger(S, QStringLiteral("iPage"), 0);
    v.ManType = ini.readInteger(S, QStringLiteral("ManType"), 0);
    v.IfLogin = ini.readInteger(S, QStringLiteral("IfLogin"), 0);
    v.LastLoginUser = ini.readString(S, QStringLiteral("LastLoginUser"), QStringLiteral("admin"));
    v.HelpTip = ini.readInteger(S, QStringLiteral("HelpTip"), 0);
    v.DBType = ini.readInteger(S, QStringLiteral("DBType"), 326);
    v.SpState = ini.readInteger(S, QStringLiteral("SpState"), 0);
    v.FontSize = ini.readInteger(S, QStringLiteral("FontSize"), 8);
    v.DefaultEmp = ini.readString(S, QStringLiteral("DefaultEmp"), QString());
    v.AutoSpCode = ini.readInteger(S, QStringLiteral("AutoSpCode"), 1);
    v.AutoEmpCode = ini.readInteger(S, QStringLiteral("AutoEmpCode"), 1);
    v.AutoCusCode = ini.readInteger(S, QStringLiteral("AutoCusCode"), 1);
    v.AutoDir = ini.readString(S, QStringLiteral("AutoDir"), ProgramDir() + QStringLiteral("Backup"));
    v.AutoBakExit = ini.readInteger(S, QStringLiteral("AutoBakExit"), 0);
    v.AutoBakStart = ini.readInteger(S, QStringLiteral("AutoBakStart"), 0);
    v.AutoBakKeep = ini.readInteger(S, QStringLiteral("AutoBakKeep"), 7);
    v.AutoBakWarnDays = ini.readInteger(S, QStringLiteral("AutoBakWarnDays"), 3);
    v.SavedPopPrint = ini.readInteger(S, QStringLiteral("SavedPopPrint"), 0);
    v.SaveAndSh = ini.readInteger(S, QStringLiteral("SaveAndSh"), 0);
    v.CreditRefuse = ini.readInteger(S, QStringLiteral("CreditRefuse"), 0);
    v.BelowCostAsk = ini.readInteger(S, QStringLiteral("BelowCostAsk"), 0);
    v.IME = ini.readString(S, QStringLiteral("IME"), QString());
    v.ServerIP = ini.readString(C, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));

    // Only the first company row is read. When the table is empty, the company fields and
    // BillCodeWay keep whatever vars already held. BillCodeWay is looked up with COMPANYYB as
    // GetParamValue's second argument.
    fdBase->setSql(QStringLiteral("SELECT FIRST 1 * FROM ZlCompany"));
    fdBase->open();
    if (!fdBase->isEmpty()) {
        auto t = [this](const char *f) { return fdBase->fieldByName(QLatin1String(f)).asString().trimmed(); };
        v.CompanyName = t("COMPANYNAME");
        v.CompanyAddr = t("COMPANYADDR");
        v.CompanyPhone = t("COMPANYPHONE");
        v.CompanyFax = t("COMPANYFAX");
        v.CompanyMan = t("COMPANYMAN");
        v.CompanyEmail = t("COMPANYEMAIL");
        v.CompanyURL = t("COMPANYURL");
        v.CompanyNote = t("COMPANYNOTE");
        v.CompanyYB = t("COMPANYYB");
        v.BillCodeWay = GetParamValue(QStringLiteral("billcodeway"), v.CompanyYB);
    }
    // A default employee whose trimmed name is not found in ZlEmployee is cleared, so forms are
    // never preset with an unknown name.
    fdBase->setSql(QStringLiteral("SELECT EmpName FROM ZlEmployee WHERE EmpName=:sName "));
    fdBase->setParam(QStringLiteral("sName"), v.DefaultEmp.trimmed());
    fdBase->open();
    if (fdBase->isEmpty())
        v.DefaultEmp.clear();

    // Copies SYSFIELDINFO into the memory dataset fdMemField with the same field names and kinds,
    // appending and posting one row per source row. GetFieldInfo and GetFieldInfoOnlyOne can then
    // search captions without a query.
    fdBase->setSql(QStringLiteral("SELECT * FROM SYSFIELDINFO"));
    fdBase->open();
    fdMemField->close();
    for (int c = 0; c < fdBase->fieldCount(); ++c)
        fdMemField->defineField(fdBase->field(c).name, fdBase->field(c).kind);
    fdMemField->openMemory();
    for (fdBase->first(); !fdBase->eof(); fdBase->next()) {
        fdMemField->append();
        for (int c = 0; c < fdBase->fieldCount(); ++c)
            fdMemField->setValue(fdBase->field(c).name, fdBase->value(fdBase->recNo(), c));
        fdMemField->post();
    }
    fdBase->close();
    if (registerCon)
        registerCon->close();
}

int Tdm::PageQuery(Dataset *query, int pageIndex)
{
    // Page numbers start at 0: with iPageSize 100, page 2 fetches up to 100 rows starting at
    // offset 200. An open error is shown and the dataset left closed instead of being thrown, and
    // pageIndex is returned either way.
    WaitScope wait;
    query->close();
    query->setFetch(pageIndex * vars.iPageSize, vars.iPageSize);
    try {
        query->open();
    } catch (const std::exception &e) {
        query->close();
        ShowErrorMsg(ErrorText(e));
    }
    return pageIndex;
}

QString Tdm::maxValue(const QString &sql, const QVariantMap &params)
{
    // Uses the shared fdBase and closes it after reading, so it must not run while a caller still
    // reads fdBase. Returns the trimmed MAXNO column of the first row, or an empty string when no
    // row came back.
    fdBase->setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        fdBase->setParam(it.key(), it.value());
    fdBase->open();
    const QString v = fdBase->isEmpty() ? QString() : fdBase->fieldByName(QStringLiteral("MAXNO")).asString().trimmed();
    fdBase->close();
    return v;
}

QString Tdm::GetAutoCode(const QString &ATableName, const QString &AFieldName, const QString &ABillCodeHeader)
{
    // Any blank argument gives an empty string without touching the database.
    if (ATableName.trimmed().isEmpty() || AFieldName.trimmed().isEmpty() || ABillCodeHeader.trimmed().isEmpty())
        return QString();
    try {
        const QString field = identifier(AFieldName), table = identifier(ATableName);
        // The highest code by length, then by text: longer numbers sort below shorter ones as
        // text ("S999999" > "S1000000"). Right-aligned codes sort exactly so, and the code
        // tables keep a descending index on that expression. STARTING WITH is LIKE 'header%'
        // without wildcards.
        const QString top = maxValue(QStringLiteral("SELECT FIRST 1 %1 AS MAXNO FROM %2 WHERE %1 STARTING WITH :h "
                                                    "ORDER BY LPAD(%1, 50) DESC").arg(field, table),
                                     {{QStringLiteral("h"), ABillCodeHeader}});
        // No code with this header yet: header SP starts at SP00001.
        if (top.isEmpty())
            return ABillCodeHeader + QStringLiteral("00001");
        // Worked example: header SP and highest code SP00042 give digits 00042, n 42, width max(5,
        // 5) and SP00043. SP0000009 has seven digits and gives SP0000010.
        const QString digits = top.mid(ABillCodeHeader.size());
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        if (!ok || n < 0)
            throw AppError(QStringLiteral("编码不是数字"));
        // At least as many digits as the highest code, so a zero-padded long code is not proposed shorter.
        return ABillCodeHeader + QStringLiteral("%1").arg(n + 1, qMax(5, int(digits.size())), 10, QLatin1Char('0'));
    } catch (const std::exception &) {
        // Every failure ends here, including a rejected table or field name and a non-numeric
        // tail. The user is told to turn off automatic coding, an empty string is returned, and
        // nothing is thrown.
        ShowInfoMsg(QStringLiteral("获取自动编码规则失效，请去掉自动编码选项并手工输入编码即可。"));
        return QString();
    }
}

QString Tdm::GetBillCode(const QString &ATableName, const QString &AFieldName, const QString &ABillCodeHeader)
{
    if (ATableName.trimmed().isEmpty() || AFieldName.trimmed().isEmpty() || ABillCodeHeader.trimmed().isEmpty())
        return QString();
    // Unlike GetAutoCode, a rejected name or a non-numeric sequence propagates to the caller as
    // AppError.
    const QString field = identifier(AFieldName), table = identifier(ATableName);
    const QDate today = QDate::currentDate();
    const QString dayStem = ABillCodeHeader.trimmed() + today.toString(QStringLiteral("yyyyMMdd"));
    const QString monthStem = ABillCodeHeader.trimmed() + today.toString(QStringLiteral("yyyyMM"));
    // Codes always have the form header, today's yyyyMMdd, a dash and a five-digit sequence.
    // BillCodeWay 1 continues the sequence through the month; any other value starts again each
    // day.
    const bool monthly = vars.BillCodeWay == QLatin1String("1");
    QString seqText;
    if (monthly) {
        // The highest five-digit sequence of the month's numbers. Written as the month stem
        // followed by the sequence, the expression matches the bill tables' descending
        // expression index, so the maximum is read from the index instead of the month's rows.
        const QString key = QStringLiteral("LEFT(%1, %2) || RIGHT(%1, 5)").arg(field).arg(monthStem.size());
        const QString maxKey = maxValue(QStringLiteral("SELECT MAX(%1) AS MAXNO FROM %2 WHERE %1 STARTING WITH :s").arg(key, table),
                                        {{QStringLiteral("s"), monthStem}});
        // With header XS the month stem has 8 characters. A code XS, yyyyMMdd, -00042 gives the
        // key XS, yyyyMM, 00042, and mid(8) leaves 00042.
        seqText = maxKey.mid(monthStem.size());
    } else {
        const QString maxNo = maxValue(QStringLiteral("SELECT MAX(%1) AS MAXNO FROM %2 WHERE %1 STARTING WITH :s").arg(field, table),
                                       {{QStringLiteral("s"), dayStem}});
        // The day branch skips the dash: with header XS the day stem has 10 characters, and
        // mid(11) takes the digits after it.
        seqText = maxNo.isEmpty() ? QString() : maxNo.mid(dayStem.size() + 1);
    }
    // With no number yet in the period the sequence starts at 00001, always under today's day
    // stem, even in monthly mode.
    if (seqText.isEmpty())
        return dayStem + QStringLiteral("-00001");
    bool ok = false;
    qint64 seq = seqText.toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("“%1”不是有效的整数").arg(seqText));
    // Past 99999 a sequence has six digits, which sort below "99999" as text: look for them.
    if (seq == 99999) {
        const QString stem = monthly ? monthStem : dayStem;
        // The wanted length is the day stem plus a dash and six digits, for example 10 + 7 = 17
        // with header XS. Monthly mode matches by the month stem, but every code still carries a
        // day stem. A larger six-digit maximum replaces 99999, so 100000 leads to 100001.
        const int length = dayStem.size() + 7;
        const QString six = maxValue(QStringLiteral("SELECT MAX(RIGHT(%1,6)) AS MAXNO FROM %2 WHERE %1 STARTING WITH :s "
                                                    "AND CHAR_LENGTH(%1) = %3").arg(field, table).arg(length),
                                     {{QStringLiteral("s"), stem}});
        const qint64 big = six.toLongLong(&ok);
        if (ok && big > seq)
            seq = big;
    }
    // arg pads to at least five digits and never truncates, so past 99999 the sequence simply
    // grows to six digits.
    return dayStem + QLatin1Char('-') + QStringLiteral("%1").arg(seq + 1, 5, 10, QLatin1Char('0'));
}

bool Tdm::HaveValue(const QString &ATableName, const QString &AFieldName, const QString &AFieldValue)
{
    // True when at least one row holds the trimmed value. fdBase is left open afterwards.
    const QString field = identifier(AFieldName), table = identifier(ATableName);
    fdBase->setSql(QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE %1=:v").arg(field, table));
    fdBase->setParam(QStringLiteral("v"), AFieldValue.trimmed());
    fdBase->open();
    return !fdBase->isEmpty();
}

QString Tdm::GetZlClassCodeAndName(const QString &strTableName, int iID)
{
    // For ID 3 with class name Tools the result is 3)Tools; an unknown ID gives an empty string.
    fdBase->setSql(QStringLiteral("SELECT ClassName FROM %1 WHERE ID=:id").arg(identifier(strTableName)));
    fdBase->setParam(QStringLiteral("id"), iID);
    fdBase->open();
    QString result;
    if (!fdBase->isEmpty())
        result = QString::number(iID) + QLatin1Char(')') + fdBase->fieldByName(QStringLiteral("CLASSNAME")).asString().trimmed();
    fdBase->close();
    return result;
}

namespace {
// The rows of the caption table that a filter "FTABLENAME='X' AND FFIELDNAME='Y'" selects.
QList<int> filterRows(Dataset *mem, const QString &filter)
{
    // Each name='value' pair becomes one condition, with doubled quotes unescaped, so
    // FTABLENAME='X' AND FFIELDNAME='Y' yields two; words between pairs such as AND are ignored. A
    // row matches when every condition equals its trimmed value, ignoring case. A name that is not
    // a column gets index -1, and then no row matches; a filter with no pairs matches every row.
    static const QRegularExpression cond(QStringLiteral("(\\w+)\\s*=\\s*'((?:[^']|'')*)'"));
    QList<QPair<int, QString>> conds;
    for (auto it = cond.globalMatch(filter); it.hasNext();) {
        const auto m = it.next();
        conds.append({mem->fieldIndex(m.captured(1)), m.captured(2).replace(QLatin1String("''"), QLatin1String("'"))});
    }
    QList<int> rows;
    for (int r = 0; r < mem->recordCount(); ++r) {
        bool all = true;
        for (const auto &[col, value] : conds)
            if (col < 0 || mem->value(r, col).toString().trimmed().compare(value, Qt::CaseInsensitive) != 0) {
                all = false;
                break;
            }
        if (all)
            rows << r;
    }
    return rows;
}
}

QString Tdm::GetFieldInfo(QTableView *dbGrid, const QString &FilterStr)
{
    // Nothing happens while the caption table is not loaded. With no grid, the first match's
    // SHOWNAME is returned as stored. With a grid, each match renames the first column whose field
    // name is equal ignoring case, and an empty string is returned.
    if (!fdMemField->isOpen())
        return QString();
    const QList<int> rows = filterRows(fdMemField, FilterStr);
    const int fCol = fdMemField->fieldIndex(QStringLiteral("FFIELDNAME"));
    const int sCol = fdMemField->fieldIndex(QStringLiteral("SHOWNAME"));
    if (!dbGrid)
        return rows.isEmpty() ? QString() : fdMemField->value(rows.first(), sCol).toString();
    QAbstractItemModel *model = dbGrid->model();
    if (!model)
        return QString();
    for (int r : rows) {
        const QString field = fdMemField->value(r, fCol).toString().trimmed();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal, DatasetModel::FieldNameRole).toString().compare(field, Qt::CaseInsensitive) == 0) {
                model->setHeaderData(c, Qt::Horizontal, fdMemField->value(r, sCol).toString().trimmed());
                break;
            }
    }
    return QString();
}

QString Tdm::GetFieldInfoOnlyOne(const QString &DefName, const QString &FilterStr)
{
    // Falls back to DefName when captions are not loaded or no row matches. Otherwise the first
    // match's SHOWNAME is returned untrimmed.
    if (!fdMemField->isOpen())
        return DefName;
    const QList<int> rows = filterRows(fdMemField, FilterStr);
    if (rows.isEmpty())
        return DefName;
    return fdMemField->value(rows.first(), fdMemField->fieldIndex(QStringLiteral("SHOWNAME"))).toString();
}

namespace {
// Layout files live in the GridDB folder of the program directory; OrderList becomes
// GridDB/OrderList.db there.
QString gridFile(const QString &name) { return ProgramDir() + QStringLiteral("GridDB/") + name + QStringLiteral(".db"); }

bool gridDatasetOpen(QTableView *grid)
{
    // False when the grid's model is not a DatasetModel, as well as when its dataset is closed.
    auto *m = qobject_cast<DatasetModel *>(grid->model());
    return m && m->dataset()->isOpen();
}
}

void Tdm::SaveDBGridCol(const QString &AFileName, QTableView *AGrid)
{
    // Nothing is saved unless the grid shows an open dataset. Each column is stored under its
    // field name as visual index, width and visible flag; a visible column shown third and 120
    // wide is 2,120,1.
    if (!AGrid || !AGrid->model() || !gridDatasetOpen(AGrid))
        return;
    QHeaderView *h = AGrid->horizontalHeader();
    QList<QPair<QString, QString>> values;
    for (int c = 0; c < AGrid->model()->columnCount(); ++c) {
        const QString field = AGrid->model()->headerData(c, Qt::Horizontal, DatasetModel::FieldNameRole).toString();
        const bool hidden = h->isSectionHidden(c);
        if (hidden)
            h->showSection(c); // a hidden section reports no width
        const int width = h->sectionSize(c);
        if (hidden)
            h->hideSection(c);
        values.append({field, QStringLiteral("%1,%2,%3").arg(h->visualIndex(c)).arg(width).arg(hidden ? 0 : 1)});
    }
    // The folder is created on demand before the layout file is written.
    QDir().mkpath(ProgramDir() + QStringLiteral("GridDB"));
    IniFile(gridFile(AFileName)).writeSection(QStringLiteral("DBGridParams"), values);
}

bool Tdm::GetDBGridCol(const QString &AFileName, QTableView *AGrid)
{
    if (!AGrid || !AGrid->model())
        return false;
    QHeaderView *h = AGrid->horizontalHeader();
    const int count = AGrid->model()->columnCount();
    const IniFile ini(gridFile(AFileName));
    // Without an open dataset or a saved file, every column is reset to 100 wide and false is
    // returned. Columns without a well-formed saved entry keep their current place and size.
    if (!gridDatasetOpen(AGrid) || !ini.exists()) {
        for (int c = 0; c < count; ++c)
            h->resizeSection(c, 100);
        return false;
    }
    const QString sec = QStringLiteral("DBGridParams");
    QList<QPair<int, int>> order; // visual index, logical column
    for (int c = 0; c < count; ++c) {
        const QString field = AGrid->model()->headerData(c, Qt::Horizontal, DatasetModel::FieldNameRole).toString();
        const QStringList parts = ini.readString(sec, field, QString()).split(QLatin1Char(','));
        if (parts.size() != 3)
            continue;
        order.append({parts[0].toInt(), c});
        h->resizeSection(c, parts[1].toInt());
        h->setSectionHidden(c, parts[2].toInt() == 0);
    }
    // Columns are moved in ascending saved visual index, and an index beyond the last column is
    // capped at count - 1. Widths over 800 are then reset to 100.
    std::sort(order.begin(), order.end());
    for (int i = 0; i < order.size(); ++i)
        h->moveSection(h->visualIndex(order[i].second), std::min(order[i].first, count - 1));
    for (int c = 0; c < count; ++c)
        if (h->sectionSize(c) > 800)
            h->resizeSection(c, 100);
    return true;
}

void Tdm::CalcFields(Dataset &ds, int row)
{
    // A NULL YSMONEY leaves NOGET NULL. A NULL GETEDMONEY counts as zero, so 500 receivable with
    // 120 received gives 380, and 500 with nothing received gives 500.
    const QVariant ys = ds.value(row, ds.fieldIndex(QStringLiteral("YSMONEY")));
    if (ys.isNull() || !ys.isValid()) {
        ds.setCalcValue(row, QStringLiteral("NOGET"), QVariant());
        return;
    }
    const QVariant got = ds.value(row, ds.fieldIndex(QStringLiteral("GETEDMONEY")));
    const Money g = got.isNull() || !got.isValid() ? Money() : got.value<Money>();
    ds.setCalcValue(row, QStringLiteral("NOGET"), QVariant::fromValue(ys.value<Money>() - g));
}

void Tdm::conOfflineTimerTimer()
{
    // Counts one per timer tick since the last input. The connection goes offline at the 90th
    // tick, and the isOffline check keeps later ticks from repeating it.
    ++FAppNoOps;
    if (FAppNoOps >= 90 && !fdCon->isOffline())
        fdCon->goOffline();
}

bool Tdm::eventFilter(QObject *obj, QEvent *ev)
{
    // Only key presses and mouse moves count as activity; a click without movement does not reset
    // the count. The event is never consumed, since the base filter's result is returned.
    if (ev->type() == QEvent::KeyPress || ev->type() == QEvent::MouseMove)
        FAppNoOps = 0;
    return QObject::eventFilter(obj, ev);
}
