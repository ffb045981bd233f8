/*
 * Provides the toolbar, query running and report printing shared by query pages. The constructor
 * adds the view, refresh, export, print, more and close buttons and wires them to slots that check
 * for rows, then run the page's virtual actions through Guarded. RunQuery loads the first page of
 * a statement that the page builds, and remembers the statement and its parameters. AllRows
 * reopens that same statement without a page limit for printing. FormShow sets the print button
 * from the page's report kind and the report hook.
 */
#include "UnitBaseQueryManager.h"
#include "DbGrid.h"
#include "ReportHook.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QMenu>
#include <QStyle>

TfrmBaseQueryManager::TfrmBaseQueryManager(Dataset *query, QWidget *parent) : TfrmBaseListManager(query, parent)
{
    btnView = AddToolButton(QStringLiteral("btnView"), QStringLiteral("    查看    "), QStyle::SP_FileDialogContentsView);
    btnRefresh = AddToolButton(QStringLiteral("btnRefresh"), QStringLiteral("    刷新    "), QStyle::SP_BrowserReload);
    btnExcel = AddToolButton(QStringLiteral("btnExcel"), QStringLiteral("导出"), QStyle::SP_DialogSaveButton);
    btnPrint = AddToolButton(QStringLiteral("btnPrint"), QStringLiteral("打印"), QStyle::SP_FileDialogListView);
    btnSet = AddToolButton(QStringLiteral("btnSet"), QStringLiteral("更多"), QStyle::SP_FileDialogInfoView);
    btnClose = AddToolButton(QStringLiteral("btnClose"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    btnPrint->setVisible(false); // until the page names its report kind

    DBGrid = m_grid;
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    N1 = AttachMoreMenu(btnSet, "N1");
    connect(N1, &QAction::triggered, this, &TfrmBaseQueryManager::ColumnSettingsClick);

    connect(btnView, &QToolButton::clicked, this, &TfrmBaseQueryManager::btnViewClick);
    connect(btnRefresh, &QToolButton::clicked, this, &TfrmBaseQueryManager::btnRefreshClick);
    connect(btnExcel, &QToolButton::clicked, this, &TfrmBaseQueryManager::btnExcelClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmBaseQueryManager::btnPrintClick);
    connect(btnClose, &QToolButton::clicked, this, &TfrmBaseQueryManager::btnCloseClick);
    // The double-click goes through RunIfAvailable, so a hidden or disabled view button blocks it
    // as well.
    connect(DBGrid, &QAbstractItemView::doubleClicked, this,
            [this] { RunIfAvailable(btnView, [this] { btnViewClick(); }); });
    // Each move in the list dataset refreshes the record count.
    connect(query, &Dataset::afterScroll, this, [this] { ShowRecordCount(Query()); });

    // Parented to the page, so it is freed with it; it stays closed until AllRows needs it.
    m_all = new Dataset(dm->fdCon, QStringLiteral("fdAllRows"), this);
}

TfrmBaseQueryManager::~TfrmBaseQueryManager()
{
    try {
        m_all->close();
    } catch (const std::exception &) {
    }
}

void TfrmBaseQueryManager::btnViewClick()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("没有数据可查看。"));
        return;
    }
    Guarded([this] { ViewRecord(); });
}

void TfrmBaseQueryManager::btnRefreshClick() { Guarded([this] { RefreshRecord(); }); }

void TfrmBaseQueryManager::btnExcelClick()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("没有数据可导出。"));
        return;
    }
    Guarded([this] { ExportGrid(); });
}

void TfrmBaseQueryManager::btnPrintClick()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("没有数据可打印。"));
        return;
    }
    Guarded([this] { PrintRecord(); });
}

void TfrmBaseQueryManager::btnCloseClick() { close(); }

void TfrmBaseQueryManager::FormShow()
{
    // Hidden unless the page names a report kind, and disabled while no report hook is set.
    btnPrint->setVisible(FReportKind.has_value());
    btnPrint->setEnabled(ReportHook::IsSet());
    TfrmBaseListManager::FormShow();
}

void TfrmBaseQueryManager::SetGridColumns(const QList<QPair<QString, QString>> &columns, const QStringList &summed)
{
    DBGrid->setColumns(columns);
    for (const QString &f : summed)
        DBGrid->setFooter(f, DbGrid::FooterSum);
}

void TfrmBaseQueryManager::SetFieldFormat(const QStringList &fields, NumberFormat format)
{
    for (const QString &f : fields)
        m_formats.append({f, format});
}

void TfrmBaseQueryManager::ApplyFormats(Dataset *ds) const
{
    // Each registered field gets the money, price or count display format from the system
    // settings.
    const SysVars &v = dm->vars;
    for (const auto &[field, format] : m_formats)
        ds->setDisplayFormat(field, format == MoneyFormat ? v.MoneySet : format == PriceFormat ? v.PriceSet : v.CountSet);
}

// Returns false after an error, which is shown after errorPrefix; the last statement that loaded
// is then reloaded so the grid still shows a result.
bool TfrmBaseQueryManager::RunQuery(const QString &errorPrefix, const std::function<QString(QVariantMap &)> &statement)
{
    QVariantMap params;
    QString sql;
    WaitScope wait;
    Dataset *q = Query();
    // Each load resets paging and fetches only the first iPageSize rows.
    const auto load = [this, q](const QString &text, const QVariantMap &values) {
        ResetPage();
        q->close();
        q->setSql(text);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q->setParam(it.key(), it.value());
        q->setFetch(0, dm->vars.iPageSize);
        q->open();
        ApplyFormats(q);
        ShowRecordCount(q);
    };
    try {
        sql = statement(params);
        load(sql, params);
    } catch (const std::exception &e) {
        ShowErrorMsg(errorPrefix + ErrorText(e));
        try {
            // There is nothing to reload when the first run fails, and an error while reloading is
            // dropped.
            if (!m_sql.isEmpty())
                load(m_sql, m_params);
        } catch (const std::exception &) {
        }
        return false;
    }
    // Stored only after a successful load; closing m_all makes AllRows reread the new result.
    m_sql = sql;
    m_params = params;
    m_all->close();
    return true;
}

Dataset *TfrmBaseQueryManager::AllRows()
{
    // Opened lazily and kept until the next successful RunQuery; a fetch of -1 reads every row,
    // using the list dataset's snapshot setting.
    if (!m_all->isOpen()) {
        WaitScope wait;
        m_all->setSql(m_sql);
        m_all->setSnapshotReads(Query()->snapshotReads());
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            m_all->setParam(it.key(), it.value());
        m_all->setFetch(0, -1);
        m_all->open();
        ApplyFormats(m_all);
    }
    return m_all;
}

void TfrmBaseQueryManager::PrintRecord()
{
    if (!FReportKind)
        return;
    // "主表" is the current row of the page; "从表" the whole result, not only the page shown.
    ReportHook::ShowReport(this, {*FReportKind, Query(), AllRows(), QString(), BeginDate(), EndDate()});
}
