/*
 * Tests of the delivery bill entry form TfrmSXCHBill, driven through scans, typed cells, keys and
 * clicks as an operator would drive it. Each test creates a TempHome, fills a fresh database
 * through openSet, builds the form and registers its steps with WhenModal, so those steps run
 * while the form is open under AddRecord, EditRecord or ViewRecord. Every message the form may
 * show must first be queued on the ScriptedPrompter, in the order it will come. After the form
 * closes, the test reads BUSBILL, BUSBILL_2 and SKFKBILL to check what the form stored.
 */
#include "BillsTestSupport.h"
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "baseinfo/InputCode.h"
#include "bills/UnitQueryPrice.h"
#include "bills/BillGridDelegate.h"
#include "bills/UnitSelectSp.h"
#include "bills/Unit_SXCHBill.h"
#include "bills/Unit_strGridColSet.h"
#include "core/AppGlobals.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// Runs SQL with named parameters on the data module's connection and ignores any result; the
// fixtures and the tests' own setup use it.
void exec(const QString &sql, const QVariantMap &p = {}) { dm->fdCon->exec(sql, p); }
// Reads the single value of a query as an int, used here for COUNT(*) checks.
int count(const QString &sql) { return Scalar(sql).toInt(); }

// Inserts an active goods item with cost 6.3333 and unit '把'. f1 and f2 go to SPFIELD1 and
// SPFIELD2, which the price-level tests read as the level-two and level-three prices.
void addGoods(const QString &code, const QString &name, const QString &sn, const QString &outPrice,
              const QString &f1 = QString(), const QString &f2 = QString())
{
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN, SPOUTPRICE, SPINPRICE, SPFIELD1, SPFIELD2, SPSTATE, SPDW) "
                        "VALUES (:c, :n, :sn, :p, 6.3333, :f1, :f2, TRUE, '把')"),
         {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}, {QStringLiteral("sn"), sn},
          {QStringLiteral("p"), outPrice}, {QStringLiteral("f1"), f1}, {QStringLiteral("f2"), f2}});
}

// A customer K1 of the given price level, a handler and five goods; two share a barcode.
std::unique_ptr<Tdm> openSet(const QString &level = QString())
{
    // The returned data module must stay alive for the whole test, so every test keeps it in `d`.
    auto d = OpenTestDm();
    // Starts as admin; operatorWithoutApprovalRight switches to E1 later.
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
    // Two-decimal formats for price, quantity and money, which is why totals and derived cells
    // show as "30.00" or "45.00".
    d->vars.PriceSet = d->vars.CountSet = d->vars.MoneySet = QStringLiteral("0.00");
    // CUSFIELD1 carries the customer's price level. An empty level means level one, where the
    // scanned line keeps the preset SPOUTPRICE. The apostrophe in the name checks that the name is
    // quoted correctly wherever it goes.
    exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSADDR, CUSPHONE, CUSMAN, CUSSTATE, CUSFIELD1) "
                        "VALUES ('K1', 'O''Brien 五金', '河东路1号', '0571-1', '王五', TRUE, :lv)"),
         {{QStringLiteral("lv"), level}});
    exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE) VALUES ('E1', '张伟', TRUE)"));
    // G1 has a level-two price of 12.5. G2 and G3 share barcode 690009, so scanning it opens the
    // goods picker. G4 has a level-three price of 88. G5's level-three price "x1" cannot be read
    // as a number, so scanning it under level three gives an error.
    addGoods(QStringLiteral("G1"), QStringLiteral("扳手"), QStringLiteral("690001"), QStringLiteral("10"), QStringLiteral("12.5"));
    addGoods(QStringLiteral("G2"), QStringLiteral("钳子"), QStringLiteral("690009"), QStringLiteral("20"));
    addGoods(QStringLiteral("G3"), QStringLiteral("锤子"), QStringLiteral("690009"), QStringLiteral("30"));
    addGoods(QStringLiteral("G4"), QStringLiteral("大扳手"), QStringLiteral("690004"), QStringLiteral("100"), QString(), QStringLiteral("88"));
    addGoods(QStringLiteral("G5"), QStringLiteral("坏价"), QStringLiteral("690005"), QStringLiteral("5"), QString(), QStringLiteral("x1"));
    return d;
}

// Returns the shown text of the chosen columns of one row, in the order given, so a whole line can
// be compared in one QCOMPARE.
QStringList cols(TfrmSXCHBill *f, int row, std::initializer_list<int> which)
{
    QStringList out;
    for (int c : which)
        out << f->Cell(row, c);
    return out;
}

// Each stored line of a bill as all its columns joined with '|', ordered by SH. Comparing these
// strings catches a change in any column, not only the ones a test names.
QStringList storedLines(const QString &code)
{
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT * FROM BUSBILL_2 WHERE BILLCODE=:c ORDER BY SH"), {{QStringLiteral("c"), code}});
    QStringList out;
    while (q.next()) {
        QStringList c;
        for (int i = 0; i < q.columnCount(); ++i)
            c << q.value(i).toString();
        out << c.join(QLatin1Char('|'));
    }
    return out;
}

// The highest bill code, which these tests treat as the bill just saved, since each run starts
// from an empty database.
QString lastBill() { return Scalar(QStringLiteral("SELECT FIRST 1 BILLCODE FROM BUSBILL ORDER BY BILLCODE DESC")).toString(); }

// Ticks or clears a column in "表格列设置" and saves; the number of columns listed.
int showColumn(TfrmSXCHBill *f, ScriptedPrompter &p, int col, bool shown)
{
    // Counts the rows the column dialog lists; hiddenColumnStaysHidden expects 13 because the cost
    // column has no caption.
    int listed = 0;
    WhenModal<TfrmstrGridColSet>([&](TfrmstrGridColSet *s) {
        listed = s->lvCol->topLevelItemCount();
        // Finds the dialog row by the grid header's caption in list column 1 and sets the check
        // box in list column 0. first() expects the caption to be listed.
        const QString caption = f->strGrid->horizontalHeaderItem(col)->text();
        s->lvCol->findItems(caption, Qt::MatchExactly, 1).first()->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
        // The confirmation and then the success notice are queued before the click, in the order
        // the dialog shows them.
        p.expect(Prompter::Ask, QStringLiteral("确定要设置当前表格列参数吗？"), true);
        p.expect(Prompter::Info, QStringLiteral("设置成功。"));
        s->btnSave->click();
    });
    // N3 opens the column dialog; the WhenModal step above then acts on it.
    f->N3->trigger();
    return listed;
}

// Asked after a successful save when the operator may approve; the tests mostly answer "no" so the
// bill stays unapproved.
const QString kAskApprove = QStringLiteral("单据保存成功，审核后单据正式生效，是否审核？");
// Asked when a changed bill is closed. Choice 1 closes without saving, 0 saves, 2 cancels and -1
// stands for Escape, as closingAsksToSave uses them.
const QString kAskSave = QStringLiteral("单据已修改，是否保存？");
}

class TestBillForm : public QObject
{
    Q_OBJECT
private slots:
    void enterWalksTheLineAndSavesOnLastRow();
    void gridKeysKeepRestoreAndLeave();
    void barcodeTwiceUnknownAndShared();
    void priceRuleThroughTheForm_data();
    void priceRuleThroughTheForm();
    void amountTypedOnlyMovesItsOwnLine();
    void loadThenSaveUnchangedKeepsRows();
    void failedSaveLeavesScreenAndDatabase();
    void readOnlyAfterSaveUntilNew();
    void operatorWithoutApprovalRight();
    void extraRowTypedCodeSavedAndReloaded();
    void typedInputCodeMatchesEitherCode();
    void hiddenColumnStaysHidden();
    void deleteRowKeepsNumbers();
    void printsTheStoredBill();
    void overflowShowsWhileTyping();
    void closingAsksToSave();
    void negativePriceAndZeroQuantityAsk();
    void typedNumbersReadOrRefused_data();
    void typedNumbersReadOrRefused();
    void headerMoneyTyped_data();
    void headerMoneyTyped();
    void staleBillNotSavedOver();
};

// Enter walks a line's editable cells, skipping the amount, and Enter on the note of the last row
// saves the bill.
void TestBillForm::enterWalksTheLineAndSavesOnLastRow()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    QString shownCode;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        // The scanner's Enter without a customer: a notice, and no button pressed.
        p.expect(Prompter::Info, QStringLiteral("请选择送货客户名称。"));
        // Scanning before the head is filled only shows a notice and adds no line.
        scan(&f, QStringLiteral("690001"));
        QVERIFY(p.done());
        QVERIFY(f.Cell(0, ColCode).isEmpty());
        // With the head filled, the same scan is accepted.
        header(&f);
        scan(&f, QStringLiteral("690001"));
        // Focus stays in the barcode box with its text selected, so the next scan replaces it.
        QCOMPARE(QApplication::focusWidget(), f.edtSN);
        QCOMPARE(f.edtSN->selectedText(), QStringLiteral("690001"));
        // A scanned line has quantity 1, price 10 from SPOUTPRICE, rate 1, price after discount
        // 10.00, amount 10.00 and cost 6.3333.
        QCOMPARE(cols(&f, 0, {ColCode, ColQty, ColPrice, ColRate, ColJkPrice, ColAmount, ColCost}),
                 QStringList({"G1", "1", "10", "1", "10.00", "10.00", "6.3333"}));
        QVERIFY(f.isVisible());

        typeCell(&f, 0, ColQty, QStringLiteral("3"));
        // The amount column is not in this list: Enter after the discounted price goes to the
        // note, not to the amount.
        const int expected[] = {ColPrice, ColRate, ColJkPrice, ColNote};
        for (int col : expected) {
            keyToFocus(Qt::Key_Return);
            QCOMPARE(f.strGrid->currentColumn(), col);
            QCOMPARE(f.strGrid->currentRow(), 0);
        }
        typeText(QApplication::focusWidget(), QStringLiteral("急件"));
        // Enter on the note moves to the next row's code cell. The total is now 3 × 10 = 30.00.
        keyToFocus(Qt::Key_Return);
        QCOMPARE(f.strGrid->currentRow(), 1);
        QCOMPARE(f.strGrid->currentColumn(), int(ColCode));
        QCOMPARE(f.Cell(0, ColNote), QStringLiteral("急件"));
        QCOMPARE(f.edtSumMoney->text(), QStringLiteral("30.00"));

        // Enter on the note of the last row saves.
        typeCell(&f, f.strGrid->rowCount() - 1, ColNote, QStringLiteral("x"));
        p.expect(Prompter::Ask, kAskApprove, false);
        keyToFocus(Qt::Key_Return);
        QVERIFY(p.done());
        shownCode = f.edtCode->text();
    });
    // The bill was saved but not approved, because the approval question was declined.
    f.AddRecord();
    QVERIFY(f.HasStored());
    QCOMPARE(shownCode, lastBill());
    QCOMPARE(storedLines(shownCode).size(), 1);
    // Money is stored with four decimals.
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLMONEY FROM BUSBILL")).toString(), QStringLiteral("30.0000"));
}

// Enter on a code left as it was keeps the line; Esc puts back what a cell held; Tab and
// Shift+Tab leave the grid (Ctrl+Tab walks its cells); F2 saves and leaves the focus on "新建".
void TestBillForm::gridKeysKeepRestoreAndLeave()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        // A whole goods code plus Enter takes the goods and moves to the quantity.
        typeCell(&f, 0, ColCode, QStringLiteral("G1"));
        keyToFocus(Qt::Key_Return);
        QCOMPARE(f.strGrid->currentColumn(), int(ColQty));
        typeText(QApplication::focusWidget(), QStringLiteral("5"));
        keyToFocus(Qt::Key_Return);
        typeText(QApplication::focusWidget(), QStringLiteral("9"));
        keyToFocus(Qt::Key_Return);
        // 5 × 9 gives an amount of 45.00, while the typed price stays as "9".
        QCOMPARE(cols(&f, 0, {ColQty, ColPrice, ColAmount}), QStringList({"5", "9", "45.00"}));

        // Back on the filled code: Enter moves on, quantity and price stay.
        f.strGrid->FocusCell(0, ColCode);
        keyToFocus(Qt::Key_Return);
        QCOMPARE(f.strGrid->currentColumn(), int(ColQty));
        QCOMPARE(cols(&f, 0, {ColCode, ColQty, ColPrice, ColAmount}), QStringList({"G1", "5", "9", "45.00"}));

        // Esc after typing: the cell and the totals are as before.
        typeText(QApplication::focusWidget(), QStringLiteral("70"));
        QCOMPARE(f.edtSumMoney->text(), QStringLiteral("630.00"));
        // Esc cancels only the cell edit: the form stays open and focus returns to the grid.
        keyToFocus(Qt::Key_Escape);
        QVERIFY(f.isVisible());
        QCOMPARE(cols(&f, 0, {ColQty, ColAmount}), QStringList({"5", "45.00"}));
        QCOMPARE(f.edtSumMoney->text(), QStringLiteral("45.00"));
        QCOMPARE(QApplication::focusWidget(), f.strGrid);

        // Ctrl+Tab stays in the grid; Tab leaves it for the discount, Shift+Tab comes back to it.
        f.strGrid->FocusCell(0, ColQty);
        // Ctrl+Tab moves one column right and keeps focus inside the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(f.strGrid->currentColumn(), int(ColQty) + 1);
        QVERIFY(f.strGrid->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == f.strGrid);
        keyToFocus(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.edtYhMoney);
        QTest::keyClick(f.edtYhMoney, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() == f.strGrid || f.strGrid->isAncestorOf(QApplication::focusWidget()));
        // A second Shift+Tab goes from the grid back to the barcode box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f.edtSN);

        QCOMPARE(f.btnSave->text(), QStringLiteral("保存(F2)"));
        p.expect(Prompter::Ask, kAskApprove, false);
        // F2 saves. After the approval question is declined, focus lands on "新建", and Return there
        // starts a new bill with saving enabled again.
        keyToFocus(Qt::Key_F2);
        QVERIFY(p.done());
        QCOMPARE(QApplication::focusWidget(), f.btnAdd);
        keyToFocus(Qt::Key_Return); // "新建"
        QVERIFY(f.btnSave->isEnabled());
    });
    f.AddRecord();
    QVERIFY(p.done());
    // The one stored line holds the quantity and price kept after the Esc above.
    QCOMPARE(Scalar(QStringLiteral("SELECT SPQTY || '/' || SPPRICE FROM BUSBILL_2")).toString(), QStringLiteral("5.0000/9.0000"));
}

// A repeated barcode adds to its line, an unknown barcode only warns, and a shared barcode lets
// the operator choose in the picker.
void TestBillForm::barcodeTwiceUnknownAndShared()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    QStringList candidates;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        // The second scan of the same barcode raises the first line's quantity to 2 instead of
        // adding a line.
        scan(&f, QStringLiteral("690001"));
        QCOMPARE(f.Cell(0, ColQty), QStringLiteral("2"));
        QCOMPARE(f.Cell(0, ColAmount), QStringLiteral("20.00"));
        QVERIFY(f.Cell(1, ColCode).isEmpty());

        p.expect(Prompter::Warn, QStringLiteral("系统找不到该商品条码，请确认商品资料中是否已录入该条码。"));
        // An unknown barcode containing a quote warns, leaves its text selected for retyping and
        // adds no line.
        scan(&f, QStringLiteral("nope'1"));
        QVERIFY(p.done());
        QCOMPARE(f.edtSN->selectedText(), QStringLiteral("nope'1"));
        QVERIFY(f.Cell(1, ColCode).isEmpty());

        // Collects the picker's candidate codes from its query and picks the second row with
        // Enter; the new line must hold that code.
        WhenModal<TfrmSelectSp>([&](TfrmSelectSp *s) {
            for (int r = 0; r < s->Query->recordCount(); ++r)
                candidates << s->Query->value(r, s->Query->fieldIndex(QStringLiteral("SPCODE"))).toString();
            s->gdGrid->setCurrentIndex(s->gdGrid->model()->index(1, 0));
            s->gdGrid->setFocus();
            QTest::keyClick(s->gdGrid, Qt::Key_Return);
        });
        scan(&f, QStringLiteral("690009"));
        QCOMPARE(f.Cell(1, ColCode), candidates.value(1));
        // The quantity total is 3: 2 on the first line and 1 on the new one.
        QCOMPARE(f.edtSumQty->text(), QStringLiteral("3.00"));
        p.expectChoice(kAskSave, 1); // closed unsaved
    });
    f.AddRecord();
    // Sorted because the test does not fix the order in which the picker lists them.
    candidates.sort();
    QCOMPARE(candidates, QStringList({"G2", "G3"}));
}

void TestBillForm::priceRuleThroughTheForm_data()
{
    // sxPrice selects the price rule. With 1 the price follows the customer's level. With 2 it is
    // the last price of the goods to any customer. With 3 it is the last price to this customer.
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("sxPrice");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("price"); // empty: an error box and no line
    QTest::newRow("level one keeps the preset price") << "" << 1 << "690004" << "100";
    QTest::newRow("level two takes SPFIELD1") << "送货单价二" << 1 << "690001" << "12.50";
    // An empty SPFIELD2 falls back to the preset price, shown unformatted as "10".
    QTest::newRow("level three, empty SPFIELD2, preset") << "送货单价三" << 1 << "690001" << "10";
    QTest::newRow("level three takes SPFIELD2") << "送货单价三" << 1 << "690004" << "88.00";
    // The unreadable "x1" gives an error box and no line, so the price read back is empty.
    QTest::newRow("level three, unreadable SPFIELD2") << "送货单价三" << 1 << "690005" << "";
    // Rule 2 takes 77.70, the JKPRICE of the newer line XS.b sold to K2. Rule 3 takes 66.60 from
    // K1's own XS.a. Both take the price after discount, not SPPRICE.
    QTest::newRow("last price of the goods") << "送货单价三" << 2 << "690004" << "77.70";
    QTest::newRow("last price to this customer") << "" << 3 << "690004" << "66.60";
}

void TestBillForm::priceRuleThroughTheForm()
{
    QFETCH(QString, level);
    QFETCH(int, sxPrice);
    QFETCH(QString, barcode);
    QFETCH(QString, price);
    TempHome home;
    auto d = openSet(level);
    d->vars.SXPrice = sxPrice;
    // Earlier lines of G4: to K1 first, to another customer later.
    exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSCODE, INPUTDATE) VALUES ('XS.a', 'XS', 'K1', '2024-01-01 08:00:00')"));
    exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSCODE, INPUTDATE) VALUES ('XS.b', 'XS', 'K2', '2024-02-01 08:00:00')"));
    // SPPRICE (70 and 80) differs from JKPRICE (66.6 and 77.7), which shows which column the rule
    // reads.
    exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SPCODE, SPPRICE, JKPRICE, SH) VALUES ('XS.a', 'G4', 70, 66.6, 1)"));
    exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SPCODE, SPPRICE, JKPRICE, SH) VALUES ('XS.b', 'G4', 80, 77.7, 1)"));
    ScriptedPrompter p;
    TfrmSXCHBill f;
    QString got;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        // Only the refused case shows an error; the other rows scan without a message.
        if (price.isEmpty())
            p.expect(Prompter::Error, QStringLiteral("商品“G5”的送货单价三“x1”不是有效的价格。"));
        scan(&f, barcode);
        QVERIFY(p.done());
        got = f.Cell(0, ColPrice);
        // Only a bill that got a line counts as changed and asks to be saved on close.
        if (!price.isEmpty())
            p.expectChoice(kAskSave, 1);
    });
    f.AddRecord();
    QCOMPARE(got, price);
}

// A typed amount changes only its own line's prices, and the one-click discount applies to every
// filled line.
void TestBillForm::amountTypedOnlyMovesItsOwnLine()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690004"));
        scan(&f, QStringLiteral("690001"));
        typeCell(&f, 0, ColQty, QStringLiteral("4"));
        typeCell(&f, 0, ColRate, QStringLiteral("0.5"));
        // The prices are worked back from the typed amount: 100 / 4 = 25.00 after discount, and 25
        // / 0.5 = 50.00 before it. The amount cell keeps "100" as typed.
        typeCell(&f, 0, ColAmount, QStringLiteral("100"));
        QCOMPARE(cols(&f, 0, {ColQty, ColPrice, ColRate, ColJkPrice, ColAmount}),
                 QStringList({"4", "50.00", "0.5", "25.00", "100"}));
        const QStringList line2 = cols(&f, 1, {ColQty, ColPrice, ColRate, ColJkPrice, ColAmount});

        // Clicking another amount cell, scanning and the one-click discount, all in column 12.
        const QRect cell = f.strGrid->visualRect(f.strGrid->model()->index(1, ColAmount));
        QTest::mouseClick(f.strGrid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.strGrid->currentColumn(), int(ColAmount));
        QCOMPARE(cols(&f, 1, {ColQty, ColPrice, ColRate, ColJkPrice, ColAmount}), line2);
        QCOMPARE(f.Cell(0, ColPrice), QStringLiteral("50.00"));
        scan(&f, QStringLiteral("690001"));
        QCOMPARE(f.Cell(0, ColPrice), QStringLiteral("50.00"));
        QCOMPARE(cols(&f, 1, {ColQty, ColPrice, ColAmount}), QStringList({"2", "10", "20.00"}));
        f.strGrid->setCurrentCell(1, ColAmount);
        activateModal();
        f.edtJK->setFocus();
        QTest::keyClicks(f.edtJK, QStringLiteral("0.9"));
        QCOMPARE(cols(&f, 0, {ColPrice, ColRate, ColJkPrice, ColAmount}), QStringList({"50.00", "0.9", "45.00", "180.00"}));
        QCOMPARE(cols(&f, 1, {ColPrice, ColRate, ColJkPrice, ColAmount}), QStringList({"10", "0.9", "9.00", "18.00"}));
        QVERIFY(f.Cell(2, ColRate).isEmpty());
        QCOMPARE(f.edtSumMoney->text(), QStringLiteral("198.00"));

        // Unreadable text changes nothing; the save waits in the cell until it is corrected.
        typeCell(&f, 1, ColQty, QStringLiteral("-."));
        QCOMPARE(f.Cell(1, ColQty), QStringLiteral("2"));
        QCOMPARE(f.edtSumMoney->text(), QStringLiteral("198.00"));
        // No message is queued, so the save click must show none. It leaves the editor open on row
        // 1's quantity with the hint instead.
        f.btnSave->click();
        QVERIFY(p.done());
        QVERIFY(f.strGrid->openEditor());
        QCOMPARE(f.strGrid->openEditor()->toolTip(), TypedNumberHint);
        QCOMPARE(f.strGrid->currentRow(), 1);
        QCOMPARE(f.strGrid->currentColumn(), int(ColQty));
        p.expectChoice(kAskSave, 1);
    });
    f.AddRecord();
    // Nothing was stored, because the close answered "不保存".
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 0);
}

// A stored bill reopened and saved without changes rewrites exactly the same line rows and head.
void TestBillForm::loadThenSaveUnchangedKeepsRows()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    {
        TfrmSXCHBill f;
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            header(&f);
            // The quotes in the note check that the text is stored and shown back unchanged.
            f.edtNote->setText(QStringLiteral("月底结 'A'"));
            scan(&f, QStringLiteral("690001"));
            scan(&f, QStringLiteral("690004"));
            typeCell(&f, 0, ColQty, QStringLiteral("2.5"));
            typeCell(&f, 0, ColRate, QStringLiteral("0.8"));
            typeCell(&f, 1, ColQty, QStringLiteral("3"));
            typeCell(&f, 1, ColAmount, QStringLiteral("100"));
            p.expect(Prompter::Ask, kAskApprove, false);
            f.btnSave->click();
            QVERIFY(p.done());
        });
        f.AddRecord();
    }
    const QString code = lastBill();
    const QStringList before = storedLines(code);
    QCOMPARE(before.size(), 2);
    QVERIFY(before[0].contains(QStringLiteral("|2.5000|10.0000|0.8000|8.0000|20.0000|")));
    QVERIFY(before[1].contains(QStringLiteral("|3.0000|33.3300|1.0000|33.3300|100.0000|")));
    // After this format change the reloaded cells still show 2.5 and 0.8, so loading does not
    // round stored values to the display format.
    d->vars.CountSet = QStringLiteral("0."); // quantities and rates shown without decimals
    {
        TfrmSXCHBill f;
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            QCOMPARE(f.Cell(0, ColQty), QStringLiteral("2.5"));
            QCOMPARE(f.Cell(0, ColRate), QStringLiteral("0.8"));
            QCOMPARE(f.edtNote->text(), QStringLiteral("月底结 'A'"));
            p.expect(Prompter::Ask, kAskApprove, false);
            f.btnSave->click();
            QVERIFY(p.done());
        });
        f.EditRecord(code);
        QVERIFY(f.HasStored());
    }
    // The row strings match column for column, and BILLMONEY is 20 + 100 = 120.
    QCOMPARE(storedLines(code), before);
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLNOTE FROM BUSBILL")).toString(), QStringLiteral("月底结 'A'"));
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLMONEY FROM BUSBILL")).toString(), QStringLiteral("120.0000"));
}

// A save that fails in the database restores nothing and loses nothing on screen.
void TestBillForm::failedSaveLeavesScreenAndDatabase()
{
    TempHome home;
    auto d = openSet();
    exec(QStringLiteral("CREATE EXCEPTION E_LINE 'line refused'"));
    // The trigger refuses the line numbered 3, so the save fails partway through the lines.
    exec(QStringLiteral("CREATE TRIGGER T_LINE FOR BUSBILL_2 BEFORE INSERT AS BEGIN IF (NEW.SH = 3) THEN EXCEPTION E_LINE; END"));
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        // 690002 is not in openSet's goods, so its scan warns (the Warn queued before AddRecord).
        // Row 2 is then filled by typing G1, which gives the line SH 3.
        for (const char *sn : {"690001", "690004", "690002"})
            scan(&f, QLatin1String(sn));
        typeCell(&f, 2, ColCode, QStringLiteral("G1"));
        keyToFocus(Qt::Key_Return);
        typeCell(&f, 2, ColQty, QStringLiteral("7"));
        const QVector<BillRow> rows = f.Rows();
        const QString total = f.edtSumMoney->text();
        // Matched by prefix because the message ends with the database's own detail text.
        p.expectStart(Prompter::Warn, QStringLiteral("数据库操作失败，请稍后重试；如仍失败，请联系系统管理员。\n详细信息："));
        p.expect(Prompter::Error, QStringLiteral("保存失败"));
        f.btnSave->click();
        QVERIFY(p.done());
        // Lines, total, empty code, enabled save and an editable head all stay as they were, and
        // the grid still takes input afterwards.
        QVERIFY(f.Rows() == rows);
        QCOMPARE(f.edtSumMoney->text(), total);
        QVERIFY(f.edtCode->text().isEmpty());
        QVERIFY(f.btnSave->isEnabled());
        QVERIFY(!f.edtAddr->isReadOnly());
        typeCell(&f, 0, ColNote, QStringLiteral("ok"));
        QCOMPARE(f.Cell(0, ColNote), QStringLiteral("ok"));
        p.expectChoice(kAskSave, 1);
    });
    // The third barcode is unknown.
    p.expect(Prompter::Warn, QStringLiteral("系统找不到该商品条码，请确认商品资料中是否已录入该条码。"));
    f.AddRecord();
    QVERIFY(!f.HasStored());
    // Neither the head nor any line was left behind, so the whole save was undone.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), 0);
}

// With SaveAndSh set, one click saves and approves without the approval question, and the bill
// then stays read-only until "新建".
void TestBillForm::readOnlyAfterSaveUntilNew()
{
    TempHome home;
    auto d = openSet();
    d->vars.SaveAndSh = 1;
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690004"));
        f.edtGetedMoney->setText(QStringLiteral("100"));
        // "新建" is disabled while the bill on screen is unsaved.
        QVERIFY(!f.btnAdd->isEnabled());
        p.expect(Prompter::Info, QStringLiteral("单据信息已保存并审核入账成功。"));
        f.btnSave->click();
        QVERIFY(p.done());
        QVERIFY(!f.edtCode->text().isEmpty());
        // Once approved, the approved picture shows and saving, approving, the money boxes and the
        // barcode box are all locked.
        QVERIFY(f.imgYes->isVisibleTo(&f));
        QVERIFY(!f.btnSave->isEnabled());
        QVERIFY(!f.btnSH->isEnabled());
        QVERIFY(f.btnAdd->isEnabled());
        QVERIFY(f.edtGetedMoney->isReadOnly());
        QVERIFY(!f.edtSN->isEnabled());
        // Typing into a cell of the approved bill is ignored: the quantity stays 1.
        typeCell(&f, 0, ColQty, QStringLiteral("9"));
        QCOMPARE(f.Cell(0, ColQty), QStringLiteral("1"));
        f.strGrid->setCurrentCell(f.strGrid->rowCount() - 1, ColNote);
        keyToFocus(Qt::Key_Return); // the last row's Enter saves nothing now

        // "新建" clears the form and unlocks it for a new bill.
        f.btnAdd->click();
        QVERIFY(f.edtCode->text().isEmpty());
        QVERIFY(f.Cell(0, ColCode).isEmpty());
        QVERIFY(!f.edtGetedMoney->isReadOnly());
        QVERIFY(f.btnSave->isEnabled());
        QVERIFY(f.btnSH->isEnabled());
        QVERIFY(!f.btnAdd->isEnabled());
        QVERIFY(f.imgNo->isVisibleTo(&f));
    });
    f.AddRecord();
    // The receipt comes from the 100 typed into edtGetedMoney and is approved along with the bill.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH AND ISOVER")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BILLMONEY=100 AND ISSH")), 1);
}

// An operator without the approval right saves without being asked to approve and cannot start the
// next bill.
void TestBillForm::operatorWithoutApprovalRight()
{
    TempHome home;
    auto d = openSet();
    // E1 gets every module right, and then loses btnSh and btnAdd under the mmSXCH menu only.
    exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USESTATE) VALUES ('E1', '张伟', 1)"));
    exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                        "SELECT 'E1', MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, 1 FROM ZLFUNMODULE"));
    exec(QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=0 WHERE USERCODE='E1' AND MODULEENNAME IN ('btnSh', 'btnAdd') "
                        "AND UPKEY=(SELECT MAINKEY FROM ZLFUNMODULE WHERE MODULEENNAME='mmSXCH')"));
    G().CurUserCode = QStringLiteral("E1");
    G().CurUserName = QStringLiteral("张伟");
    QMenuBar bar;
    // MenuPop applies the current operator's rights.
    d->MenuPop(&bar);
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        QVERIFY(!f.btnSH->isEnabled());
        header(&f);
        scan(&f, QStringLiteral("690001"));
        // Without the approval right the save ends with a plain notice instead of kAskApprove.
        p.expect(Prompter::Info, QStringLiteral("单据保存成功。"));
        f.btnSave->click();
        QVERIFY(p.done());
        QVERIFY(!f.btnAdd->isEnabled()); // no right to start the next bill here
        QVERIFY(!f.btnSH->isEnabled());
    });
    f.AddRecord();
    // The bill is stored unapproved under the operator's name, and no receipt is made.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH=FALSE AND OPERMAN='张伟'")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")), 0);
}

// A row added past the default 200 is numbered 201, saved with that number, and shown again when
// the bill is viewed.
void TestBillForm::extraRowTypedCodeSavedAndReloaded()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    {
        TfrmSXCHBill f;
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            header(&f);
            // mmAddRow adds row index 200 numbered "201" to the 200 rows of a new bill.
            f.mmAddRow->trigger();
            QCOMPARE(f.strGrid->rowCount(), 201);
            QCOMPARE(f.Cell(200, ColSh), QStringLiteral("201"));
            typeCell(&f, 200, ColCode, QStringLiteral("G4"));
            keyToFocus(Qt::Key_Return); // a whole code takes its goods at once
            QCOMPARE(f.Cell(200, ColName), QStringLiteral("大扳手"));
            QCOMPARE(f.strGrid->currentColumn(), int(ColQty));
            // A part of a name opens the picker over what contains it.
            QStringList listed;
            // Registered before typing so that it handles the picker opened by "扳", which both 扳手
            // (G1) and 大扳手 (G4) contain. It takes the first listed item.
            WhenModal<TfrmSelectSp>([&](TfrmSelectSp *s) {
                for (int r = 0; r < s->Query->recordCount(); ++r)
                    listed << s->Query->value(r, s->Query->fieldIndex(QStringLiteral("SPCODE"))).toString();
                s->gdGrid->setFocus();
                s->gdGrid->setCurrentIndex(s->gdGrid->model()->index(0, 0));
                QTest::keyClick(s->gdGrid, Qt::Key_Return);
            });
            typeCell(&f, 0, ColCode, QStringLiteral("扳"));
            keyToFocus(Qt::Key_Return);
            listed.sort();
            QCOMPARE(listed, QStringList({"G1", "G4"}));
            QVERIFY(!f.Cell(0, ColName).isEmpty());
            p.expect(Prompter::Ask, kAskApprove, false);
            f.btnSave->click();
            QVERIFY(p.done());
        });
        f.AddRecord();
    }
    const QString code = lastBill();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE SH=201 AND SPCODE='G4'")), 1);
    // Two lines of one each give a bill quantity of 2.
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLQTY FROM BUSBILL")).toString(), QStringLiteral("2.0000"));
    TfrmSXCHBill f;
    int rows = 0;
    QString last;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        rows = f.strGrid->rowCount();
        last = f.Cell(1, ColSh) + f.Cell(1, ColCode) + f.Cell(2, ColSh);
    });
    // ViewRecord lists stored lines from the top, so the line numbered 201 shows in row 1 and the
    // empty row 2 carries the next number, 202. The reopened grid has 200 rows.
    f.ViewRecord(code);
    QCOMPARE(rows, 200);
    QCOMPARE(last, QStringLiteral("201G4202"));
}

// An input code typed into the code column finds goods by the code read phrase by phrase too:
// "kt" lists 格力空调 (first code GLKD), "gl" lists it by its first code.
void TestBillForm::typedInputCodeMatchesEitherCode()
{
    TempHome home;
    auto d = openSet();
    const QString name = QStringLiteral("格力空调");
    // The input codes are computed with the same functions the program uses, so the stored codes
    // match whatever they produce for the name.
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSTATE, IMCODE, IMCODE2) VALUES ('G9', :n, TRUE, :i, :i2)"),
         {{QStringLiteral("n"), name}, {QStringLiteral("i"), GetIMCode(name)}, {QStringLiteral("i2"), IMCode2Value(name, GetIMCode(name))}});
    ScriptedPrompter p;
    TfrmSXCHBill f;
    QList<QStringList> listed;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        // Row 0 types "kt" and row 1 types "gl". Each must open a picker that lists only G9, and
        // picking it must fill the name.
        for (int row = 0; row < 2; ++row) {
            WhenModal<TfrmSelectSp>([&](TfrmSelectSp *s) {
                QStringList codes;
                for (int r = 0; r < s->Query->recordCount(); ++r)
                    codes << s->Query->value(r, s->Query->fieldIndex(QStringLiteral("SPCODE"))).toString();
                listed << codes;
                s->gdGrid->setFocus();
                s->gdGrid->setCurrentIndex(s->gdGrid->model()->index(0, 0));
                QTest::keyClick(s->gdGrid, Qt::Key_Return);
            });
            typeCell(&f, row, ColCode, row ? QStringLiteral("gl") : QStringLiteral("kt"));
            keyToFocus(Qt::Key_Return);
            QCOMPARE(f.Cell(row, ColName), name);
        }
        p.expectChoice(kAskSave, 1);
        // Closing the changed bill asks to save, answered "不保存".
        f.close();
    });
    f.AddRecord();
    QCOMPARE(listed, QList<QStringList>({{QStringLiteral("G9")}, {QStringLiteral("G9")}}));
}

// A column hidden in the column dialog stays hidden when the form is opened again, and shown again
// it gets a width of 70.
void TestBillForm::hiddenColumnStaysHidden()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    {
        TfrmSXCHBill f;
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            QCOMPARE(showColumn(&f, p, ColBrand, false), 13); // the hidden cost column has no caption
            QVERIFY(p.done());
            QVERIFY(f.strGrid->isColumnHidden(ColBrand));
        });
        f.AddRecord();
    }
    TfrmSXCHBill f;
    bool hidden = false;
    int width = 0;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        // The reopened form has the brand column hidden as saved, and the cost column hidden as
        // well.
        hidden = f.strGrid->isColumnHidden(ColBrand) && f.strGrid->isColumnHidden(ColCost);
        showColumn(&f, p, ColBrand, true);
        width = f.strGrid->isColumnHidden(ColBrand) ? -1 : f.strGrid->columnWidth(ColBrand);
    });
    f.AddRecord();
    QVERIFY(hidden);
    QCOMPARE(width, 70);
}

// Deleting a row keeps the other rows' numbers, drops one row and updates the totals.
void TestBillForm::deleteRowKeepsNumbers()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        // Five G1 lines with quantities 1 to 5 give a quantity total of 15.
        for (int r = 0; r < 5; ++r) {
            typeCell(&f, r, ColCode, QStringLiteral("G1"));
            keyToFocus(Qt::Key_Return);
            typeCell(&f, r, ColQty, QString::number(r + 1));
        }
        QCOMPARE(f.edtSumQty->text(), QStringLiteral("15.00"));
        // Removing the third line (quantity 3) leaves 12 at price 10, or 120.00. The numbers that
        // remain are 1, 2, 4, 5, and the empty row below keeps 6.
        f.strGrid->setCurrentCell(2, ColName);
        p.expect(Prompter::Ask, QStringLiteral("是否要删除选中的信息行？删除后不能恢复。"), true);
        f.mmDel->trigger();
        QVERIFY(p.done());
        QStringList numbers;
        for (int r = 0; r < 5; ++r)
            numbers << f.Cell(r, ColSh);
        QCOMPARE(numbers, QStringList({"1", "2", "4", "5", "6"}));
        QCOMPARE(f.strGrid->rowCount(), 199);
        QCOMPARE(f.edtSumQty->text(), QStringLiteral("12.00"));
        QCOMPARE(f.edtSumMoney->text(), QStringLiteral("120.00"));
        p.expectChoice(kAskSave, 1);
    });
    f.AddRecord();
}

// Printing and the bill picture keys act only on a stored bill, and pass just its code and type.
void TestBillForm::printsTheStoredBill()
{
    TempHome home;
    auto d = openSet();
    ReportRequest seen;
    int asked = 0;
    // Replaces the print dialog and records the one request it gets.
    ReportHook::Set([&](QWidget *, const ReportRequest &r) {
        seen = r;
        ++asked;
    });
    // the pictures of the bill, asked from the keyboard wherever the focus is in the form
    QList<QPair<QString, ReportHook::Picture>> pictures;
    // Replaces the picture maker. Each request must carry no master or detail data, only the bill
    // type and code.
    ReportHook::SetPictureMaker([&](QWidget *, const ReportRequest &r, ReportHook::Picture what) {
        QCOMPARE(r.kind, BillType::SXCH);
        QVERIFY(!r.master && !r.detail);
        pictures.append({r.billCode, what});
    });
    // Ctrl+Shift with C copies the picture and with S saves it, from whatever widget has focus.
    auto keys = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier | Qt::ShiftModifier); };
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        scan(&f, QStringLiteral("690004"));
        QVERIFY(!f.btnPrint->isEnabled());
        QVERIFY(!f.mmCopyPic->isEnabled() && !f.mmSavePic->isEnabled());
        // Before saving this produces nothing; the final list holds only the two pictures taken
        // after the save.
        keys(Qt::Key_C); // not stored yet: no picture
        p.expect(Prompter::Ask, kAskApprove, false);
        f.btnSave->click();
        QVERIFY(p.done());
        QVERIFY(f.btnPrint->isEnabled());
        QVERIFY(f.mmCopyPic->isEnabled() && f.mmSavePic->isEnabled());
        keys(Qt::Key_C);
        keys(Qt::Key_S);
        f.btnPrint->click();
    });
    f.AddRecord();
    // Cleared so that later tests do not reach these lambdas, which capture locals of this test.
    ReportHook::Set({});
    ReportHook::SetPictureMaker({});
    QCOMPARE(pictures, (QList<QPair<QString, ReportHook::Picture>>{{lastBill(), ReportHook::Picture::Copy},
                                                                    {lastBill(), ReportHook::Picture::Save}}));
    // The dialog reads the stored bill by its number, header and lines.
    QCOMPARE(asked, 1);
    QCOMPARE(seen.billCode, lastBill());
    QCOMPARE(seen.kind, BillType::SXCH);
    QVERIFY(!seen.master && !seen.detail);
}

// Quantity 5 at 99999999, then 999999999999: the amount cell says at once that it cannot be held
// (never the amount before), and saving names the line and stores nothing.
void TestBillForm::overflowShowsWhileTyping()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        typeCell(&f, 0, ColQty, QStringLiteral("5"));
        typeCell(&f, 0, ColPrice, QStringLiteral("99999999"));
        // 5 × 99999999 = 499999995.00 still fits.
        QCOMPARE(f.Cell(0, ColAmount), QStringLiteral("499999995.00"));
        typeCell(&f, 0, ColQty, QStringLiteral("999999999999"));
        // 999999999999 × 99999999 is about 1e20 and cannot be held. The cell says so, and the
        // total is 0.00 because the only line is left out.
        QCOMPARE(f.Cell(0, ColAmount), QStringLiteral("超出范围"));
        QCOMPARE(f.edtSumMoney->text(), QStringLiteral("0.00"));
        p.expect(Prompter::Warn, QStringLiteral("第1行金额超出范围，请修改该行的数量或单价。"));
        // The save warns with the line number and puts the cursor on that line's quantity.
        f.btnSave->click();
        QVERIFY(p.done());
        QCOMPARE(f.strGrid->currentRow(), 0);
        QCOMPARE(f.strGrid->currentColumn(), int(ColQty));
        p.expectChoice(kAskSave, 1); // 不保存
    });
    f.AddRecord();
    QVERIFY(p.done());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 0);
}

// Closing a bill with unsaved lines asks first: 取消 (or Escape) stays, 保存 stores and closes,
// 不保存 closes with nothing stored. A bill just opened, or just saved, closes without a word.
void TestBillForm::closingAsksToSave()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    {
        TfrmSXCHBill f;
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            header(&f);
            scan(&f, QStringLiteral("690001"));
            // Choice 2 is 取消: the form stays open.
            p.expectChoice(kAskSave, 2); // 取消
            f.btnClose->click();
            QVERIFY(p.done());
            QVERIFY(f.isVisible());
            p.expectChoice(kAskSave, -1); // Escape on the form, then Escape on the question
            f.edtNote->setFocus();
            QTest::keyClick(f.edtNote, Qt::Key_Escape);
            QVERIFY(p.done());
            QVERIFY(f.isVisible());
            p.expectChoice(kAskSave, 0); // 保存
            // Choice 0 saves and then asks the approval question; declining it still closes the
            // form.
            p.expect(Prompter::Ask, kAskApprove, false);
            f.btnClose->click();
            QVERIFY(p.done());
            QVERIFY(!f.isVisible());
        });
        f.AddRecord();
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), 1);
    const QString code = lastBill();
    {
        // Opened and closed unchanged: no question. Changed, then 不保存: the stored bill stays.
        TfrmSXCHBill f;
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            // A stored bill opened and closed without changes shows no question, since nothing was
            // queued.
            f.btnClose->click();
            QVERIFY(!f.isVisible());
        });
        f.EditRecord(code);
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            // Changing the quantity to 4 and then choosing 不保存 leaves the stored quantity at 1.
            typeCell(&f, 0, ColQty, QStringLiteral("4"));
            p.expectChoice(kAskSave, 1);
            f.btnClose->click();
            QVERIFY(p.done());
            QVERIFY(!f.isVisible());
        });
        f.EditRecord(code);
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT SPQTY FROM BUSBILL_2")).toString(), QStringLiteral("1.0000"));
}

// A negative price or a zero quantity is stored only after the user says so.
void TestBillForm::negativePriceAndZeroQuantityAsk()
{
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        typeCell(&f, 0, ColPrice, QStringLiteral("-5"));
        QCOMPARE(f.edtYsMoney->text(), QStringLiteral("-5.00"));
        // Declining stores nothing. The price is then put back to 5 so that only the zero quantity
        // is asked about.
        p.expect(Prompter::Ask, QStringLiteral("单价为负数，是否继续？"), false);
        f.btnSave->click();
        QVERIFY(p.done());
        typeCell(&f, 0, ColPrice, QStringLiteral("5"));
        // "-0" is read as zero, so it gives the zero-quantity question.
        typeCell(&f, 0, ColQty, QStringLiteral("-0"));
        p.expect(Prompter::Ask, QStringLiteral("数量为零，是否继续？"), false);
        f.btnSave->click();
        QVERIFY(p.done());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 0);
        // Answering yes stores the zero quantity, and the approval question follows.
        p.expect(Prompter::Ask, QStringLiteral("数量为零，是否继续？"), true);
        p.expect(Prompter::Ask, kAskApprove, false);
        f.btnSave->click();
        QVERIFY(p.done());
    });
    f.AddRecord();
    QCOMPARE(Scalar(QStringLiteral("SELECT SPQTY FROM BUSBILL_2")).toString(), QStringLiteral("0.0000"));
}

// A number typed into a cell and ended with Enter: text the cell cannot read keeps the cell in
// edit with a hint and changes nothing (Esc then puts the old value back); readable text is kept as
// it will be stored, separators and full-width digits read, extra decimals rounded in sight.
void TestBillForm::typedNumbersReadOrRefused_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");   // empty: refused
    QTest::addColumn<QString>("stored"); // the stored column after saving; empty: not saved
    QTest::newRow("exponent") << int(ColQty) << "1e20" << "" << "";
    QTest::newRow("letters after digits") << int(ColQty) << "12abc" << "" << "";
    QTest::newRow("space inside") << int(ColQty) << "1 2" << "" << "";
    QTest::newRow("separator out of place") << int(ColPrice) << "12,34" << "" << "";
    // A comma in the thousands place is read away. "12,34" is refused because the comma is not at
    // a thousands place.
    QTest::newRow("thousands") << int(ColQty) << "1,234" << "1234" << "1234.0000";
    QTest::newRow("full-width digit") << int(ColQty) << "３" << "3" << "3.0000";
    // With CountSet "0." quantities are whole, and 1.5 rounds up to 2.
    QTest::newRow("quantity rounded to the set") << int(ColQty) << "1.5" << "2" << "2.0000";
    // Prices are kept at the four stored decimals, not at PriceSet's two. 0.00001 becomes 0.0000,
    // and 12.34565 rounds half away from zero to 12.3457.
    QTest::newRow("price below the stored decimals") << int(ColPrice) << "0.00001" << "0.0000" << "0.0000";
    QTest::newRow("price rounded half away") << int(ColPrice) << "12.34565" << "12.3457" << "12.3457";
    // -0 is kept as 0 but not saved, since saving a zero quantity would ask first; this row closes
    // unsaved.
    QTest::newRow("negative zero") << int(ColQty) << "-0" << "0" << "";
}

void TestBillForm::typedNumbersReadOrRefused()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, stored);
    TempHome home;
    auto d = openSet();
    d->vars.CountSet = QStringLiteral("0."); // quantities kept whole
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        const QString before = f.Cell(0, col);
        typeCell(&f, 0, col, typed);
        // Enter in the open editor ends the typing, as the operator would.
        QTest::keyClick(f.strGrid->openEditor(), Qt::Key_Return);
        if (kept.isEmpty()) {
            QLineEdit *editor = f.strGrid->openEditor();
            QVERIFY(editor);
            QCOMPARE(f.strGrid->currentColumn(), col);
            QCOMPARE(editor->text(), typed);
            QCOMPARE(editor->toolTip(), TypedNumberHint);
            QCOMPARE(f.Cell(0, col), before);
            // No message is queued, so the click must neither prompt nor save, and the editor must
            // stay open.
            f.btnSave->click(); // nothing is saved while the cell cannot be read
            QVERIFY(f.strGrid->openEditor());
            // Escape closes the editor and puts the old value back.
            QTest::keyClick(editor, Qt::Key_Escape);
            QVERIFY(!f.strGrid->openEditor());
            QCOMPARE(f.Cell(0, col), before);
        } else {
            QVERIFY(f.strGrid->currentColumn() != col); // Enter went on
            QCOMPARE(f.Cell(0, col), kept);
        }
        if (!stored.isEmpty()) {
            p.expect(Prompter::Ask, kAskApprove, false);
            f.btnSave->click();
            QVERIFY(p.done());
        } else {
            p.expectChoice(kAskSave, 1);
        }
    });
    f.AddRecord();
    QVERIFY(p.done());
    if (!stored.isEmpty())
        QCOMPARE(Scalar(QStringLiteral("SELECT %1 FROM BUSBILL_2").arg(col == ColQty ? QStringLiteral("SPQTY") : QStringLiteral("SPPRICE")))
                     .toString(),
                 stored);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), stored.isEmpty() ? 0 : 1);
}

void TestBillForm::headerMoneyTyped_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");   // shown on leaving the box; empty: refused
    QTest::addColumn<QString>("column"); // the stored header column
    QTest::addColumn<QString>("stored");
    // 1,234.567 is read as 1234.567, shown at the money format as 1234.57 and stored as 1234.5700.
    QTest::newRow("thousands, rounded to the money format") << "edtWLMoney" << "1,234.567" << "1234.57" << "WLMONEY" << "1234.5700";
    QTest::newRow("below the money format") << "edtYhMoney" << "0.001" << "0.00" << "YHMONEY" << "0.0000";
    QTest::newRow("full-width digits") << "edtGetedMoney" << "１２" << "12" << "GETEDMONEY" << "12.0000";
    QTest::newRow("letters") << "edtWLMoney" << "12abc" << "" << "" << "";
    QTest::newRow("exponent") << "edtGetedMoney" << "1e3" << "" << "" << "";
}

// The header's money boxes read what is typed as the grid's cells do: kept as it will be stored,
// or refused with the hint and not saved.
void TestBillForm::headerMoneyTyped()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        // The box is found by its object name, as given in the data rows.
        auto *e = f.findChild<QLineEdit *>(box);
        QVERIFY(e);
        e->setFocus();
        e->selectAll();
        typeText(e, typed);
        // Tab leaves the box even when its text is refused; the refusal only shows as the hint.
        QTest::keyClick(e, Qt::Key_Tab);
        QVERIFY(!e->hasFocus());
        if (kept.isEmpty()) {
            QCOMPARE(e->text(), typed);
            QCOMPARE(e->toolTip(), TypedNumberHint);
            // The warning names the box by its caption: 运输费用 for freight, 收款金额 for the received
            // money.
            const QString caption = box == QLatin1String("edtWLMoney") ? QStringLiteral("运输费用") : QStringLiteral("收款金额");
            p.expect(Prompter::Warn, caption + QStringLiteral("不是有效的金额。"));
            f.btnSave->click();
            QVERIFY(p.done());
            // The refused save puts focus back into the box that could not be read.
            QVERIFY(e->hasFocus());
            p.expectChoice(kAskSave, 1);
        } else {
            QCOMPARE(e->text(), kept);
            QVERIFY(e->toolTip().isEmpty());
            p.expect(Prompter::Ask, kAskApprove, false);
            f.btnSave->click();
            QVERIFY(p.done());
        }
    });
    f.AddRecord();
    QVERIFY(p.done());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), stored.isEmpty() ? 0 : 1);
    if (!stored.isEmpty())
        QCOMPARE(Scalar(QStringLiteral("SELECT %1 FROM BUSBILL").arg(column)).toString(), stored);
}

// A bill opened for editing and changed meanwhile on another workstation is not saved over.
void TestBillForm::staleBillNotSavedOver()
{
    // Saves a bill first, then reopens it while a peer connection changes the stored head.
    TempHome home;
    auto d = openSet();
    ScriptedPrompter p;
    QString code;
    {
        TfrmSXCHBill f;
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            header(&f);
            scan(&f, QStringLiteral("690001"));
            p.expect(Prompter::Ask, kAskApprove, false);
            f.btnSave->click();
            QVERIFY(p.done());
            code = f.edtCode->text();
        });
        f.AddRecord();
    }
    auto peer = PeerConnection(d.get());
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        // Runs inside the form's steps, after EditRecord has loaded the bill, so the copy on
        // screen is now behind the database.
        peer->exec(QStringLiteral("UPDATE BUSBILL SET BILLNOTE='同事', WLMONEY=15 WHERE BILLCODE=:c"), {{QStringLiteral("c"), code}});
        typeCell(&f, 0, ColQty, QStringLiteral("8"));
        p.expect(Prompter::Warn, QStringLiteral("该单据已被其他用户修改，请重新打开后再修改。"));
        p.expect(Prompter::Error, QStringLiteral("保存失败"));
        // The save is refused as stale.
        f.btnSave->click();
        QVERIFY(p.done());
        p.expectChoice(kAskSave, 1);
    });
    f.EditRecord(code);
    QVERIFY(p.done());
    // The peer's note and freight survive, BILLMONEY is still 10, and the line quantity is still
    // 1, so nothing from the stale form was written.
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLNOTE || '|' || WLMONEY || '|' || BILLMONEY FROM BUSBILL")).toString(),
             QStringLiteral("同事|15.0000|10.0000"));
    QCOMPARE(Scalar(QStringLiteral("SELECT SPQTY FROM BUSBILL_2")).toString(), QStringLiteral("1.0000"));
}

LANHE_TEST_CLASS(TestBillForm)
#include "tst_billform.moc"
