/*
 * Maps main-menu entry names to what they open: either a factory creating a work page or a command
 * run modally against the main window. Find looks an entry up by name, ignoring case. The Register
 * functions install callbacks in the hooks of the select, bill, receipt, report, print and query
 * modules, so those modules open the concrete forms here through the hooks. The registrations have
 * to run before those modules call their hooks.
 */
#include "WorkPages.h"
#include "UnitUI.h"
#include "UnitAbout.h"
#include "UnitService.h"
#include "UnitMain.h"
#include "admin/BackupCommands.h"
#include "admin/UnitInitSys.h"
#include "admin/UnitLockSys.h"
#include "admin/UnitModWenTi.h"
#include "admin/UnitSQL.h"
#include "admin/UnitSysSet.h"
#include "baseinfo/UnitEditCustom.h"
#include "baseinfo/UnitEditEmployee.h"
#include "baseinfo/UnitEditSp.h"
#include "baseinfo/UnitGroup.h"
#include "baseinfo/UnitZlCustom.h"
#include "baseinfo/UnitZlEmployee.h"
#include "baseinfo/UnitZlSp.h"
#include "bills/Unit_SXCH.h"
#include "admin/UnitModPWD.h"
#include "admin/UnitUserManager.h"
#include "bills/UnitBaseBillForm.h"
#include "bills/UnitSelectSp.h"
#include "bills/Unit_SXCHBill.h"
#include "db/Dataset.h"
#include "forms/ReceiptHook.h"
#include "forms/ReportHook.h"
#include "forms/UnitBaseQueryLeftManager.h"
#include "forms/UnitHelp.h"
#include "forms/UnitSelectBase.h"
#include "printing/UnitBillReport.h"
#include "printing/UnitPrintBarCode.h"
#include "queries/UnitBillLRSum.h"
#include "queries/UnitEmpSum.h"
#include "queries/UnitKhDzd.h"
#include "queries/UnitKhSum.h"
#include "queries/UnitSXCHDetail.h"
#include "queries/UnitSaleBillReport.h"
#include "queries/UnitSaleReport.h"
#include "queries/UnitSpLR.h"
#include "queries/UnitYsAge.h"
#include "queries/UnitYsGetCount.h"
#include "receipts/UnitViewSKDetail.h"
#include "receipts/Unit_SXSK.h"
#include "receipts/Unit_SXSKBill.h"
#include <QCoreApplication>
#include <QList>

namespace {
// Each call of the factory allocates a new T without a parent, so the caller takes ownership of
// the page.
template <class T>
WorkPages::PageFactory page()
{
    return [] { return new T; };
}

// The form lives on the stack and is destroyed as soon as its modal exec returns.
template <class T>
WorkPages::Command dialog()
{
    return [](QWidget *mainWindow) {
        T form(mainWindow);
        form.exec();
    };
}

// The lock: leaving through "退出系统" ends the program without the exit dialog.
void lockSystem(QWidget *mainWindow)
{
    // An open form with unsaved changes is offered a save first; 取消 leaves the system unlocked.
    if (!TfrmBase::AskSaveOpenForms(mainWindow))
        return;
    TfrmLockSys form(mainWindow);
    form.exec();
    // FExitSystem is set by the lock form only when the user leaves through exit. Any other way
    // out just unlocks.
    if (!form.FExitSystem)
        return;
    // The main window's endApplication callback is preferred when it is set. Otherwise the event
    // loop ends with code 0.
    if (auto *main = qobject_cast<TfrmMain *>(mainWindow); main && main->endApplication)
        main->endApplication();
    else
        QCoreApplication::exit(0);
}

// A type list of ZLTYPE, maintained without picking.
WorkPages::Command typeList(int type)
{
    // The type number is captured, so each entry opens its own list. ShowME is expected to run the
    // dialog itself.
    return [type](QWidget *mainWindow) {
        TfrmGroup form(mainWindow);
        form.ShowME(type);
    };
}

// The goods picked in the goods picker opened for delivery bills, each as its fields.
QList<QVariantMap> pickGoods(QWidget *parent)
{
    QList<QVariantMap> goods;
    TfrmSelectSp picker(parent);
    picker.ShowSpInfo(QStringLiteral("XS"));
    // When nothing was picked, the list stays empty.
    if (picker.FIsSelect) {
        Dataset *q = picker.Query;
        for (int row : picker.SelectedRows()) {
            QVariantMap item;
            // Each picked row becomes a map from field name to that row's value, covering every
            // field of the picker's dataset.
            for (int col = 0; col < q->fieldCount(); ++col)
                item.insert(q->field(col).name, q->value(row, col));
            goods << item;
        }
    }
    // The picker's dataset is closed in both cases, picked or not, before the picker is destroyed.
    picker.Query->close();
    return goods;
}

// The table is built once on first use. Find returns pointers into it, which stay valid for the
// program's life.
const QList<WorkPages::Entry> &table()
{
    // One line per built page or dialog.
    static const QList<WorkPages::Entry> entries = {
        {QStringLiteral("mmOperMan"), page<TfrmUserManager>(), {}},
        {QStringLiteral("mmModWenTi"), {}, dialog<TfrmModWenTi>()},
        {QStringLiteral("mmModPas"), {}, dialog<TfrmModPWD>()},
        {QStringLiteral("mmAbout"), {}, dialog<TfrmAbout>()},
        {QStringLiteral("mmHelp"), {}, [](QWidget *mainWindow) { TfrmHelp::ShowPage(QStringLiteral("index.html"), mainWindow); }},
        {QStringLiteral("N11"), {}, dialog<TfrmService>()},
        {QStringLiteral("mmSpInfo"), page<TfrmZlSp>(), {}},
        {QStringLiteral("mmCustom"), page<TfrmZlCustom>(), {}},
        {QStringLiteral("mmEmp"), page<TfrmZlEmployee>(), {}},
        {QStringLiteral("mmColor"), {}, typeList(1)},
        {QStringLiteral("mmPinPai"), {}, typeList(2)},
        {QStringLiteral("mmSpKG"), {}, typeList(3)},
        {QStringLiteral("mmDW"), {}, typeList(6)},
        {QStringLiteral("mmMoneyType"), {}, typeList(7)},
        {QStringLiteral("mmShType"), {}, typeList(8)},
        {QStringLiteral("mmCarNO"), {}, typeList(9)},
        {QStringLiteral("mmSXCH"), page<TfrmSXCH>(), {}},
        {QStringLiteral("mmSK"), page<TfrmSXSK>(), {}},
        {QStringLiteral("mmBackup"), {}, [](QWidget *mainWindow) {
             BackupCommands::mmBackupClick(mainWindow);
             // After a backup, every home page below the main window refreshes its last-backup
             // line.
             if (mainWindow) // the home page's line of the last checked backup
                 for (TfrmUI *home : mainWindow->findChildren<TfrmUI *>())
                     home->ShowLastBackup();
         }, &BackupCommands::BackupAvailable},
        {QStringLiteral("mmRest"), {}, [](QWidget *mainWindow) {
             // Only a restore that reports success ends the program, without the exit dialog.
             if (BackupCommands::mmRestClick(mainWindow))
                 if (auto *m = qobject_cast<TfrmMain *>(mainWindow))
                     m->EndWithoutExitDialog();
         }},
        {QStringLiteral("mmClean"), {}, dialog<TfrmInitSys>()},
        {QStringLiteral("mmSXCHDetail"), page<TfrmSXCHDetail>(), {}},
        {QStringLiteral("mmYs"), page<TfrmYsGetCount>(), {}},
        {QStringLiteral("mmKhDzd"), page<TfrmKhDzd>(), {}},
        {QStringLiteral("mmYsAge"), page<TfrmYsAge>(), {}},
        {QStringLiteral("mmSpLR"), page<TfrmSpLR>(), {}},
        {QStringLiteral("mmBillLR"), page<TfrmBillLRSum>(), {}},
        {QStringLiteral("N3"), page<TfrmDaySaleBill>(), {}},
        {QStringLiteral("N5"), page<TfrmDaySale>(), {}},
        {QStringLiteral("N6"), page<TfrmMonthSaleBill>(), {}},
        {QStringLiteral("N7"), page<TfrmMonthSale>(), {}},
        {QStringLiteral("N10"), page<TfrmYearSaleBill>(), {}},
        {QStringLiteral("N12"), page<TfrmYearSale>(), {}},
        {QStringLiteral("mmkhsum"), page<TfrmKhSum>(), {}},
        {QStringLiteral("mmEmpSum"), page<TfrmEmpSum>(), {}},
        {QStringLiteral("mmSysSet"), {}, dialog<TfrmSysSet>()},
        {QStringLiteral("mmSQL"), {}, dialog<TfrmSQL>()},
        {QStringLiteral("mmLock"), {}, lockSystem},
    };
    return entries;
}
}

const WorkPages::Entry *WorkPages::Find(const QString &entryName)
{
    // The scan is linear and the first match wins, ignoring case: "MMSXCH" finds mmSXCH. An
    // unknown name gives null.
    for (const Entry &e : table())
        if (e.name.compare(entryName, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

void WorkPages::RegisterAddForms()
{
    // Each of the three base tables gets an add form, which the select forms use to add a record
    // while picking.
    TfrmSelectBase::SetAddForm(QStringLiteral("ZLSPINFO"), [](QWidget *parent) {
        TfrmEditSp f(parent);
        f.AddRecord();
    });
    TfrmSelectBase::SetAddForm(QStringLiteral("ZLCUSTOM"), [](QWidget *parent) {
        TfrmEditCustom f(parent);
        f.AddRecord();
    });
    TfrmSelectBase::SetAddForm(QStringLiteral("ZLEMPLOYEE"), [](QWidget *parent) {
        TfrmEditEmployee f(parent);
        f.AddRecord();
    });
    // The bill forms' type-list picker returns the class name chosen in the group dialog.
    TfrmBaseBillForm::SetTypeListPicker([](QWidget *parent, int type) {
        TfrmGroup f(parent);
        f.ShowME(type);
        return f.FClassName;
    });
}

void WorkPages::RegisterReceiptForms()
{
    ReceiptHook::Set(&TfrmSXSKBill::NewForBill, &TfrmViewSKDetail::ShowFor);
}

void WorkPages::RegisterReportForms()
{
    ReportHook::Set([](QWidget *parent, const ReportRequest &r) {
        // A barcode request carrying neither dataset opens the barcode print dialog instead of a
        // report.
        if (r.kind == BillType::BarCodeBySn && !r.master && !r.detail) {
            TfrmPrintBarCode form(parent);
            form.exec();
            return;
        }
        TfrmBillReport form(parent);
        // Valid dates become midnight of their day. An invalid date becomes a null date-time.
        form.FBeginDate = r.beginDate.isValid() ? r.beginDate.startOfDay() : QDateTime();
        form.FEndDate = r.endDate.isValid() ? r.endDate.startOfDay() : QDateTime();
        // A delivery bill named without its lines is read by number, header and lines.
        if (r.kind == BillType::SXCH && !r.detail && !r.billCode.trimmed().isEmpty())
            form.ShowReport(r.kind, r.billCode);
        else if (r.master || r.detail)
            form.ShowReport(r.kind, r.master ? r.master : r.detail, r.detail ? r.detail : r.master);
        else
            form.ShowReport(r.kind, r.billCode);
    });
    ReportHook::SetPdfWriter(&TfrmBillReport::WritePdf);
    ReportHook::SetPictureMaker([](QWidget *parent, const ReportRequest &r, ReportHook::Picture what) {
        // The picture hook only tells the report whether the picture is for copying; any other
        // value gets the non-copy path.
        TfrmBillReport::MakePicture(parent, r, what == ReportHook::Picture::Copy);
    });
    // The barcode print dialog picks goods through the same picker, with all picked rows.
    TfrmPrintBarCode::SetPickGoods(pickGoods);
}

void WorkPages::RegisterQueryForms()
{
    TfrmBaseQueryLeftManager::SetPickers(
        [](QWidget *parent) {
            // The query forms take only the first picked row. An empty pick gives an empty map.
            const QList<QVariantMap> goods = pickGoods(parent);
            return goods.isEmpty() ? QVariantMap() : goods.first();
        },
        [](QWidget *parent, int type) {
            TfrmGroup f(parent);
            f.ShowME(type);
            return f.FClassName;
        },
        [](QWidget *parent, const QString &billCode) {
            TfrmSXCHBill form(parent);
            // The bill opened by code is only viewed, not edited.
            form.ViewRecord(billCode);
        });
}
