#pragma once
#include "Dataset.h"
#include "DbConnection.h"
#include <QObject>
#include <QTimer>

class QMenuBar;
class QThread;
class QTableView;
class QWidget;

// The system variables, loaded once by Tdm::InitVar.
struct SysVars
{
    QString PriceSet = QStringLiteral("0.00"), MoneySet = QStringLiteral("0.00"), CountSet = QStringLiteral("0.00");
    int iPageSize = 100;
    int SXPrice = 1;
    int SameSpName = 0, SameSpKg = 0;
    int MultiDB = 326;
    int iPage = 0, ManType = 0, IfLogin = 0, HelpTip = 0;
    QString LastLoginUser = QStringLiteral("admin");
    int DBType = 326;
    int SpState = 0;
    int FontSize = 8;
    QString DefaultEmp;
    int AutoSpCode = 1, AutoEmpCode = 1, AutoCusCode = 1;
    QString AutoDir;
    // Automatic verified backups of the local set: at exit, at the first start of a day, how
    // many to keep, after how many days without one the home page warns.
    int AutoBakExit = 0, AutoBakStart = 0, AutoBakKeep = 7, AutoBakWarnDays = 3;
    int SavedPopPrint = 0, SaveAndSh = 0;
    // A bill over its customer's credit limit is refused (else asked); a line below cost asks before saving.
    int CreditRefuse = 0, BelowCostAsk = 0;
    QString IME;
    QString ServerIP = QStringLiteral("127.0.0.1");
    QString CompanyName, CompanyAddr, CompanyPhone, CompanyFax, CompanyMan, CompanyEmail, CompanyURL,
        CompanyNote, CompanyYB;
    QString BillCodeWay;
};

// The data module: the connection to the chosen account set, the shared and named datasets, the
// system variables and the services every form calls. One object for the whole run: `dm`.
class Tdm : public QObject
{
    Q_OBJECT
public:
    // registerCon: the chooser's connection to the register (taken over; may be null).
    explicit Tdm(DbConnection *registerCon = nullptr, QObject *parent = nullptr);
    ~Tdm() override;

    // Connects and loads the system variables; on failure shows the message and returns false
    // (the program then ends). ConnectFailed tells that the connection itself failed.
    bool DataModuleCreate();
    bool ConnectFailed = false;
    void ConnToLocalFireBird();
    void ConnToNetFireBird();
    void ConnToYunFireBird();
    void InitVar();
signals:
    // The company's details in vars were saved anew (the main window shows its name).
    void companyChanged();

public:
    // After login: recomputes the index statistics in the background when the last time was more
    // than a day ago. Returns whether it started. The data module waits for it when destroyed.
    bool RefreshStatisticsIfOld();
    void WaitStatistics();

    // Services.
    int PageQuery(Dataset *query, int pageIndex);
    QString GetAutoCode(const QString &ATableName, const QString &AFieldName, const QString &ABillCodeHeader);
    QString GetBillCode(const QString &ATableName, const QString &AFieldName, const QString &ABillCodeHeader);
    bool HaveValue(const QString &ATableName, const QString &AFieldName, const QString &AFieldValue);
    QString GetZlClassCodeAndName(const QString &strTableName, int iID);
    QString GetFieldInfo(QTableView *dbGrid, const QString &FilterStr);
    QString GetFieldInfoOnlyOne(const QString &DefName, const QString &FilterStr);
    void SaveDBGridCol(const QString &AFileName, QTableView *AGrid);
    // False when no layout is stored for the grid.
    bool GetDBGridCol(const QString &AFileName, QTableView *AGrid);
    void CalcFields(Dataset &ds, int row);

    // Rights of the logged-in operator (the administrator "admin" is exempt in any letter case).
    bool IsAdmin() const;
    // Loads the operator's rights and switches the drop-down menu entries on and off.
    void MenuPop(QMenuBar *menu);
    // Disables the controls of a work page that the operator has no right to.
    void ModuleIfTrue(const QString &AParentName, QWidget *Frm);

    // Work on the account-set file itself (backup, restore): closes every attachment of this
    // process to it and holds the connection closed, so that nothing reconnects while the file is
    // read or replaced. False, with the connection reopened, when an attachment could not be ended.
    bool BeginMaintenance();
    // Ends the hold; reopens the account set when `reopen` (raises AppError when that fails).
    void EndMaintenance(bool reopen = true);
    bool InMaintenance() const { return fdCon->isHeld(); }

    // Idle release: one tick of conOfflineTimer (each second).
    void conOfflineTimerTimer();
    int idleCount() const { return FAppNoOps; }

    DbConnection *fdCon = nullptr;
    DbConnection *registerCon = nullptr;
    SysVars vars;
    QTimer *conOfflineTimer = nullptr;

    // Shared queries: one user at a time, closed after use.
    Dataset *fdBase, *fdCommon, *fdCommon2;
    // Named datasets that lists, pickers and reports bind to.
    Dataset *fdZlType, *fdZlEmployee, *fdSpInfo, *fdZlCustom;
    Dataset *fdSelectEmp, *fdSelectSP, *fdSelectCustom;
    Dataset *fdSXCH1, *fdSXSK, *fdViewSKDetail, *fdSelectBill, *fdQueryPrice;
    Dataset *fdSXCHDetail, *fdDaySale, *fdMonthSale, *fdYearSale, *fdDaySaleBill, *fdMonthSaleBill,
        *fdYearSaleBill, *fdCountNoGet, *fdKHSum, *fdEmpSum, *fdBillLR, *fdSPLR;
    Dataset *fdUser, *fdUserRight, *FDMemRight, *fdMemRight_2;
    Dataset *fdMemField;
    Dataset *fdReports, *fdReportSQL, *fdSQLScript;
    Dataset *fmBarCode, *fmPrintBarCode;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    Dataset *make(const QString &name, const QString &sql = QString(), bool memory = false);
    QString maxValue(const QString &sql, const QVariantMap &params);
    int FAppNoOps = 0;
    QThread *m_statistics = nullptr;
};

extern Tdm *dm;
