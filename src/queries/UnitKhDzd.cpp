/*
 * One customer's statement, held in two memory tables owned by the form. RefreshRecord fetches a
 * CustomerBalance::Statement for the chosen customer and period and copies it into the tables with
 * KhDzd::Fill. m_loaded marks when m_statement and the tables match; printing and the single PDF
 * export depend on it. The batch export runs KhDzd::WriteAll straight from the database, with a
 * TfrmKhDzdBatch window for progress and cancel.
 */
#include "UnitKhDzd.h"
#include "KhDzdData.h"
#include "UnitKhDzdBatch.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include "forms/UnitSelectCustom.h"
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace {
// Each call makes a new named memory Dataset; the constructor gives each one the form as parent
// right after.
Dataset *memoryTable(const char *name)
{
    return new Dataset(nullptr, QLatin1String(name));
}
}

// The base class gets a fresh memory table as its query; fmKhDzd below is that same table, fetched
// back through Query().
TfrmKhDzd::TfrmKhDzd(QWidget *parent) : TfrmBaseQueryLeftManager(memoryTable("fmKhDzd"), parent)
{
    setObjectName(QStringLiteral("frmKhDzd"));
    setWindowTitle(QStringLiteral("客户对账单"));
    FMenuName = QStringLiteral("mmKhDzd");
    SetReportKind(BillType::KhDzd);
    fmKhDzd = Query();
    fmKhDzd->setParent(this);
    fmKhDzdHead = memoryTable("fmKhDzdHead");
    fmKhDzdHead->setParent(this);
    // Filling from an empty Statement defines the fields of both tables before any customer is
    // chosen, so the display formats and grid columns below have fields to attach to.
    KhDzd::Fill(CustomerBalance::Statement(), *fmKhDzdHead, *fmKhDzd);
    fmKhDzd->openMemory(); // no lines before a customer is chosen
    for (const char *f : {"YSMONEY", "GETMONEY", "BALANCE"})
        fmKhDzd->setDisplayFormat(QLatin1String(f), dm->vars.MoneySet);
    // The whole statement is one memory table: no pages to turn.
    pnlPage->setVisible(false);

    auto *customer = new QWidget(tsLeft);
    auto *grid = new QGridLayout(customer);
    grid->setContentsMargins(0, 0, 0, 0);
    cbbCustom = new PickerCombo([this] { return TfrmSelectCustom::PickText(this); }, true, customer);
    cbbCustom->setObjectName(QStringLiteral("cbbCustom"));
    cbbCustom->setToolTip(QStringLiteral("按F4或点击下拉按钮选择客户"));
    auto *label = new QLabel(QStringLiteral("对账客户"), customer);
    label->setBuddy(cbbCustom);
    grid->addWidget(label, 0, 0);
    grid->addWidget(cbbCustom, 0, 1);
    grid->setColumnStretch(1, 1);
    AddLeftWidget(customer);
    AddMonthPresets();
    AddNote(QStringLiteral("提醒：只统计已审核的送货单和收款单；批量生成为期末欠款不为零的每个客户各生成一份PDF对账单"));
    btnCount->setText(QStringLiteral("生成对账单"));
    // Any text change that is not blank reloads the statement, including a choice made through the
    // picker.
    connect(cbbCustom, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!text.trimmed().isEmpty())
            Guarded([this] { RefreshRecord(); });
    });

    btnPdf = AddToolButton(QStringLiteral("btnPdf"), QStringLiteral("导出PDF"), QStyle::SP_DriveFDIcon);
    btnPdfAll = AddToolButton(QStringLiteral("btnPdfAll"), QStringLiteral("批量生成"), QStyle::SP_DirIcon);
    btnPdfAll->setToolTip(QStringLiteral("为期末欠款不为零的每个客户生成一份PDF对账单"));
    // "退出" stays the last command.
    m_toolLayout->removeWidget(btnClose);
    // Inserting at count() - 1 puts the button just before the layout's last item.
    m_toolLayout->insertWidget(m_toolLayout->count() - 1, btnClose);
    connect(btnPdf, &QToolButton::clicked, this, [this] { RunIfAvailable(btnPdf, [this] { btnPdfClick(); }); });
    connect(btnPdfAll, &QToolButton::clicked, this, [this] { RunIfAvailable(btnPdfAll, [this] { btnPdfAllClick(); }); });

    SetGridColumns({{QStringLiteral("DDATE"), QStringLiteral("日期")},
                    {QStringLiteral("BILLKIND"), QStringLiteral("摘要")},
                    {QStringLiteral("BILLCODE"), QStringLiteral("单据编号")},
                    {QStringLiteral("BUSBILLCODE"), QStringLiteral("送货单号")},
                    {QStringLiteral("YSMONEY"), QStringLiteral("应收金额")},
                    {QStringLiteral("GETMONEY"), QStringLiteral("收款金额")},
                    {QStringLiteral("BALANCE"), QStringLiteral("欠款余额")},
                    {QStringLiteral("BILLNOTE"), QStringLiteral("备注说明")}},
                   {QStringLiteral("YSMONEY"), QStringLiteral("GETMONEY")});
    const std::pair<const char *, int> widths[] = {{"DDATE", 100}, {"BILLKIND", 80}, {"BILLCODE", 170}, {"BUSBILLCODE", 170},
                                                   {"YSMONEY", 110}, {"GETMONEY", 110}, {"BALANCE", 120}, {"BILLNOTE", 260}};
    for (const auto &[field, width] : widths)
        DBGrid->setFieldWidth(QLatin1String(field), width);
}

void TfrmKhDzd::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    // Rights may have switched them off already; without the report engine they stay off too.
    if (!ReportHook::CanWritePdf()) {
        btnPdf->setEnabled(false);
        btnPdfAll->setEnabled(false);
    }
}

bool TfrmKhDzd::PeriodValid()
{
    // Equal dates are accepted and give a one-day period.
    if (dDate1->date() <= dDate2->date())
        return true;
    ShowWarnMsg(QStringLiteral("开始日期不能晚于结束日期。"));
    dDate1->setFocus();
    return false;
}

void TfrmKhDzd::RefreshRecord()
{
    // The customer code is the text before ")"; for "C001)Acme" this is "C001".
    const QString code = TextBefore(cbbCustom->currentText(), QStringLiteral(")")).trimmed();
    if (code.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择对账客户。"));
        cbbCustom->setFocus();
        return;
    }
    if (!PeriodValid())
        return;
    WaitScope wait;
    // Cleared before the fetch: if StatementOf or Fill throws, printing and export stay off
    // instead of using a half-replaced statement.
    m_loaded = false;
    m_statement = CustomerBalance::StatementOf(*dm->fdCon, code, dDate1->date(), dDate2->date());
    KhDzd::Fill(m_statement, *fmKhDzdHead, *fmKhDzd);
    m_loaded = true;
    ShowRecordCount(fmKhDzd);
}

void TfrmKhDzd::ViewRecord()
{
    const QString kind = fmKhDzd->fieldByName(QStringLiteral("BILLKIND")).asString();
    // For a receipt line the code in BUSBILLCODE is opened; for any other line, BILLCODE. A line
    // whose chosen column is blank gets the warning.
    const QString code = fmKhDzd->fieldByName(kind == CustomerBalance::StatementRow::KindText(CustomerBalance::StatementRow::Receipt)
                                                  ? QStringLiteral("BUSBILLCODE")
                                                  : QStringLiteral("BILLCODE"))
                             .asString()
                             .trimmed();
    if (code.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择一张送货单或收款单。"));
        return;
    }
    ViewBill(this, code);
}

ReportRequest TfrmKhDzd::Request() const
{
    ReportRequest r;
    r.kind = BillType::KhDzd;
    r.master = fmKhDzdHead;
    r.detail = fmKhDzd;
    // The dates come from the loaded statement, not the date edits, so the printout matches what
    // is shown even after the period was changed.
    r.beginDate = m_statement.begin;
    r.endDate = m_statement.end;
    return r;
}

void TfrmKhDzd::PrintRecord()
{
    // Without a loaded statement this does nothing, with no message.
    if (!m_loaded)
        return;
    ReportHook::ShowReport(this, Request());
}

void TfrmKhDzd::btnPdfClick()
{
    if (!m_loaded) {
        ShowWarnMsg(QStringLiteral("请先选择客户生成对账单。"));
        return;
    }
    QString file = Prompter::instance()->saveFileName(
        QStringLiteral("导出PDF"), KhDzd::FileName(m_statement.cusCode, m_statement.begin, m_statement.end),
        QStringLiteral("PDF文件 (*.pdf)"));
    file = file.trimmed();
    if (file.isEmpty())
        return;
    // The extension is added unless one is present in any case: "report" becomes "report.pdf",
    // while "A.PDF" stays as it is.
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    // The replace question comes after the extension is added, so it checks the file that is
    // actually written.
    if (!AskReplaceFiles({file}))
        return;
    try {
        // The wait scope ends inside the try, before any message box appears.
        WaitScope wait(QStringLiteral("正在生成PDF文件......"));
        KhDzd::WritePdf(m_statement, file);
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("导出失败：") + ErrorText(e));
        return;
    }
    ShowInfoMsg(QStringLiteral("已成功导出到：") + QDir::toNativeSeparators(file));
}

void TfrmKhDzd::btnPdfAllClick()
{
    if (!PeriodValid())
        return;
    const QString folder = Prompter::instance()->folderName(QStringLiteral("选择对账单的保存位置"), QString()).trimmed();
    if (folder.isEmpty())
        return;
    if (!QDir(folder).exists()) {
        ShowWarnMsg(QStringLiteral("文件夹不存在：") + QDir::toNativeSeparators(folder));
        return;
    }
    // show plus processEvents paints the progress window before WriteAll's first query. After
    // that, each Step keeps events flowing, and a cancel takes effect at the next progress call.
    TfrmKhDzdBatch progress(this);
    progress.show();
    QCoreApplication::processEvents();
    const KhDzd::BatchResult r = KhDzd::WriteAll(*dm->fdCon, folder, dDate1->date(), dDate2->date(),
                                                 [&](int done, int total) { return progress.Step(done, total); });
    progress.hide();
    const QString where = QDir::toNativeSeparators(folder);
    // An error is reported first, even after a cancel, and counts the files that stay. Next comes
    // no customers, then cancelled, then done.
    if (!r.error.isEmpty())
        ShowErrorMsg(QStringLiteral("生成对账单失败：%1\n已生成%2份对账单，保存在：%3").arg(r.error).arg(r.files.size()).arg(where));
    else if (r.total == 0)
        ShowInfoMsg(QStringLiteral("没有期末欠款不为零的客户，未生成对账单。"));
    else if (r.cancelled)
        ShowInfoMsg(QStringLiteral("已取消。已生成%1份对账单，保存在：%2").arg(r.files.size()).arg(where));
    else
        ShowInfoMsg(QStringLiteral("已生成%1份对账单，保存在：%2").arg(r.files.size()).arg(where));
}
