/*
 * Shared helpers for the bill tests. StoreBill builds a one-line delivery bill and posts it
 * through SaveNewBill, and through ApproveBill when asked, using the context from TestPosting.
 * MoneyRuleBreaches reads the approved sales bills back and checks their received money against
 * their approved receipts. The remaining functions drive the entry form with real key events.
 * StoreBill and MoneyRuleBreaches both go through the global data module's connection, and each
 * form helper calls activateModal before it sets focus.
 */
#include "BillsTestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "bills/Unit_SXCHBill.h"
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include "core/AppGlobals.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"

PostingContext TestPosting()
{
    PostingContext ctx = DmPosting(*dm);
    ctx.operatorName = QStringLiteral("admin");
    return ctx;
}

QString StoreBill(const TestBill &b)
{
    Bill bill;
    // An invalid date means today. The context's today is set to the same date below, so approval
    // books the received money on the bill's own date.
    bill.head.date = b.date.isValid() ? b.date : QDate::currentDate();
    bill.head.handler = QStringLiteral("张伟");
    bill.head.cusCode = b.cusCode;
    bill.head.cusName = b.cusName;
    bill.head.getedMoney = Money::fromText(b.received);
    BillLine line;
    line.sh = 1;
    line.code = QStringLiteral("S00001");
    line.name = QStringLiteral("螺丝");
    line.qty = Money::fromInt(1);
    // Price, cost price and amount all take the receivable, so with quantity 1 and rate 1 the line
    // amount equals it; for example "300" gives a line of 300.
    line.price = line.jkPrice = line.amount = Money::fromText(b.receivable);
    line.rate = Money::fromInt(1);
    bill.lines.append(line);
    PostingContext ctx = TestPosting();
    ctx.today = bill.head.date;
    // A fixture that cannot be stored fails the test; an exception here would end the program.
    const PostResult saved = SaveNewBill(*dm->fdCon, bill, ctx);
    if (!saved.ok) {
        QTest::qFail(qPrintable(QStringLiteral("fixture bill not saved: ") + saved.message), __FILE__, __LINE__);
        // qFail only records the failure and returns here; the empty number tells the caller there
        // is no bill.
        return QString();
    }
    if (b.approve) {
        const PostResult approved = ApproveBill(*dm->fdCon, saved.billCode, ctx);
        // A failed approval fails the test, but the saved number is still returned.
        if (!approved.ok)
            QTest::qFail(qPrintable(QStringLiteral("fixture bill not approved: ") + approved.message), __FILE__, __LINE__);
    }
    return saved.billCode;
}

QStringList MoneyRuleBreaches()
{
    DbQuery q = dm->fdCon->exec(QStringLiteral(
        "SELECT B.BILLCODE, B.YSMONEY, B.GETEDMONEY, B.ISOVER, (SELECT SUM(S.BILLMONEY) FROM SKFKBILL S "
        "WHERE S.BUSBILLCODE=B.BILLCODE AND S.ISSH=TRUE) FROM BUSBILL B WHERE B.BILLTYPE='XS' AND B.ISSH=TRUE"));
    QStringList breaches;
    while (q.next()) {
        const Money ys = posting_detail::toMoney(q.value(1)), got = posting_detail::toMoney(q.value(2));
        const Money receipts = posting_detail::toMoney(q.value(4));
        const bool over = q.value(3).toBool();
        // A bill breaks the rule when its received money differs from its approved receipts, or
        // when ISOVER disagrees with whether received equals receivable. For example, receivable
        // 300, received 300 and ISOVER false is reported.
        if (got != receipts || over != (got == ys))
            breaches << QStringLiteral("%1: 应收 %2 已收 %3 收款合计 %4 结算 %5")
                            .arg(q.value(0).toString(), ys.toString(), got.toString(), receipts.toString())
                            .arg(over);
    }
    return breaches;
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        // ASCII characters go through keyClick as ordinary keys. Any other character, such as
        // Chinese, is sent as a Qt::Key_unknown event that carries only its text.
        if (ch.unicode() < 128)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void typeCell(TfrmSXCHBill *f, int row, int col, const QString &text)
{
    activateModal();
    f->strGrid->setFocus();
    f->strGrid->setCurrentCell(row, col);
    // Making the cell current may open an editor that takes focus, and the typing goes to it. When
    // nothing has focus, the keys go to the grid itself.
    QWidget *w = QApplication::focusWidget();
    typeText(w ? w : f->strGrid, text);
}

void scan(TfrmSXCHBill *f, const QString &barcode)
{
    activateModal();
    f->edtSN->setFocus();
    // Selecting the box first makes the barcode replace any earlier text instead of being appended
    // to it.
    f->edtSN->selectAll();
    QTest::keyClicks(f->edtSN, barcode);
    QTest::keyClick(f->edtSN, Qt::Key_Return);
}

void header(TfrmSXCHBill *f)
{
    f->edtCustom->setText(QStringLiteral("K1)O'Brien 五金"));
    f->edtEmp->setText(QStringLiteral("张伟"));
}
