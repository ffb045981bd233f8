/*
 * Seeds a test account set through the data module's connection with customers and delivery bills,
 * reads back a bill's received money and settled flag, and drives the modal customer picker by
 * keyboard. AddDeliveryBill copies the customer's name from ZLCUSTOM, so AddCustomer must already
 * have added that code. An approved bill with money received also gets a matching approved receipt
 * row in SKFKBILL, built from the bill row just written.
 */
#include "ReceiptsTestSupport.h"
#include "TestSupport.h"
#include "db/UnitDm.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "forms/DbGrid.h"
#include "forms/UnitSelectCustom.h"
#include <QLineEdit>
#include <QTest>

void AddCustomer(const QString &code, const QString &name)
{
    // The customer is written as active with class 0.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CLASSID) VALUES (:c, :n, TRUE, 0)"),
                    {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
}

void AddDeliveryBill(const QString &code, const QString &cusCode, const QString &ys, const QString &geted, bool approved)
{
    // The settled flag is true only when the bill is approved and received equals receivable: 10
    // of 10 gives true, while 15 of 10 or 0 of 70 gives false.
    const QVariantMap p{{QStringLiteral("c"), code},
                        {QStringLiteral("cus"), cusCode},
                        {QStringLiteral("ys"), QVariant::fromValue(Money::fromText(ys))},
                        {QStringLiteral("g"), QVariant::fromValue(Money::fromText(geted))},
                        {QStringLiteral("sh"), approved},
                        {QStringLiteral("over"), approved && Money::fromText(ys) == Money::fromText(geted)}};
    // INSERT ... SELECT takes the customer's code and name from ZLCUSTOM, so an unknown cusCode
    // writes no bill at all.
    dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, BILLMONEY, "
                                   "YHMONEY, YSMONEY, GETEDMONEY, ISSH, ISOVER, ISPRINT, INPUTDATE, LASTDATE) "
                                   "SELECT :c, DATE '2024-05-03', 'XS', '张伟', CUSCODE, CUSNAME, :ys, 0, :ys, :g, :sh, :over, "
                                   "FALSE, '2024-05-03 08:00:00', '2024-05-03 08:00:00' FROM ZLCUSTOM WHERE CUSCODE=:cus"),
                    p);
    // The receipt reads its money back from GETEDMONEY of the bill just inserted, so it equals the
    // bill's received amount. Drafts and bills with nothing received get no receipt.
    if (approved && !Money::fromText(geted).isZero())
        dm->fdCon->exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, DDATE, SKMAN, UNITCODE, UNITNAME, BILLTYPE, BUSBILLCODE, "
                                       "BILLMONEY, ISSH, SHMAN, OPERMAN, BILLNOTE) SELECT 'SK.' || :c, DDATE, BILLMAN, CUSCODE, "
                                       "CUSNAME, '销售收款', BILLCODE, GETEDMONEY, TRUE, 'admin', 'admin', '【开送货单时产生的收款】' "
                                       "FROM BUSBILL WHERE BILLCODE=:c"),
                        {{QStringLiteral("c"), code}});
}

QString Geted(const QString &billCode)
{
    // The text keeps the stored four decimals, so tests can compare amounts as exact strings.
    return Scalar(QStringLiteral("SELECT GETEDMONEY FROM BUSBILL WHERE BILLCODE='%1'").arg(billCode)).toString();
}

bool IsOver(const QString &billCode)
{
    return Scalar(QStringLiteral("SELECT ISOVER FROM BUSBILL WHERE BILLCODE='%1'").arg(billCode)).toBool();
}

void PickCustomerInto(QLineEdit *box, const QString &code)
{
    // The handler is registered before the picker exists; the Enter sent to the box at the end
    // opens the picker, and the handler then runs on it.
    WhenModal<TfrmSelectCustom>([code](TfrmSelectCustom *c) {
        // Focusing the search box empties it: focus first, then type.
        c->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(c));
        c->edtSearch->setFocus();
        QTest::keyClicks(c->edtSearch, code);
        QTest::keyClick(c->edtSearch, Qt::Key_Return);
        // Exactly one match is required, so Enter on row 0 can only pick this customer.
        QCOMPARE(c->Query->recordCount(), 1);
        c->gdGrid->setCurrentIndex(c->gdGrid->model()->index(0, 0));
        if (c->focusWidget() != c->gdGrid)
            c->gdGrid->setFocus();
        QTest::keyClick(c->gdGrid, Qt::Key_Return);
    });
    // Enter must reach the box itself, so focus goes back to the box if the picker left it
    // elsewhere.
    if (box->window()->focusWidget() != box)
        box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
}
