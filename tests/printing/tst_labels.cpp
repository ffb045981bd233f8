/*
 * Drives the barcode label dialog the way a user would. The goods picker is replaced through
 * TfrmPrintBarCode::SetPickGoods, the form's buttons are clicked, and a QTimer polls for whichever
 * modal dialog is active, because each modal dialog blocks the click that opened it until it
 * closes. Picked goods land in dm->fmBarCode, and each row's print count is edited through the
 * grid's spin box. Printing then expands the rows into dm->fmPrintBarCode and into a prepared
 * document whose pages carry barcode or error-box primitives. Other tests call
 * report::barcodePrimitive and report::prepareReport directly to check refusal reasons, and tests
 * that install a picker reset it to empty at the end.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "app/WorkPages.h"
#include "baseinfo/UnitZlSp.h"
#include "bills/UnitSelectSp.h"
#include "forms/ReportHook.h"
#include "core/Money.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "printing/ReportFiller.h"
#include "printing/ReportPreview.h"
#include "printing/ReportStore.h"
#include "printing/ReportTemplate.h"
#include "printing/UnitPrintBarCode.h"
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// Builds one goods record shaped like a picker result: the name is derived from the code
// (goods("A", …) gives SPNAME "商品A"), the price is 12.5, the state is true and the barcode is the
// one given.
QVariantMap goods(const QString &code, const QString &barcode)
{
    return {{QStringLiteral("SPCODE"), code},
            {QStringLiteral("SPNAME"), QStringLiteral("商品") + code},
            {QStringLiteral("SPKG"), QStringLiteral("500ml")},
            {QStringLiteral("SPSN"), barcode},
            {QStringLiteral("SPOUTPRICE"), QVariant::fromValue(Money::fromText(QStringLiteral("12.5")))},
            {QStringLiteral("SPSTATE"), true}};
}

QStringList column(Dataset *ds, const QString &field)
{
    // Reads the field by name on every row, in row order, so a whole column can be compared
    // against a QStringList in a single QCOMPARE.
    QStringList out;
    for (int row = 0; row < ds->recordCount(); ++row)
        out << ds->value(row, ds->fieldIndex(field)).toString();
    return out;
}

// What each page of a prepared label run carries: the barcode's data, or "错误" for an error box.
QStringList barcodesOf(const PreparedDocument &doc)
{
    QStringList out;
    for (const PreparedPage &page : doc.pages)
        for (const Primitive &p : page.items) {
            if (const auto *b = std::get_if<BarcodePrim>(&p))
                out << b->data;
            else if (std::holds_alternative<ErrorBoxPrim>(p))
                out << QStringLiteral("错误");
        }
    return out;
}

// Edits a print-count cell through its editor rather than the dataset, so the delegate's commit
// path is what gets checked. F2 opens the spin box, and Ctrl+A selects the old value so the typed
// digits replace it: typing "3" over "1" gives 3, not 13. Return commits. A failing QVERIFY here
// only leaves this helper.
void typeCount(DbGrid *grid, int row, const QString &count)
{
    const int col = grid->dataset()->fieldIndex(QStringLiteral("SPPRINTQTY"));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, col));
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QSpinBox *>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, count);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits and closes the editor queued
}

} // namespace

// Each private slot is one Qt Test case; errorReasons_data supplies the rows that errorReasons
// runs once each.
class TestLabels : public QObject
{
    Q_OBJECT
private slots:
    void copiesInListOrder();
    void invalidDataIsAnErrorBox();
    void errorReasons_data();
    void errorReasons();
    void thinBarsRefused();
    void fromTheGoodsList();
};

void TestLabels::copiesInListOrder()
{
    // Picks A, N and B. N's barcode is only blanks, so it never reaches the list; A and B start at
    // one copy each, are raised to 3 and 2, and printing must repeat each in list order, 3 + 2 = 5
    // labels.
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    TfrmPrintBarCode::SetPickGoods([](QWidget *) {
        return QList<QVariantMap>{goods(QStringLiteral("A"), QStringLiteral("6901234567892")),
                                  goods(QStringLiteral("N"), QStringLiteral("  ")), // no barcode: skipped
                                  goods(QStringLiteral("B"), QStringLiteral("4006381333931"))};
    });
    TfrmPrintBarCode form;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("打印条码标签"));
    QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
    QCOMPARE(column(dm->fmBarCode, QStringLiteral("SPCODE")), (QStringList{"A", "B"}));
    QCOMPARE(column(dm->fmBarCode, QStringLiteral("SPPRINTQTY")), (QStringList{"1", "1"}));
    typeCount(form.DBGridEh1, 0, QStringLiteral("3"));
    typeCount(form.DBGridEh1, 1, QStringLiteral("2"));
    QCOMPARE(column(dm->fmBarCode, QStringLiteral("SPPRINTQTY")), (QStringList{"3", "2"}));

    QStringList labelCodes, previewed;
    // The timer is parented to the form, so it goes away with the form even if a check fails
    // before stop().
    auto *timer = new QTimer(&form);
    // The report dialog, then its preview of the default label template.
    connect(timer, &QTimer::timeout, [&] {
        // Between two dialogs no modal widget is active, so that tick does nothing.
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        // The isEmpty guard makes the capture and the Yes click happen once, even if more ticks
        // fire before the report dialog closes.
        if (w->objectName() == QLatin1String("frmBillReport") && labelCodes.isEmpty()) {
            labelCodes = column(dm->fmPrintBarCode, QStringLiteral("SPCODE"));
            // clicked once this tick has ended: a timer does not fire inside its own slot
            QTimer::singleShot(0, w, [w] { QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnYes")), Qt::LeftButton); });
        } else if (w->objectName() == QLatin1String("frmPreview")) {
            // The preview's document is read before reject(), while the dialog still exists.
            previewed = barcodesOf(w->findChild<ReportPreview *>()->document());
            static_cast<QDialog *>(w)->reject();
        }
    });
    // The timer must run before the click, because the click only returns after every dialog it
    // opened has closed.
    timer->start(10);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    timer->stop();
    QCOMPARE(labelCodes, (QStringList{"A", "A", "A", "B", "B"}));
    QCOMPARE(previewed, (QStringList{"6901234567892", "6901234567892", "6901234567892", "4006381333931", "4006381333931"}));

    // an empty list prints nothing
    QTest::mouseClick(form.BitBtn4, Qt::LeftButton);
    // BitBtn4 emptied the list, so the next print click must only warn.
    QVERIFY(dm->fmBarCode->isEmpty());
    // The prompt is shown inside the click, so it is scripted before the click.
    prompter.expect(Prompter::Warn, QStringLiteral("没有数据可打印，请点击上面的【添加商品】按钮加入需要打印的商品。"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(prompter.done());
    // Clears the picker hook so later tests fall back to the program's own picker.
    TfrmPrintBarCode::SetPickGoods({});
}

void TestLabels::invalidDataIsAnErrorBox()
{
    TempHome home;
    auto d = OpenTestDm();
    // Loads the stored 40 x 30 label template and feeds four rows straight to the filler, one page
    // per row.
    ReportTemplate t = ReportStore(*d->fdCon).load(QStringLiteral("条码标签40x30"));
    MemorySource rows;
    rows.fields = {QStringLiteral("SPNAME"), QStringLiteral("SPKG"), QStringLiteral("SPOUTPRICE"), QStringLiteral("SPSN")};
    for (const char *sn : {"4006381333931", "12345X", "", "6901234567892"})
        rows.rows << QVector<QVariant>{QStringLiteral("商品"), QString(), QVariant::fromValue(Money::fromText(QStringLiteral("1"))),
                                       QString::fromLatin1(sn)};
    ReportData data;
    data.detail = &rows;
    data.variables = standardVariables(rows.rowCount(), {}, {}, {});
    // Forces every barcode object to EAN-13 whatever type the template stores, so "12345X" fails
    // validation.
    for (ReportBand &b : t.bands)
        for (ReportObject &o : b.objects)
            if (o.kind == ObjectKind::Barcode)
                o.barcode = BarcodeType::Ean13;
    const PreparedDocument doc = report::prepareReport(t, data);
    // Four rows give four pages but only three entries: the row with an empty barcode yields
    // neither a barcode nor an error box, while the row with letters yields the "错误" entry.
    QCOMPARE(doc.pages.size(), 4);
    QCOMPARE(barcodesOf(doc), (QStringList{"4006381333931", "错误", "6901234567892"}));
}

void TestLabels::errorReasons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("data");
    // Type travels as int because the enum is not a registered QTest column type.
    QTest::addColumn<QString>("reason"); // empty: encoded
    QTest::newRow("EAN-13 letters") << int(BarcodeType::Ean13) << "12345X" << "须为12或13位数字";
    QTest::newRow("EAN-13 check digit") << int(BarcodeType::Ean13) << "4006381333932" << "校验位错误";
    QTest::newRow("EAN-13 right") << int(BarcodeType::Ean13) << "4006381333931" << "";
    // 200 and 8000 copies of one letter are each expected to be refused with the same short "too
    // long" reason.
    QTest::newRow("Code 128 too long") << int(BarcodeType::Code128) << QString(200, QLatin1Char('A')) << "条码太长";
    QTest::newRow("QR too long") << int(BarcodeType::QrCode) << QString(8000, QLatin1Char('A')) << "条码太长";
}

// The library's long English errors become short reasons that fit a 40 x 30 label's barcode.
void TestLabels::errorReasons()
{
    QFETCH(int, type);
    QFETCH(QString, data);
    QFETCH(QString, reason);
    // A 37 x 14.5 mm area placed 1.5 mm in from the left edge of the 40 x 30 label.
    const QRectF rect(1.5, 13.5, 37, 14.5);
    const Primitive p = report::barcodePrimitive(BarcodeType(type), data, rect, true);
    if (reason.isEmpty()) {
        QVERIFY(std::holds_alternative<BarcodePrim>(p));
        // Valid data must also come out wider than the 0.2 mm thinnest-bar limit at this size.
        QVERIFY(std::get<BarcodePrim>(p).narrowest > 0.2);
        return;
    }
    QVERIFY(std::holds_alternative<ErrorBoxPrim>(p));
    QCOMPARE(std::get<ErrorBoxPrim>(p).message, reason);
    // drawn at 7 points on one line inside the box
    TextFont font{report::printFamily(QString()), 7};
    // One wrapped line at 37 mm wide means the reason fits the box without being clipped.
    QCOMPARE(report::wrapText(reason, font, rect.width(), true).size(), 1);
}

// A code whose thinnest bar would come out under 0.2 mm on the label is refused before the
// preview or the printer, naming the goods item; the others print.
void TestLabels::thinBarsRefused()
{
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    // A normal EAN-13 next to a 20-letter code that comes out too dense on this label.
    TfrmPrintBarCode::SetPickGoods([](QWidget *) {
        return QList<QVariantMap>{goods(QStringLiteral("A"), QStringLiteral("6901234567892")),
                                  goods(QStringLiteral("L"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"))};
    });
    TfrmPrintBarCode form;
    form.show();
    QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
    bool previewed = false;
    auto *timer = new QTimer(&form);
    connect(timer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        // The "clicked" flag is stored on the dialog itself, so a new dialog starts unflagged.
        if (w && w->objectName() == QLatin1String("frmBillReport") && !w->property("clicked").toBool()) {
            w->setProperty("clicked", true);
            QTimer::singleShot(0, w, [w] {
                QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnYes")), Qt::LeftButton);
                // When printing is refused the report dialog stays open; rejecting it ends its
                // modal loop so the outer click can return.
                if (w->isVisible())
                    static_cast<QDialog *>(w)->reject();
            });
        } else if (w && w->objectName() == QLatin1String("frmPreview")) {
            previewed = true;
            static_cast<QDialog *>(w)->reject();
        }
    });
    timer->start(10);
    // Only the start of the warning is matched, because the measured bar width follows "0.".
    prompter.expectStart(Prompter::Warn, QStringLiteral("商品“L 商品L”的条码“ABCDEFGHIJKLMNOPQRST”在这个标签上太密：最细的线条只有0."));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    timer->stop();
    QVERIFY(prompter.done());
    // The refusal comes before any preview dialog opens.
    QVERIFY(!previewed);
    TfrmPrintBarCode::SetPickGoods({});
}

// The program's own wiring: the goods list opens the label dialog, whose "添加商品" is the goods
// picker; goods without a barcode stay out.
void TestLabels::fromTheGoodsList()
{
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    // A class row is needed because each goods row is inserted with its CLASSID.
    auto cls = d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (PARENTID, CLASSNAME) VALUES (0, '饮料') RETURNING ID"));
    QVERIFY(cls.next());
    const int classId = cls.value(0).toInt();
    // Three goods, the middle one with an empty SPSN; codes are "G" plus the barcode's last three
    // characters, so the empty barcode gives plain "G".
    for (const char *sn : {"6901234567892", "", "4006381333931"})
        d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN, SPOUTPRICE, SPSTATE, CLASSID) VALUES (:c, :n, :s, 2.5, TRUE, %1)").arg(classId),
                       {{QStringLiteral("c"), QStringLiteral("G") + QString::fromLatin1(sn).right(3)},
                        {QStringLiteral("n"), QStringLiteral("货") + QString::fromLatin1(sn)},
                        {QStringLiteral("s"), QString::fromLatin1(sn)}});
    // Registers the program's report forms so that the goods page's button opens the real label
    // dialog and picker.
    WorkPages::RegisterReportForms();
    QStringList added;
    bool asked = false, picked = false;
    {
        TfrmZlSp page;
        page.show();
        QVERIFY(page.btnPrintBarCode->isEnabled());
        auto *timer = new QTimer(&page);
        connect(timer, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            // In the picker, all goods are selected and confirmed; if the picker is still open, it
            // is rejected so the flow can go on.
            if (auto *picker = qobject_cast<TfrmSelectSp *>(w)) {
                picker->btnSelectAll->click();
                picker->btnSelect->click();
                if (picker->isVisible())
                    picker->reject();
                picked = true;
            } else if (w && w->objectName() == QLatin1String("frmPrintBarCode")) {
                auto *form = static_cast<TfrmPrintBarCode *>(w);
                // First tick on the label dialog: "添加商品" is clicked after this tick; a later tick,
                // once the picker is done, reads the list and closes the dialog.
                if (!asked) {
                    asked = true; // clicked once this tick has ended: the picker then comes on a later tick
                    QTimer::singleShot(0, form, [form] { QTest::mouseClick(form->BitBtn3, Qt::LeftButton); });
                } else if (picked) {
                    added = column(dm->fmBarCode, QStringLiteral("SPSN"));
                    form->reject();
                }
            }
        });
        timer->start(10);
        QTest::mouseClick(page.btnPrintBarCode, Qt::LeftButton);
        timer->stop();
    }
    // Resets both hooks so later tests do not reuse this wiring.
    ReportHook::Set({});
    TfrmPrintBarCode::SetPickGoods({});
    // Sorted because the test does not fix the order in which the picker hands goods over.
    added.sort();
    QCOMPARE(added, (QStringList{"4006381333931", "6901234567892"}));
    QVERIFY(!dm->fmBarCode->isOpen()); // closing the dialog closes both tables
}

LANHE_TEST_CLASS(TestLabels)
#include "tst_labels.moc"
