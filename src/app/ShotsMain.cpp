// lanhe_shots: the pictures of the operating manual, taken from the program's own windows on an
// account set of demo data in a temporary program folder (tools/make-manual.sh runs it).
//   lanhe_shots --out DIR [NAME...]   only the pictures named, when names are given
#include "app/AppStart.h"
#include "app/UnitLogin.h"
#include "app/UnitMain.h"
#include "app/UnitSelectDB.h"
#include "bills/DemoData.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/ProgramHome.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include "forms/UnitHelp.h"
#include "forms/UnitProcess.h"
#include "receipts/DemoReceipts.h"
#include "receipts/Unit_SXSKByCus.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {
struct Shot
{
    const char *file;
    // Opens what is pictured: a work page, or a modal dialog (pictured while it waits).
    std::function<void(TfrmMain &)> open;
    // Run once on the first modal dialog before anything is pictured: fills it, or opens the
    // dialog pictured.
    std::function<void(QDialog *)> inDialog = {};
};

void entry(TfrmMain &main, const char *name)
{
    main.entry(QLatin1String(name))->trigger();
}

void click(QWidget *in, const char *button)
{
    if (auto *b = in->findChild<QAbstractButton *>(QLatin1String(button)))
        b->click();
    else
        std::fprintf(stderr, "没有按钮 %s\n", button);
}

// Presses a key where the keyboard is in the window of w.
void press(QWidget *w, int key)
{
    QWidget *target = w->window()->focusWidget() ? w->window()->focusWidget() : w;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier), up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
}

// 按客户收款 with an amount spread over the first customer's bills: Enter in the customer box
// opens the picker, where Enter searches and Enter takes the first customer.
void receiptByCustomer(QDialog *d)
{
    auto *form = qobject_cast<TfrmSXSKByCus *>(d);
    if (!form)
        return;
    form->edtMoney->setText(QStringLiteral("3000"));
    QTimer::singleShot(0, [] {
        if (QWidget *picker = QApplication::activeModalWidget()) {
            press(picker, Qt::Key_Return);
            press(picker, Qt::Key_Return);
        }
    });
    form->edtCustom->setFocus();
    press(form->edtCustom, Qt::Key_Return);
}

// The statement of the customer with the most approved bills.
void statement(TfrmMain &main)
{
    entry(main, "mmKhDzd");
    DbQuery q = dm->fdCon->exec(QStringLiteral(
        "SELECT FIRST 1 C.CUSCODE || ')' || C.CUSNAME FROM BUSBILL B JOIN ZLCUSTOM C ON C.CUSCODE = B.CUSCODE "
        "WHERE B.ISSH GROUP BY C.CUSCODE, C.CUSNAME ORDER BY COUNT(*) DESC"));
    auto *box = main.pageStack->currentWidget()->findChild<QComboBox *>(QStringLiteral("cbbCustom"));
    if (box && q.next())
        box->setEditText(q.value(0).toString());
}

// A page's button, the page opened by its menu entry first.
std::function<void(TfrmMain &)> onPage(const char *menuEntry, const char *button)
{
    return [=](TfrmMain &main) {
        entry(main, menuEntry);
        click(main.pageStack->currentWidget(), button);
    };
}

std::function<void(TfrmMain &)> page(const char *menuEntry)
{
    return [=](TfrmMain &main) { entry(main, menuEntry); };
}

template <class T>
std::function<void(TfrmMain &)> dialog()
{
    return [](TfrmMain &main) {
        T form(&main);
        form.exec();
    };
}

const QList<Shot> &Shots()
{
    static const QList<Shot> shots = {
        {"selectdb.png", dialog<TfrmSelectDB>()},
        {"login.png", dialog<TfrmLogin>()},
        {"home.png", [](TfrmMain &) {}},
        {"goods.png", page("mmSpInfo")},
        {"goods-edit.png", onPage("mmSpInfo", "btnAdd")},
        {"customers.png", page("mmCustom")},
        {"customer-edit.png", onPage("mmCustom", "btnAdd")},
        {"employees.png", page("mmEmp")},
        {"typelist.png", page("mmDW")},
        {"billlist.png", page("mmSXCH")},
        {"bill.png", onPage("mmSXCH", "btnView")},
        {"bill-new.png", onPage("mmSXCH", "btnAdd")},
        {"receipts.png", page("mmSK")},
        {"receipt-new.png", onPage("mmSK", "btnAdd")},
        {"receipt-customer.png", onPage("mmSK", "btnCusSK"), receiptByCustomer},
        {"report-detail.png", page("mmSXCHDetail")},
        {"report-ys.png", page("mmYs")},
        {"report-statement.png", statement},
        {"report-age.png", page("mmYsAge")},
        {"report-profit.png", page("mmSpLR")},
        {"report-billprofit.png", page("mmBillLR")},
        {"report-day.png", page("N5")},
        {"report-month-bill.png", page("N6")},
        {"report-customer.png", page("mmkhsum")},
        {"report-employee.png", page("mmEmpSum")},
        {"print.png", onPage("mmSXCH", "btnPrint")},
        {"designer.png", onPage("mmSXCH", "btnPrint"), [](QDialog *d) { click(d, "btnDes"); }},
        {"labels.png", onPage("mmSpInfo", "btnPrintBarCode")},
        {"import.png", onPage("mmSpInfo", "btnPrint")},
        {"sysset.png", page("mmSysSet")},
        {"operators.png", page("mmOperMan")},
        {"init.png", page("mmClean")},
        {"sql.png", page("mmSQL")},
        {"exit.png", [](TfrmMain &main) { main.close(); }},
        {"help.png", [](TfrmMain &main) {
             entry(main, "mmHelp");
             // Pictured as a modal window: shown again by exec.
             if (TfrmHelp *help = TfrmHelp::Current()) {
                 help->Open(QStringLiteral("bill.html"));
                 help->hide();
                 help->exec();
             }
         }},
    };
    return shots;
}

// Pictures are kept at most this wide, so that they fit the help window unscaled.
constexpr int MaxWidth = 960;

bool save(QWidget *w, const QString &path)
{
    QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB888);
    if (image.width() > MaxWidth)
        image = image.scaledToWidth(MaxWidth, Qt::SmoothTransformation);
    return image.save(path, "PNG", 0); // 0: the smallest file
}

// Waits, letting the windows paint and the pages load.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QDialog *frontDialog()
{
    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    return qobject_cast<TfrmProcess *>(d) ? nullptr : d;
}

// Takes one picture; false when it could not be saved.
bool take(TfrmMain &main, const Shot &shot, const QString &path)
{
    bool taken = false, stepped = !shot.inDialog;
    QTimer poll;
    poll.setInterval(300);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog *d = frontDialog();
        if (!d)
            return;
        if (!stepped) {
            stepped = true;
            // Outside this call, so that the poll sees the dialog the step opens.
            QTimer::singleShot(0, d, [&shot, d] { shot.inDialog(d); });
            return;
        }
        if (!taken) {
            settle(300);
            taken = save(d, path);
        }
        // Leaves without the question about unsaved changes: nothing pictured is stored.
        d->QDialog::done(QDialog::Rejected);
    });
    poll.start();
    shot.open(main);
    poll.stop();
    if (!taken) {
        settle(600);
        taken = save(&main, path);
    }
    main.mmCloseClick();
    settle(100);
    // The closed pages go now, as they would on return to the event loop (this tool runs none).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return taken;
}

void makeDemoSet()
{
    AccountSets::EnsureDataFolder();
    DbConnection conn(QStringLiteral("shots"));
    conn.setParams(AccountSets::LocalParams(AccountSets::LocalPath(QStringLiteral("001"))));
    conn.open();
    SchemaUpgrade::Upgrade(conn, SchemaUpgrade::AccountSet);
    DemoOptions opt;
    opt.goods = 60;
    opt.customers = 20;
    opt.employees = 6;
    opt.bills = 150;
    opt.days = 90;
    FillDemoData(conn, opt);
    FillDemoReceipts(conn, 40, opt.randomStart);
    conn.exec(QStringLiteral("UPDATE ZLCOMPANY SET COMPANYNAME = '岚禾商贸有限公司'"));
    conn.close();
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(LANHE_VERSION));
    ApplyApplicationSettings();
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("用演示数据拍下操作手册的图片"));
    p.addHelpOption();
    p.addOption({QStringLiteral("out"), QStringLiteral("图片的文件夹"), QStringLiteral("dir")});
    p.addPositionalArgument(QStringLiteral("name"), QStringLiteral("只拍这些图片"), QStringLiteral("[name...]"));
    p.process(app);
    const QString out = p.value(QStringLiteral("out"));
    if (out.isEmpty() || !QDir().mkpath(out)) {
        std::fprintf(stderr, "请用 --out 指定图片的文件夹\n");
        return 2;
    }
    const QStringList only = p.positionalArguments();

    QTemporaryDir home;
    SetProgramDir(home.path());
    UseOwnEngineLockDir();
    int failed = 0;
    try {
        makeDemoSet();
        G().CurDBName = QStringLiteral("001");
        G().DBType = DbLocal;
        Tdm data;
        if (!data.DataModuleCreate())
            return 1;
        data.vars.HelpTip = 0;
        G().CurUserCode = QStringLiteral("admin");
        G().CurUserName = QStringLiteral("admin");
        TfrmMain main;
        main.startProcess = [](const QString &, const QStringList &) { return false; };
        main.endApplication = [] {};
        main.FormCreate();
        main.ShowHomePage();
        main.resize(1280, 720);
        main.show();
        settle(500);
        for (const Shot &shot : Shots()) {
            const QString file = QString::fromLatin1(shot.file);
            if (!only.isEmpty() && !only.contains(file) && !only.contains(QFileInfo(file).baseName()))
                continue;
            const bool ok = take(main, shot, QDir(out).filePath(file));
            std::printf("%s %s\n", ok ? "拍下" : "失败", shot.file);
            std::fflush(stdout);
            failed += ok ? 0 : 1;
        }
        main.EndWithoutExitDialog();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
        return 1;
    }
    return failed ? 1 : 0;
}
