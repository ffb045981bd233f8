/*
 * Checks the customer balance functions against the hand-computed figures of the balance fixture,
 * and checks that the schema upgrade adds the statement module rows (keys 4000–4099) and report
 * templates. Each test slot opens a data module in a temporary home and seeds the fixture before
 * querying. Bill balances count only approved bills, ordered by date and then by the numeric part
 * of the bill number. Statements count receipts by their own date. The upgrade test rebuilds an
 * older account set, runs the upgrade twice, and compares operator rights and templates each time.
 */
#include "BalanceFixture.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "db/AccountSets.h"
#include "db/CustomerBalance.h"
#include "db/ReportKind.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include <QTest>

using namespace CustomerBalance;

namespace {
// Exact money from text, so expected values compare without binary rounding.
Money M(const char *text) { return Money::fromText(QLatin1String(text)); }

// Lists one operator's rights on the statement modules as "key/parent/name/caption/isForm/canUse",
// in key order and joined by spaces, so a whole rights set compares as one string.
QString rightsOf(const QString &user)
{
    QStringList out;
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP FROM "
                                               "ZLUSERMODULE WHERE USERCODE=:u AND MAINKEY BETWEEN 4000 AND 4099 ORDER BY MAINKEY"),
                                {{QStringLiteral("u"), user}});
    while (q.next())
        out << QStringLiteral("%1/%2/%3/%4/%5/%6").arg(q.value(0).toInt()).arg(q.value(1).toInt())
                   .arg(q.value(2).toString(), q.value(3).toString()).arg(q.value(4).toInt()).arg(q.value(5).toInt());
    return out.join(QLatin1Char(' '));
}

// Lists the statement function modules in the same form as `rightsOf`, without the per-operator
// flag.
QString catalogue()
{
    QStringList out;
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM FROM ZLFUNMODULE "
                                               "WHERE MAINKEY BETWEEN 4000 AND 4099 ORDER BY MAINKEY"));
    while (q.next())
        out << QStringLiteral("%1/%2/%3/%4/%5").arg(q.value(0).toInt()).arg(q.value(1).toInt())
                   .arg(q.value(2).toString(), q.value(3).toString()).arg(q.value(4).toInt());
    return out.join(QLatin1Char(' '));
}
} // namespace

class TestBalance : public QObject
{
    Q_OBJECT
private slots:
    void billBalance_data();
    void billBalance();
    void statement();
    void statementOpeningCountsReceiptsByTheirDate();
    void customersOwing();
    void upgradeAddsRightsAndTemplates();
};

// Each row holds a bill code, the balance owed before it and the balance after it.
void TestBalance::billBalance_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("after");
    // Hand-computed from the fixture: only approved bills before the bill count, by date, then number.
    QTest::newRow("first bill") << "XS.20260103-00001" << "0" << "69999.5";
    QTest::newRow("same day, lowest number") << "XS.20260105-00007" << "69999.5" << "70199.5";
    // An unapproved bill still gets a figure of its own: 70199.5 plus 999 gives 71198.5. Its 999
    // never reaches any later bill's previous balance.
    QTest::newRow("unapproved bill itself") << "XS.20260105-00008" << "70199.5" << "71198.5";
    QTest::newRow("after an unapproved one") << "XS.20260105-99999" << "70199.5" << "70199.5001";
    // Numbers compare by value, so 99999 comes before 100000 even though text order would put it
    // after. 70199.5001 + 300 − 50 = 70449.5001.
    QTest::newRow("six-digit number last") << "XS.20260105-100000" << "70199.5001" << "70449.5001";
    QTest::newRow("paid on delivery") << "XS.20260120-00001" << "70449.5001" << "70449.5001";
    QTest::newRow("next month") << "XS.20260202-00001" << "70449.5001" << "71449.5001";
    // An unapproved bill on the 4th sees only the approved bill of the 3rd before it.
    QTest::newRow("unapproved, day before") << "XS.20260104-00001" << "69999.5" << "70499.5";
    QTest::newRow("other customer") << "XS.20260105-00003" << "0" << "777";
    QTest::newRow("overpaid") << "XS.20260108-00001" << "0" << "-50";
}

// `OfBill` is fed the stored customer, date and amounts. It must hand back the amounts it was
// given alongside the balance it computes.
void TestBalance::billBalance()
{
    QFETCH(QString, bill);
    QFETCH(QString, previous);
    QFETCH(QString, after);
    TempHome home;
    auto d = OpenTestDm();
    AddBalanceFixture();
    DbQuery q = d->fdCon->exec(QStringLiteral("SELECT CUSCODE, DDATE, YSMONEY, GETEDMONEY FROM BUSBILL WHERE BILLCODE=:b"),
                               {{QStringLiteral("b"), bill}});
    QVERIFY(q.next());
    const BillBalance b = OfBill(*d->fdCon, q.value(0).toString(), q.value(1).toDate(), bill, q.value(2).value<Money>(),
                                 q.value(3).value<Money>());
    QCOMPARE(b.previous, Money::fromText(previous));
    QCOMPARE(b.after(), Money::fromText(after));
    QCOMPARE(b.receivable, q.value(2).value<Money>());
    QCOMPARE(b.received, q.value(3).value<Money>());
    // a bill not stored yet comes after every bill of its day
    if (bill == QLatin1String("XS.20260105-00007"))
        QCOMPARE(PreviousBalance(*d->fdCon, QStringLiteral("K001"), QDate(2026, 1, 5), QString()), M("70449.5001"));
}

void TestBalance::statement()
{
    TempHome home;
    auto d = OpenTestDm();
    AddBalanceFixture();
    // The period starts on the 4th. The 100000 bill of the 3rd is the only thing before it, and
    // its receipt falls inside the period.
    const Statement s = StatementOf(*d->fdCon, QStringLiteral("K001"), QDate(2026, 1, 4), QDate(2026, 1, 31));
    QCOMPARE(s.cusName, QStringLiteral("甲'记商行"));
    QCOMPARE(s.cusPhone, QStringLiteral("0571-88886666"));
    // The opening sums bills before the start at their full receivable. Receipts are subtracted
    // only when dated before the start, which none are here.
    QCOMPARE(s.opening, M("100000"));
    struct Row { StatementRow::Kind kind; int day; const char *code, *busBill, *ys, *got, *balance; };
    // Rows after the opening run in date order, with a day's bills before its receipts and bills
    // in numeric order. Unapproved bills and receipts are absent. Delivery rows show only the
    // receivable, receipt rows only the amount received, and every row carries a running balance.
    const Row expected[] = {
        {StatementRow::Opening, 4, "", "", "0", "0", "100000"},
        {StatementRow::Delivery, 5, "XS.20260105-00007", "", "200", "0", "100200"},
        {StatementRow::Delivery, 5, "XS.20260105-99999", "", "0.0001", "0", "100200.0001"},
        {StatementRow::Delivery, 5, "XS.20260105-100000", "", "300", "0", "100500.0001"},
        {StatementRow::Receipt, 5, "SK.20260105-00001", "XS.20260105-100000", "0", "50", "100450.0001"},
        {StatementRow::Receipt, 10, "SK.20260110-00001", "XS.20260103-00001", "0", "30000.5", "70449.5001"},
        {StatementRow::Delivery, 20, "XS.20260120-00001", "", "123.4567", "0", "70572.9568"},
        {StatementRow::Receipt, 20, "SK.20260120-00001", "XS.20260120-00001", "0", "123.4567", "70449.5001"},
    };
    QCOMPARE(s.rows.size(), int(std::size(expected)));
    for (int i = 0; i < s.rows.size(); ++i) {
        const StatementRow &r = s.rows[i];
        const Row &e = expected[i];
        const QByteArray at = QByteArray::number(i);
        QVERIFY2(r.kind == e.kind, at);
        QVERIFY2(r.date == QDate(2026, 1, e.day), at);
        QVERIFY2(r.billCode == QLatin1String(e.code), at + ' ' + r.billCode.toUtf8());
        QVERIFY2(r.busBillCode == QLatin1String(e.busBill), at);
        QVERIFY2(r.receivable == M(e.ys), at);
        QVERIFY2(r.received == M(e.got), at);
        QVERIFY2(r.balance == M(e.balance), at + ' ' + r.balance.toString().toUtf8());
    }
    // 200 + 0.0001 + 300 + 123.4567 = 623.4568 receivable, and 50 + 30000.5 + 123.4567 =
    // 30173.9567 received. 100000 + 623.4568 − 30173.9567 gives the closing balance of 70449.5001.
    QCOMPARE(s.totalReceivable, M("623.4568"));
    QCOMPARE(s.totalReceived, M("30173.9567"));
    QCOMPARE(s.closing, M("70449.5001"));
    // with every receipt dated inside the period, the closing balance is what the bills still owe
    QCOMPARE(s.closing, Scalar(QStringLiteral("SELECT SUM(YSMONEY - GETEDMONEY) FROM BUSBILL WHERE CUSCODE='K001' "
                                              "AND ISSH AND DDATE <= '2026-01-31'")).value<Money>());

    // An unknown customer still gets the opening row alone, with a zero closing balance.
    const Statement none = StatementOf(*d->fdCon, QStringLiteral("K404"), QDate(2026, 1, 1), QDate(2026, 1, 31));
    QCOMPARE(none.rows.size(), 1);
    QVERIFY(none.closing.isZero());
}

void TestBalance::statementOpeningCountsReceiptsByTheirDate()
{
    TempHome home;
    auto d = OpenTestDm();
    AddBalanceFixture();
    // bills before 01-11: 100000 + 200 + 0.0001 + 300; receipts before it: 50 + 30000.5
    const Statement s = StatementOf(*d->fdCon, QStringLiteral("K001"), QDate(2026, 1, 11), QDate(2026, 1, 31));
    // The opening is 100500.0001 − 30050.5 = 70449.5001. The rows left are the opening and the
    // bill and receipt of the 20th.
    QCOMPARE(s.opening, M("70449.5001"));
    QCOMPARE(s.rows.size(), 3);
    QCOMPARE(s.closing, M("70449.5001"));
    // a statement of one day holds that day's bills and receipts
    const Statement day = StatementOf(*d->fdCon, QStringLiteral("K001"), QDate(2026, 1, 10), QDate(2026, 1, 10));
    // The opening row plus the receipt of the 10th. The opening includes the receipt of the 5th
    // but not that of the 10th.
    QCOMPARE(day.rows.size(), 2);
    QCOMPARE(day.opening, M("100500.0001") - M("50"));
}

void TestBalance::customersOwing()
{
    TempHome home;
    auto d = OpenTestDm();
    AddBalanceFixture();
    // Joins each customer's "code=balance" with four decimals, in the order `CustomersOwing`
    // returns them.
    const auto codes = [&](const QDate &asOf) {
        QStringList out;
        for (const CustomerAmount &c : CustomersOwing(*d->fdCon, asOf))
            out << c.code + QLatin1Char('=') + c.balance.format(4);
        return out.join(QLatin1Char(' '));
    };
    // Customers come in code order: '.' sorts before 'A', and '/' before '_'. Zero balances are
    // left out (the paid customer K003 and the customer whose only bill is unapproved, K004),
    // while the overpaid −50 is kept.
    QCOMPARE(codes(QDate(2026, 1, 31)),
             QStringLiteral("..=5.0000 A/1=10.0000 A_1=20.0000 K001=70449.5001 K002=777.0000 K005=-50.0000"));
    // By the 5th, K001 owes 100000 + 200 + 0.0001 + 300 − 50. The receipt of the 10th is not yet
    // counted.
    QCOMPARE(codes(QDate(2026, 1, 5)), QStringLiteral("K001=100450.0001 K002=777.0000"));
    // Before any bill, no customer is listed.
    QCOMPARE(codes(QDate(2025, 12, 31)), QString());
}

void TestBalance::upgradeAddsRightsAndTemplates()
{
    TempHome home;
    auto d = OpenTestDm();
    // A fresh account set has five statement modules, so there are four separators between them.
    const QString fresh = catalogue();
    QCOMPARE(fresh.count(QLatin1Char(' ')), 4);
    QVERIFY(fresh.startsWith(QStringLiteral("4000/0/mmKhDzd/客户对账单/1 4001/4000/btnPrint/打印/0")));
    // an older set: none of the new rows and templates; one operator who may see and print the
    // receivables but not export them, and one who may not see them; the receipt template
    // deleted by its user
    d->fdCon->exec(QStringLiteral("DELETE FROM ZLFUNMODULE WHERE MAINKEY >= 4000"));
    d->fdCon->exec(QStringLiteral("DELETE FROM REPORTS WHERE REPORTNAME IN ('送货单（含欠款）', '客户对账单', '收款单')"));
    // Copies every module still in the catalogue to both operators with the flag off. Rows at 4000
    // and above were just deleted, so neither operator starts with a statement right.
    for (const char *user : {"u1", "u2"})
        d->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, "
                                      "CANPOP) SELECT CAST(:u AS VARCHAR(50)), MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, "
                                      "IFFORM, 0 FROM ZLFUNMODULE"),
                       {{QStringLiteral("u"), QLatin1String(user)}});
    // u1's rights on modules 2600 and 2602 are the source from which the upgrade derives the new
    // rights.
    d->fdCon->exec(QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=1 WHERE USERCODE='u1' AND MAINKEY IN (2600, 2602)"));
    // the version before the statements step
    d->fdCon->exec(QStringLiteral("UPDATE LHSCHEMA SET VERSION = 12"));
    // Running from version 12 restores the catalogue exactly as a fresh set has it.
    SchemaUpgrade::Upgrade(*d->fdCon, SchemaUpgrade::AccountSet);
    QCOMPARE(catalogue(), fresh);
    // u1 gains view, print and both PDF rights, but export (4002) stays off. u2, with neither
    // source right, gets every flag off.
    QCOMPARE(rightsOf(QStringLiteral("u1")),
             QStringLiteral("4000/0/mmKhDzd/客户对账单/1/1 4001/4000/btnPrint/打印/0/1 4002/4000/btnExcel/导出/0/0 "
                            "4003/4000/btnPdf/导出PDF/0/1 4004/4000/btnPdfAll/批量生成对账单/0/1"));
    QCOMPARE(rightsOf(QStringLiteral("u2")),
             QStringLiteral("4000/0/mmKhDzd/客户对账单/1/0 4001/4000/btnPrint/打印/0/0 4002/4000/btnExcel/导出/0/0 "
                            "4003/4000/btnPdf/导出PDF/0/0 4004/4000/btnPdfAll/批量生成对账单/0/0"));
    // Counts report templates with the given name. The fixed names here contain no quotes.
    const auto has = [](const char *name) {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM REPORTS WHERE REPORTNAME='%1'").arg(QString::fromUtf8(name))).toInt();
    };
    QCOMPARE(has("送货单（含欠款）"), 1);
    QCOMPARE(has("客户对账单"), 1);
    // The receipt template the user deleted is not put back, while the two new templates are.
    QCOMPARE(has("收款单"), 0);
    QCOMPARE(Scalar(QStringLiteral("SELECT TYPE FROM REPORTS WHERE REPORTNAME='客户对账单'")).toInt(), int(BillType::KhDzd));
    // running it again changes nothing, not even a right granted since
    d->fdCon->exec(QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=1 WHERE USERCODE='u2' AND MAINKEY=4000"));
    const QString u1 = rightsOf(QStringLiteral("u1")), u2 = rightsOf(QStringLiteral("u2"));
    d->fdCon->exec(QStringLiteral("UPDATE LHSCHEMA SET VERSION = 12"));
    SchemaUpgrade::Upgrade(*d->fdCon, SchemaUpgrade::AccountSet);
    QCOMPARE(rightsOf(QStringLiteral("u1")), u1);
    QCOMPARE(rightsOf(QStringLiteral("u2")), u2);
    QCOMPARE(catalogue(), fresh);
}

LANHE_TEST_CLASS(TestBalance)
#include "tst_balance.moc"
