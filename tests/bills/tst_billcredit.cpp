#include "BillsTestSupport.h"
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "bills/BillCredit.h"
#include "bills/BillPricePanel.h"
#include "bills/Unit_SXCHBill.h"
#include "core/AppGlobals.h"
#include "db/CustomerBalance.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include "TestMain.h"

namespace {
void exec(const QString &sql, const QVariantMap &p = {}) { dm->fdCon->exec(sql, p); }
int count(const QString &sql) { return Scalar(sql).toInt(); }
const QString K1 = QStringLiteral("K1");

// Customer K1 "O'Brien 五金" (limit: empty text for none), a handler, goods G1 (cost 6.3333,
// price 10) and G2 (cost 20, price 10: below cost at its own price).
std::unique_ptr<Tdm> openSet(const QString &limit = QString())
{
    auto d = OpenTestDm();
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
    d->vars.PriceSet = d->vars.CountSet = d->vars.MoneySet = QStringLiteral("0.00");
    exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CREDITLIMIT) VALUES ('K1', 'O''Brien 五金', TRUE, :l)"),
         {{QStringLiteral("l"), limit.isEmpty() ? QVariant() : QVariant::fromValue(Money::fromText(limit))}});
    exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE) VALUES ('K2', '乙', TRUE)"));
    exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE) VALUES ('E1', '张伟', TRUE)"));
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN, SPOUTPRICE, SPINPRICE, SPSTATE) VALUES "
                        "('G1', '扳手', '690001', 10, 6.3333, TRUE)"));
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN, SPOUTPRICE, SPINPRICE, SPSTATE) VALUES "
                        "('G2', '钳子', '690002', 10, 20, TRUE)"));
    return d;
}

// A bill of one line of goods for the customer, as the entry form hands it over.
Bill bill(const QString &receivable, const QString &received = QStringLiteral("0"), const QString &cus = K1,
          const QString &goods = QStringLiteral("G1"))
{
    Bill b;
    b.head.date = QDate(2026, 3, 2);
    b.head.handler = QStringLiteral("张伟");
    b.head.cusCode = cus;
    b.head.cusName = QStringLiteral("客户");
    b.head.getedMoney = Money::fromText(received);
    BillLine l;
    l.sh = 1;
    l.code = goods;
    l.name = QStringLiteral("商品");
    l.qty = l.rate = Money::fromInt(1);
    l.price = l.jkPrice = l.amount = Money::fromText(receivable);
    b.lines << l;
    return b;
}

PostingContext rule(bool refuse, bool mayOverride, std::optional<Money> accepted = std::nullopt)
{
    PostingContext ctx = TestPosting();
    ctx.credit.refuse = refuse;
    ctx.credit.mayOverride = mayOverride;
    ctx.credit.accepted = accepted;
    return ctx;
}

QString approvedBill(const QString &receivable, const QString &cus = K1)
{
    PostingContext ctx = TestPosting();
    ctx.credit.check = false;
    const PostResult r = SaveNewBill(*dm->fdCon, bill(receivable, QStringLiteral("0"), cus), ctx);
    if (!r.ok || !ApproveBill(*dm->fdCon, r.billCode, ctx).ok)
        QTest::qFail("fixture bill not stored", __FILE__, __LINE__);
    return r.billCode;
}

// An operator U1 whose rights are all granted but "超信用额度" as given, logged in.
void loginWithoutAdmin(QMenuBar &bar, bool overCredit)
{
    exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE) VALUES ('U1', '小王', '', 1)"));
    exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                        "SELECT 'U1', MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, 1 FROM ZLFUNMODULE"));
    exec(QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=:c WHERE USERCODE='U1' AND MODULEENNAME='OverCreditLimit'"),
         {{QStringLiteral("c"), overCredit ? 1 : 0}});
    G().CurUserCode = QStringLiteral("U1");
    G().CurUserName = QStringLiteral("小王");
    dm->MenuPop(&bar);
}

// Answers like ScriptedPrompter, and runs `hook` when a message with `text` comes, before answering.
class HookedPrompter : public ScriptedPrompter
{
public:
    QString text;
    std::function<void()> hook;
    bool message(Kind kind, const QString &t, const QString &title) override
    {
        if (hook && t == text)
            std::exchange(hook, nullptr)();
        return ScriptedPrompter::message(kind, t, title);
    }
};

void save(TfrmSXCHBill *f)
{
    activateModal();
    QTest::keyClick(f->btnSave, Qt::Key_Space);
}

// The panel's rows as "date price jkprice".
QStringList panelRows(const TfrmSXCHBill &f)
{
    QStringList out;
    const QTableWidget *g = f.pnlPriceMemory->gdPrices;
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->item(r, 0))
            out << QStringLiteral("%1 %2 %3").arg(g->item(r, 0)->text(), g->item(r, 1)->text(), g->item(r, 2)->text());
    return out;
}

// The fill colour painted for a cell (a point near its top left corner, clear of the text).
QColor cellFill(TfrmSXCHBill &f, int row, int col)
{
    const QRect rect = f.strGrid->visualRect(f.strGrid->model()->index(row, col));
    return f.strGrid->viewport()->grab().toImage().pixelColor(rect.topLeft() + QPoint(3, 2));
}

const QString kAskApprove = QStringLiteral("单据保存成功，审核后单据正式生效，是否审核？");
const QString kBelowCost = QStringLiteral("低于成本价销售，是否继续？");

CreditOver over(const QString &balance, const QString &limit)
{
    CreditOver o{K1, Money::fromText(balance), Money::fromText(limit)};
    o.cusName = QStringLiteral("O'Brien 五金");
    return o;
}
}

class TestBillCredit : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void limitAtSaveAndApproval_data();
    void limitAtSaveAndApproval();
    void approvalReadsTheBalanceAgain();
    void peerBillsInBetween();
    void rightToOverride();
    void formAsksOnceAndApproves();
    void formRefusesAndPeerBillAtApproval();
    void lastPricesOfTheCustomer();
    void pricePanelFollowsTheRow();
    void belowCostMarkedAndAsked_data();
    void belowCostMarkedAndAsked();
};

void TestBillCredit::cleanup()
{
    // Some tests log in as another operator.
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
}

void TestBillCredit::limitAtSaveAndApproval_data()
{
    QTest::addColumn<QString>("limit");      // empty: none
    QTest::addColumn<QString>("owed");       // approved bills before, "0": none
    QTest::addColumn<QString>("receivable");
    QTest::addColumn<QString>("received");
    QTest::addColumn<bool>("refuse");        // the setting
    QTest::addColumn<bool>("mayOverride");   // the operator's right
    QTest::addColumn<QString>("outcome");    // stored, asked, refused
    QTest::addColumn<QString>("balance");    // the balance reported when not stored
    QTest::newRow("at the limit exactly") << "1000" << "700" << "300" << "0" << true << false << "stored" << "";
    QTest::newRow("one cent over: asked") << "1000" << "700" << "300.01" << "0" << false << false << "asked" << "1000.01";
    QTest::newRow("one cent over: refused") << "1000" << "700" << "300.01" << "0" << true << false << "refused" << "1000.01";
    QTest::newRow("refusal overridden: asked") << "1000" << "700" << "300.01" << "0" << true << true << "asked" << "1000.01";
    QTest::newRow("a ten-thousandth over") << "1000" << "700" << "300.0001" << "0" << true << false << "refused" << "1000.0001";
    QTest::newRow("empty limit") << "" << "700" << "100000" << "0" << true << false << "stored" << "";
    QTest::newRow("received at delivery is not owed") << "1000" << "700" << "400" << "100" << true << false << "stored" << "";
    QTest::newRow("already over, bill adds nothing") << "100" << "700" << "50" << "50" << true << false << "stored" << "";
    QTest::newRow("limit zero") << "0" << "0" << "0.01" << "0" << true << false << "refused" << "0.01";
    QTest::newRow("largest limit") << "99999999999999.9999" << "0" << "100000" << "0" << true << false << "stored" << "";
}

// Saving and approving each check the limit in their transaction; a bill that is not stored
// leaves no row behind, and with the reported balance accepted it goes through.
void TestBillCredit::limitAtSaveAndApproval()
{
    QFETCH(QString, limit);
    QFETCH(QString, owed);
    QFETCH(QString, receivable);
    QFETCH(QString, received);
    QFETCH(bool, refuse);
    QFETCH(bool, mayOverride);
    QFETCH(QString, outcome);
    QFETCH(QString, balance);
    TempHome home;
    auto d = openSet(limit);
    if (owed != QLatin1String("0"))
        approvedBill(owed);
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    const Bill b = bill(receivable, received);
    const PostResult r = SaveNewBill(*dm->fdCon, b, rule(refuse, mayOverride));
    if (outcome == QLatin1String("stored")) {
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(!r.credit);
        const PostResult a = ApproveBill(*dm->fdCon, r.billCode, rule(refuse, mayOverride));
        QVERIFY2(a.ok, qPrintable(a.message));
        return;
    }
    QVERIFY(!r.ok);
    QVERIFY(r.credit);
    QCOMPARE(r.credit->balance, Money::fromText(balance));
    QCOMPARE(r.credit->limit, Money::fromText(limit));
    QCOMPARE(r.credit->refused, outcome == QLatin1String("refused"));
    QCOMPARE(r.message, CreditRefusal(*r.credit, QStringLiteral("0.00"), false));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), before);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), before);
    if (outcome == QLatin1String("refused")) {
        // Accepting does not open a refusal.
        QVERIFY(!SaveNewBill(*dm->fdCon, b, rule(refuse, mayOverride, r.credit->balance)).ok);
        return;
    }
    const PostResult again = SaveNewBill(*dm->fdCon, b, rule(refuse, mayOverride, r.credit->balance));
    QVERIFY2(again.ok, qPrintable(again.message));
    // The approval asks again unless the balance was accepted.
    const PostResult asked = ApproveBill(*dm->fdCon, again.billCode, rule(refuse, mayOverride));
    QVERIFY(asked.credit && !asked.credit->refused);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH")), owed == QLatin1String("0") ? 0 : 1);
    QVERIFY(ApproveBill(*dm->fdCon, again.billCode, rule(refuse, mayOverride, r.credit->balance)).ok);
}

// A bill saved while the customer had room is checked again when it is approved, from the form
// and from the list, with the stored figures; a refused approval changes nothing.
void TestBillCredit::approvalReadsTheBalanceAgain()
{
    TempHome home;
    auto d = openSet(QStringLiteral("1000"));
    approvedBill(QStringLiteral("600"));
    const QString first = SaveNewBill(*dm->fdCon, bill(QStringLiteral("300")), rule(true, false)).billCode;
    const QString second = SaveNewBill(*dm->fdCon, bill(QStringLiteral("300"), QStringLiteral("150")), rule(true, false)).billCode;
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(ApproveBill(*dm->fdCon, first, rule(true, false)).ok); // 900
    const QString c = QStringLiteral("'%1'").arg(second);
    for (const auto &approve : {ApproveBill, ApproveListedBill}) {
        const PostResult r = approve(*dm->fdCon, second, rule(true, false));
        QVERIFY(r.refused && r.credit);
        QCOMPARE(r.message, CreditRefusal(over(QStringLiteral("1050"), QStringLiteral("1000")), QStringLiteral("0.00"), true));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE BILLCODE=%1 AND NOT ISSH AND SHMAN=''").arg(c)), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BUSBILLCODE=%1").arg(c)), 0);
    }
    const PostResult asked = ApproveListedBill(*dm->fdCon, second, rule(false, false));
    QVERIFY(asked.credit && !asked.credit->refused);
    QVERIFY(ApproveListedBill(*dm->fdCon, second, rule(false, false, asked.credit->balance)).ok);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BUSBILLCODE=%1 AND BILLMONEY=150").arg(c)), 1);
    QCOMPARE(CustomerBalance::Owed(*dm->fdCon, K1), Money::fromInt(1050));
    // Withdrawing an approval or settling money is never stopped by the limit.
    QVERIFY(MoneyRuleBreaches().isEmpty());
    QVERIFY(WithdrawBill(*dm->fdCon, second, rule(true, false)).ok);
    QCOMPARE(CustomerBalance::Owed(*dm->fdCon, K1), Money::fromInt(900));
}

// The check re-reads the balance inside its transaction: a peer's bill stored after the
// operator agreed to a balance makes the save ask again; while one workstation holds the
// customer in its check, the other's check waits and then fails, storing nothing.
void TestBillCredit::peerBillsInBetween()
{
    TempHome home;
    auto d = openSet(QStringLiteral("1000"));
    approvedBill(QStringLiteral("700"));
    auto peer = PeerConnection(d.get());
    const Bill mine = bill(QStringLiteral("350"));
    // What the form's look before saving found: 1050, agreed to.
    const auto seen = CheckCredit(*dm->fdCon, K1, Money::fromInt(350), false, rule(false, false).credit);
    QVERIFY(seen);
    QCOMPARE(seen->balance, Money::fromInt(1050));
    // Meanwhile a peer stores and approves 20 for the same customer.
    PostingContext peerCtx = rule(false, false, Money::fromInt(2000));
    const PostResult p = SaveNewBill(*peer, bill(QStringLiteral("20")), peerCtx);
    QVERIFY2(p.ok && ApproveBill(*peer, p.billCode, peerCtx).ok, qPrintable(p.message));
    const PostResult r = SaveNewBill(*dm->fdCon, mine, rule(false, false, seen->balance));
    QVERIFY(!r.ok && r.credit);
    QCOMPARE(r.credit->balance, Money::fromInt(1070));
    QVERIFY(SaveNewBill(*dm->fdCon, mine, rule(false, false, r.credit->balance)).ok);

    // Two at once: this connection holds K1 in a check; the peer's check waits, then fails.
    peer->setLockTimeout(1);
    const int bills = count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    {
        TransactionGuard tx(*dm->fdCon);
        QVERIFY(CheckCredit(*dm->fdCon, K1, Money::fromInt(1), false, rule(false, false, Money::fromInt(5000)).credit) == std::nullopt);
        const PostResult blocked = SaveNewBill(*peer, bill(QStringLiteral("1")), rule(false, false, Money::fromInt(5000)));
        QVERIFY(!blocked.ok && !blocked.credit);
        QVERIFY(!blocked.message.isEmpty());
        tx.commit();
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), bills);
    QVERIFY(SaveNewBill(*peer, bill(QStringLiteral("1")), rule(false, false, Money::fromInt(5000))).ok);

    // The customer is taken before the numbering lock (as an approval takes them): while a peer
    // holds the lock, a bill refused at the limit is refused at once, not after a wait.
    {
        TransactionGuard tx(*peer);
        posting_detail::newNumber(*peer, {});
        dm->fdCon->setLockTimeout(1);
        const PostResult r = SaveNewBill(*dm->fdCon, bill(QStringLiteral("100000")), rule(true, false));
        dm->fdCon->setLockTimeout(15);
        QVERIFY2(r.credit && r.credit->refused, qPrintable(r.message));
    }
}

// The override right comes from the operator's rights rows (the administrator has every right);
// the refusal setting from SysSet.ini.
void TestBillCredit::rightToOverride()
{
    TempHome home;
    auto d = openSet(QStringLiteral("10"));
    d->vars.CreditRefuse = 1;
    QVERIFY(CurrentCreditRule().mayOverride); // admin
    QVERIFY(CurrentCreditRule().refuse);
    for (bool granted : {false, true}) {
        QMenuBar bar;
        exec(QStringLiteral("DELETE FROM ZLUSERMODULE"));
        exec(QStringLiteral("DELETE FROM ZLUSERINFO WHERE USERCODE='U1'"));
        loginWithoutAdmin(bar, granted);
        QCOMPARE(CurrentCreditRule().mayOverride, granted);
        const PostResult r = SaveNewBill(*dm->fdCon, bill(QStringLiteral("11")), DmPosting(*dm));
        QVERIFY(r.credit);
        QCOMPARE(r.credit->refused, !granted);
    }
}

// Through the form: the question before saving, "no" leaves everything as it was, "yes" saves,
// and the approval that follows does not ask again for the same balance.
void TestBillCredit::formAsksOnceAndApproves()
{
    TempHome home;
    auto d = openSet(QStringLiteral("1000"));
    approvedBill(QStringLiteral("700"));
    ScriptedPrompter p;
    TfrmSXCHBill f;
    const QString question = CreditQuestion(over(QStringLiteral("1010"), QStringLiteral("1000")), QStringLiteral("0.00"));
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        typeCell(&f, 0, ColQty, QStringLiteral("31"));
        QCOMPARE(f.edtYsMoney->text(), QStringLiteral("310.00"));
        f.edtGetedMoney->clear();
        p.expect(Prompter::Ask, question, false);
        save(&f);
        QVERIFY(p.done());
        QVERIFY(f.btnSave->isEnabled());
        QVERIFY(f.edtCode->text().isEmpty());
        QVERIFY(f.edtGetedMoney->text().isEmpty()); // not even the blank money boxes were touched
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 1);

        p.expect(Prompter::Ask, question, true);
        p.expect(Prompter::Ask, kAskApprove, true);
        p.expect(Prompter::Info, QStringLiteral("单据信息已审核入账成功。"));
        save(&f);
        QVERIFY(p.done());
    });
    f.AddRecord();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH")), 2);
    QCOMPARE(CustomerBalance::Owed(*dm->fdCon, K1), Money::fromInt(1010));
}

// Refused by the setting for an operator without the right; with the right the same bill is
// asked about. A peer's bill between saving and approving makes the approval ask again.
void TestBillCredit::formRefusesAndPeerBillAtApproval()
{
    TempHome home;
    auto d = openSet(QStringLiteral("1000"));
    approvedBill(QStringLiteral("700"));
    d->vars.CreditRefuse = 1;
    QMenuBar bar;
    loginWithoutAdmin(bar, false);
    auto peer = PeerConnection(d.get());
    HookedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001"));
        typeCell(&f, 0, ColQty, QStringLiteral("31"));
        p.expect(Prompter::Warn, CreditRefusal(over(QStringLiteral("1010"), QStringLiteral("1000")), QStringLiteral("0.00"), false));
        save(&f);
        QVERIFY(p.done());
        QVERIFY(f.edtCode->text().isEmpty());

        exec(QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=1 WHERE USERCODE='U1'"));
        dm->MenuPop(&bar);
        p.expect(Prompter::Ask, CreditQuestion(over(QStringLiteral("1010"), QStringLiteral("1000")), QStringLiteral("0.00")), true);
        p.expect(Prompter::Ask, kAskApprove, true);
        // While the operator reads the question, a peer's bill of 20 for K1 is approved.
        p.text = kAskApprove;
        p.hook = [&] {
            PostingContext ctx = TestPosting();
            ctx.credit.check = false;
            const PostResult r = SaveNewBill(*peer, bill(QStringLiteral("20")), ctx);
            QVERIFY(r.ok && ApproveBill(*peer, r.billCode, ctx).ok);
        };
        p.expect(Prompter::Ask, CreditQuestion(over(QStringLiteral("1030"), QStringLiteral("1000")), QStringLiteral("0.00")), false);
        p.expect(Prompter::Error, QStringLiteral("单据审核失败，请关闭该窗口，刷新后重试。"));
        save(&f);
        QVERIFY(p.done());
        QVERIFY(!f.edtCode->text().isEmpty());

        p.expect(Prompter::Ask, CreditQuestion(over(QStringLiteral("1030"), QStringLiteral("1000")), QStringLiteral("0.00")), true);
        p.expect(Prompter::Info, QStringLiteral("审核成功，本单据已生效！"));
        activateModal();
        QTest::keyClick(f.btnSH, Qt::Key_Space);
        QVERIFY(p.done());
    });
    f.AddRecord();
    QCOMPARE(CustomerBalance::Owed(*dm->fdCon, K1), Money::fromInt(1030));
    QVERIFY(MoneyRuleBreaches().isEmpty());
}

// The latest three lines of the goods item on the customer's own bills, newest first, the bill
// on screen left out.
void TestBillCredit::lastPricesOfTheCustomer()
{
    TempHome home;
    auto d = openSet();
    const QStringList prices = {QStringLiteral("11"), QStringLiteral("12.5"), QStringLiteral("13"), QStringLiteral("14.0001")};
    QStringList codes;
    for (int i = 0; i < prices.size(); ++i) {
        PostingContext ctx = TestPosting();
        ctx.now = QStringLiteral("2026-03-0%1 08:00:00").arg(i + 1);
        Bill b = bill(prices[i]);
        b.head.date = QDate(2026, 3, i + 1);
        b.lines[0].rate = Money::fromText(QStringLiteral("0.9"));
        codes << SaveNewBill(*dm->fdCon, b, ctx).billCode;
    }
    // Newer, but another customer's or another goods item's.
    PostingContext later = TestPosting();
    later.now = QStringLiteral("2026-04-01 08:00:00");
    SaveNewBill(*dm->fdCon, bill(QStringLiteral("99"), QStringLiteral("0"), QStringLiteral("K2")), later);
    SaveNewBill(*dm->fdCon, bill(QStringLiteral("98"), QStringLiteral("0"), K1, QStringLiteral("G2")), later);

    auto shown = [](const QVector<PastPrice> &v) {
        QStringList out;
        for (const PastPrice &p : v)
            out << QStringLiteral("%1 %2 %3 %4").arg(p.date.toString(Qt::ISODate), p.billCode, p.price.toString(), p.rate.toString());
        return out;
    };
    QCOMPARE(shown(LastPrices(*dm->fdCon, K1, QStringLiteral("G1"), QString())),
             (QStringList{QStringLiteral("2026-03-04 %1 14.0001 0.9000").arg(codes[3]),
                          QStringLiteral("2026-03-03 %1 13.0000 0.9000").arg(codes[2]),
                          QStringLiteral("2026-03-02 %1 12.5000 0.9000").arg(codes[1])}));
    QCOMPARE(shown(LastPrices(*dm->fdCon, K1, QStringLiteral("G1"), codes[3])).value(2),
             QStringLiteral("2026-03-01 %1 11.0000 0.9000").arg(codes[0]));
    QVERIFY(LastPrices(*dm->fdCon, QStringLiteral("K2"), QStringLiteral("G2"), QString()).isEmpty());
    QVERIFY(LastPrices(*dm->fdCon, QStringLiteral("O'Brien"), QStringLiteral("G1"), QString()).isEmpty());
}

// The panel shows the prices of the goods in the current line as goods land and rows change.
void TestBillCredit::pricePanelFollowsTheRow()
{
    TempHome home;
    auto d = openSet();
    for (int i = 0; i < 4; ++i) {
        PostingContext ctx = TestPosting();
        ctx.now = QStringLiteral("2026-03-0%1 08:00:00").arg(i + 1);
        Bill b = bill(QString::number(11 + i), QStringLiteral("0"), K1, i == 3 ? QStringLiteral("G2") : QStringLiteral("G1"));
        b.head.date = QDate(2026, 3, i + 1);
        SaveNewBill(*dm->fdCon, b, ctx);
    }
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        QVERIFY(panelRows(f).isEmpty());
        QVERIFY(f.pnlPriceMemory->lbHint->text().startsWith(QStringLiteral("选择客户后")));
        header(&f);
        scan(&f, QStringLiteral("690001"));
        QCOMPARE(panelRows(f), (QStringList{QStringLiteral("2026-03-03 13.00 13.00"), QStringLiteral("2026-03-02 12.00 12.00"),
                                            QStringLiteral("2026-03-01 11.00 11.00")}));
        QCOMPARE(f.pnlPriceMemory->lbCost->text(), QStringLiteral("成本价：6.3333"));
        scan(&f, QStringLiteral("690002"));
        QCOMPARE(panelRows(f), QStringList{QStringLiteral("2026-03-04 14.00 14.00")});
        // Moving up to the first line shows its goods again; an empty line shows none.
        activateModal();
        f.strGrid->setFocus();
        f.strGrid->setCurrentCell(1, ColNote);
        QTest::keyClick(f.strGrid, Qt::Key_Up);
        QCOMPARE(panelRows(f).size(), 3);
        QTest::keyClick(f.strGrid, Qt::Key_Down);
        QTest::keyClick(f.strGrid, Qt::Key_Down);
        QVERIFY(panelRows(f).isEmpty());
        QCOMPARE(f.pnlPriceMemory->lbHint->text(), QStringLiteral("当前行没有商品。"));
        // Another customer has no history of these goods.
        QTest::keyClick(f.strGrid, Qt::Key_Up);
        f.edtCustom->setText(QStringLiteral("K2)乙"));
        QVERIFY(panelRows(f).isEmpty());
        QCOMPARE(f.pnlPriceMemory->lbHint->text(), QStringLiteral("该客户没有买过这个商品。"));
        p.expectChoice(QStringLiteral("单据已修改，是否保存？"), 1); // closed unsaved
    });
    f.AddRecord();
}

void TestBillCredit::belowCostMarkedAndAsked_data()
{
    QTest::addColumn<int>("setting");
    QTest::newRow("asked") << 1;
    QTest::newRow("not asked") << 0;
}

// A line whose price after discount is below cost is drawn red; with the setting, saving asks
// first and "no" leaves the bill unsaved and unchanged.
void TestBillCredit::belowCostMarkedAndAsked()
{
    QFETCH(int, setting);
    TempHome home;
    auto d = openSet();
    d->vars.BelowCostAsk = setting;
    ScriptedPrompter p;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        header(&f);
        scan(&f, QStringLiteral("690001")); // 10 over 6.3333
        scan(&f, QStringLiteral("690002")); // 10 under 20
        activateModal();
        f.strGrid->setCurrentCell(5, ColCode);
        const QColor plain = cellFill(f, 0, ColName), marked = cellFill(f, 1, ColName);
        QCOMPARE(marked, QColor(0xFF, 0xE4, 0xE4));
        QVERIFY(plain != marked);
        // A discount takes the first line below its cost too: 6.30 < 6.3333.
        typeCell(&f, 0, ColRate, QStringLiteral("0.63"));
        f.strGrid->setCurrentCell(5, ColCode);
        QCOMPARE(f.Cell(0, ColJkPrice), QStringLiteral("6.30"));
        QCOMPARE(cellFill(f, 0, ColName), marked);
        typeCell(&f, 0, ColRate, QStringLiteral("0.64"));
        f.strGrid->setCurrentCell(5, ColCode);
        QCOMPARE(cellFill(f, 0, ColName), plain);

        const QVector<BillRow> before = f.Rows();
        if (setting) {
            p.expect(Prompter::Ask, kBelowCost, false);
            save(&f);
            QVERIFY(p.done());
            QVERIFY(f.edtCode->text().isEmpty());
            QVERIFY(f.btnSave->isEnabled());
            QVERIFY(f.Rows() == before);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 0);
            p.expect(Prompter::Ask, kBelowCost, true);
        }
        p.expect(Prompter::Ask, kAskApprove, false);
        save(&f);
        QVERIFY(p.done());
        QVERIFY(!f.edtCode->text().isEmpty());
    });
    f.AddRecord();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE JKPRICE < SPINPRICE")), 1);
}

LANHE_TEST_CLASS(TestBillCredit)
#include "tst_billcredit.moc"
