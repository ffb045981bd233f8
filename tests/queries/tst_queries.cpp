#include "TestSupport.h"
#include "bills/BillPosting.h"
#include "core/AppGlobals.h"
#include "core/Money.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/SaleSummary.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include "queries/UnitBillLRSum.h"
#include "queries/UnitEmpSum.h"
#include "queries/UnitKhSum.h"
#include "queries/UnitSXCHDetail.h"
#include "queries/UnitSaleBillReport.h"
#include "queries/UnitSaleReport.h"
#include "queries/UnitSpLR.h"
#include "queries/UnitYsGetCount.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <iterator>
#include "TestMain.h"

namespace {
// Goods: G1 in the sub-class 2 of class 1, G2 in class 1 itself.
// Bills of January 2026 unless said (receivable YS, received GETED):
//   B1 K1 "甲'记" 01-31 approved: total 110, discount 10, YS 100, GETED 30;
//      lines G1 红 2×30=60 cost 30, G2 5×10=50 cost 20
//   B2 K1 01-15 approved, settled: YS 50 = GETED; line G1 蓝 50 without cost
//   B3 K2 "乙" 02-01 unapproved: YS 80; line G1 红 80 cost 40
//   B4 K3 "丙" 01-10 approved, overpaid: YS 100, GETED 120; line G2 100 cost 60
//   B5 K2 01-20 approved, nothing received (GETED NULL): YS 0.1; line G1 红 0.1
//   B6 K2 01-20 approved: YS 0.2, GETED 0; line G1 红 0.2
struct Line
{
    const char *goods, *color, *qty, *price, *money, *cost; // cost: null for none
};

void addBill(const QString &code, const char *date, const char *cus, const char *cusName, bool approved,
             const char *total, const char *discount, const char *ys, const char *geted, const QList<Line> &lines)
{
    const auto m = [](const char *t) { return t ? QVariant::fromValue(Money::fromText(QLatin1String(t))) : QVariant(); };
    dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, MONEYTYPE, "
                                   "SHTYPE, BILLMONEY, BILLQTY, YHMONEY, YSMONEY, GETEDMONEY, ISSH, ISOVER) VALUES (:c, :d, 'XS', "
                                   ":man, :cus, :name, '现金', '送货', :t, 1, :yh, :ys, :g, :sh, FALSE)"),
                    {{QStringLiteral("c"), code},
                     {QStringLiteral("d"), QDate::fromString(QLatin1String(date), Qt::ISODate)},
                     {QStringLiteral("man"), code == QLatin1String("B4") ? QStringLiteral("李四") : QStringLiteral("张三")},
                     {QStringLiteral("cus"), QLatin1String(cus)},
                     {QStringLiteral("name"), QString::fromUtf8(cusName)},
                     {QStringLiteral("t"), m(total)},
                     {QStringLiteral("yh"), m(discount)},
                     {QStringLiteral("ys"), m(ys)},
                     {QStringLiteral("g"), m(geted)},
                     {QStringLiteral("sh"), approved}});
    int sh = 0;
    for (const Line &l : lines) {
        const Money cost = l.cost ? Money::fromText(QLatin1String(l.cost)) : Money();
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPKG, SPDW, SPCOLOR, SPQTY, "
                                       "SPPRICE, JK, JKPRICE, SPMONEY, SPINPRICE, SPINMONEY) VALUES (:c, :sh, :g, :n, 'L', '个', "
                                       ":color, :q, :p, 100, :p, :m, :ip, :im)"),
                        {{QStringLiteral("c"), code},
                         {QStringLiteral("sh"), ++sh},
                         {QStringLiteral("g"), QLatin1String(l.goods)},
                         {QStringLiteral("n"), QLatin1String(l.goods) == QLatin1String("G1") ? QStringLiteral("螺丝") : QStringLiteral("螺母")},
                         {QStringLiteral("color"), QString::fromUtf8(l.color)},
                         {QStringLiteral("q"), m(l.qty)},
                         {QStringLiteral("p"), m(l.price)},
                         {QStringLiteral("m"), m(l.money)},
                         {QStringLiteral("ip"), l.cost ? QVariant::fromValue(cost / Money::fromText(QLatin1String(l.qty))) : QVariant()},
                         {QStringLiteral("im"), m(l.cost)}});
    }
}

void addFixture()
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (ID, PARENTID, CLASSNAME) VALUES (1, 0, '五金')"));
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (ID, PARENTID, CLASSNAME) VALUES (2, 1, '螺丝类')"));
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPSTATE) VALUES ('G1', '螺丝', 2, TRUE)"));
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPSTATE) VALUES ('G2', '螺母', 1, TRUE)"));
    addBill(QStringLiteral("B1"), "2026-01-31", "K1", "甲'记", true, "110", "10", "100", "30",
            {{"G1", "红", "2", "30", "60", "30"}, {"G2", "", "5", "10", "50", "20"}});
    addBill(QStringLiteral("B2"), "2026-01-15", "K1", "甲'记", true, "50", "0", "50", "50", {{"G1", "蓝", "1", "50", "50", nullptr}});
    addBill(QStringLiteral("B3"), "2026-02-01", "K2", "乙", false, "80", "0", "80", "0", {{"G1", "红", "1", "80", "80", "40"}});
    addBill(QStringLiteral("B4"), "2026-01-10", "K3", "丙", true, "100", "0", "100", "120", {{"G2", "", "1", "100", "100", "60"}});
    addBill(QStringLiteral("B5"), "2026-01-20", "K2", "乙", true, "0.1", "0", "0.1", nullptr, {{"G1", "红", "1", "0.1", "0.1", nullptr}});
    addBill(QStringLiteral("B6"), "2026-01-20", "K2", "乙", true, "0.2", "0", "0.2", "0", {{"G1", "红", "1", "0.2", "0.2", nullptr}});
}

// A shown query page (its first run is over when the constructor returns).
template <class T>
struct Page
{
    Page() : p(new T)
    {
        p->show();
        QTest::qWait(0);
    }
    ~Page() { delete p.data(); }
    T *operator->() const { return p; }
    QPointer<T> p;
};

void period(TfrmBaseQueryLeftManager *page, const char *from, const char *to)
{
    page->dDate1->setDate(QDate::fromString(QLatin1String(from), Qt::ISODate));
    page->dDate2->setDate(QDate::fromString(QLatin1String(to), Qt::ISODate));
}

void run(TfrmBaseQueryLeftManager *page)
{
    QTest::mouseClick(page->btnCount, Qt::LeftButton);
}

// The rows loaded: the named fields' display texts joined by " ".
QStringList rows(TfrmBaseQueryManager *page, const QStringList &fields)
{
    QStringList out;
    const Dataset *q = page->Query();
    for (int r = 0; r < q->recordCount(); ++r) {
        QStringList cells;
        for (const QString &f : fields)
            cells << q->displayText(r, q->fieldIndex(f)).trimmed();
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

QString footer(TfrmBaseQueryManager *page, const QString &field)
{
    return page->DBGrid->footerText(page->Query()->fieldIndex(field));
}

// Clicks a state button on its indicator (a click beyond a short caption misses it).
void choose(QRadioButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Ticks a filter and puts a value into its combo as its picker would.
void filter(TfrmBaseQueryLeftManager *page, const char *check, const QString &value)
{
    page->FilterCheck(QLatin1String(check))->setChecked(true);
    page->FilterCombo(QLatin1String(check))->setEditText(value);
}

// The sales totals per day (1) or month (2), approval state and goods texts, as kept and as the
// lines give them: "date|approved|texts…|quantity|amount|lines".
QStringList totals(bool kept, int level)
{
    const QString texts = QStringLiteral("SPCODE, SPNAME, SPKG, SPDW, SPSN, SPPINPAI, SPCOLOR");
    QString sql;
    if (kept) {
        sql = QStringLiteral("SELECT SDATE, ISSH, %1, CAST(IIF(SUM(NQTY) > 0, SUM(SPQTY), NULL) AS VARCHAR(30)), "
                             "CAST(IIF(SUM(NMONEY) > 0, SUM(SPMONEY), NULL) AS VARCHAR(30)), SUM(NLINES) FROM SALESUM "
                             "WHERE LVL = %2 GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9 HAVING SUM(NLINES) > 0 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9")
                  .arg(texts).arg(level);
    } else {
        QString b = texts;
        b.replace(QStringLiteral("SP"), QStringLiteral("b.SP"));
        sql = QStringLiteral("SELECT %1, a.ISSH, %2, CAST(SUM(b.SPQTY) AS VARCHAR(30)), CAST(SUM(b.SPMONEY) AS VARCHAR(30)), COUNT(*) "
                             "FROM BUSBILL a JOIN BUSBILL_2 b ON a.BILLCODE = b.BILLCODE WHERE a.DDATE IS NOT NULL "
                             "GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9")
                  .arg(level == 1 ? QStringLiteral("a.DDATE") : QStringLiteral("a.DDATE - EXTRACT(DAY FROM a.DDATE) + 1"), b);
    }
    DbQuery q = dm->fdCon->exec(sql);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 12; ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Fails the calling test unless the kept totals of both levels equal the lines'.
#define VERIFY_TOTALS()                                                                                                \
    do {                                                                                                               \
        QCOMPARE(totals(true, 1), totals(false, 1));                                                                   \
        QCOMPARE(totals(true, 2), totals(false, 2));                                                                   \
    } while (false)

BillLine billLine(int sh, const char *goods, const QString &kg, const char *qty, const char *amount)
{
    BillLine l;
    l.sh = sh;
    l.code = QLatin1String(goods);
    l.name = QStringLiteral("螺丝");
    l.kg = kg;
    l.color = QStringLiteral("红");
    l.qty = Money::fromText(QLatin1String(qty));
    l.amount = l.price = l.jkPrice = Money::fromText(QLatin1String(amount));
    l.rate = Money::fromInt(1);
    return l;
}

Bill postedBill(const QDate &date, const QList<BillLine> &lines)
{
    Bill bill;
    bill.head.date = date;
    bill.head.handler = QStringLiteral("张三");
    bill.head.cusCode = QStringLiteral("K9");
    bill.head.cusName = QStringLiteral("丁");
    bill.head.moneyType = QStringLiteral("现金");
    bill.lines = QVector<BillLine>(lines.begin(), lines.end());
    return bill;
}

PostingContext posting()
{
    PostingContext ctx = DmPosting(*dm);
    ctx.operatorName = QStringLiteral("admin");
    return ctx;
}

// Removes the bills the sales tests added to the fixture's (through the triggers, so the kept
// totals follow).
void dropAddedBills()
{
    const QString others = QStringLiteral(" WHERE BILLCODE NOT IN ('B1', 'B2', 'B3', 'B4', 'B5', 'B6')");
    dm->fdCon->exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BUSBILLCODE NOT IN ('B1', 'B2', 'B3', 'B4', 'B5', 'B6')"));
    dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL_2") + others);
    dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL") + others);
}

int unmergedRows()
{
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM SALESUM WHERE FOLD IS NULL"));
    return q.next() ? q.value(0).toInt() : -1;
}
}

class TestQueries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void everyPageRuns_data();
    void everyPageRuns();
    void periodPresets_data();
    void periodPresets();
    void receivables();
    void deliveryDetails();
    void classFilterIsBoundAsInteger();
    void salesByPeriod();
    void salesKeepLongTexts();
    void salesTotalsFollowEveryWrite();
    void salesFromTotalsEqualTheLines();
    void salesPagesReadWithoutMerging();
    void salesTotalsRepaired();
    void summaries();
    void profit();
    void pagesHoldEveryRowOnce();
    void printingTakesTheWholeResult();
    void emptyResultWarnings();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestQueries::initTestCase()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    G().CurUserName = QStringLiteral("admin");
    addFixture();
}

void TestQueries::cleanupTestCase()
{
    m_dm.reset();
    m_home.reset();
}

void TestQueries::cleanup()
{
    dm->vars.iPageSize = 100;
}

using Factory = std::function<TfrmBaseQueryLeftManager *()>;
Q_DECLARE_METATYPE(Factory)

// Every page opens, runs its statement for this month without a message and shows its title.
void TestQueries::everyPageRuns_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("title");
    QTest::newRow("ys") << Factory([] { return new TfrmYsGetCount; }) << QStringLiteral("客户应收款统计");
    QTest::newRow("detail") << Factory([] { return new TfrmSXCHDetail; }) << QStringLiteral("送货明细对账单");
    QTest::newRow("day") << Factory([] { return new TfrmDaySale; }) << QStringLiteral("每日商品送货统计（按商品）");
    QTest::newRow("month") << Factory([] { return new TfrmMonthSale; }) << QStringLiteral("每月商品送货统计（按商品）");
    QTest::newRow("year") << Factory([] { return new TfrmYearSale; }) << QStringLiteral("年终销售报表（按商品）");
    QTest::newRow("daybill") << Factory([] { return new TfrmDaySaleBill; }) << QStringLiteral("每日商品送货统计（按整单）");
    QTest::newRow("monthbill") << Factory([] { return new TfrmMonthSaleBill; }) << QStringLiteral("每月商品送货统计（按整单）");
    QTest::newRow("yearbill") << Factory([] { return new TfrmYearSaleBill; }) << QStringLiteral("年终销售报表（按整单）");
    QTest::newRow("kh") << Factory([] { return new TfrmKhSum; }) << QStringLiteral("按客户统计送货");
    QTest::newRow("emp") << Factory([] { return new TfrmEmpSum; }) << QStringLiteral("按经手人统计报表");
    QTest::newRow("billlr") << Factory([] { return new TfrmBillLRSum; }) << QStringLiteral("送货单利润统计");
    QTest::newRow("splr") << Factory([] { return new TfrmSpLR; }) << QStringLiteral("商品利润明细");
}

void TestQueries::everyPageRuns()
{
    QFETCH(Factory, make);
    QFETCH(QString, title);
    ScriptedPrompter p;
    QPointer<TfrmBaseQueryLeftManager> page = make();
    page->show();
    QCOMPARE(page->windowTitle(), title);
    QVERIFY(page->Query()->isOpen());
    // The whole year of the fixture: the statement with every filter ticked runs too.
    period(page, "2026-01-01", "2026-12-31");
    run(page);
    QVERIFY(page->Query()->recordCount() > 0);
    delete page.data();
    QVERIFY(p.done());
}

void TestQueries::periodPresets_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("shownEnd");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    const QDate jan15(2026, 1, 15), may15(2026, 5, 15), aug15(2026, 8, 15);
    QTest::newRow("本月") << "本月" << jan15 << jan15 << QDate(2026, 1, 1) << QDate(2026, 1, 31);
    QTest::newRow("上月 from 01-31") << "上月" << may15 << QDate(2026, 1, 31) << QDate(2025, 12, 1) << QDate(2025, 12, 31);
    QTest::newRow("下月 from 12-31") << "下月" << may15 << QDate(2025, 12, 31) << QDate(2026, 1, 1) << QDate(2026, 1, 31);
    QTest::newRow("上月 to February") << "上月" << may15 << QDate(2026, 3, 31) << QDate(2026, 2, 1) << QDate(2026, 2, 28);
    QTest::newRow("近2月 in January") << "近2月" << jan15 << jan15 << QDate(2025, 12, 1) << QDate(2026, 1, 31);
    QTest::newRow("近6月 in January") << "近6月" << jan15 << jan15 << QDate(2025, 8, 1) << QDate(2026, 1, 31);
    QTest::newRow("近6月 in May") << "近6月" << may15 << may15 << QDate(2025, 12, 1) << QDate(2026, 5, 31);
    QTest::newRow("近6月 in August") << "近6月" << aug15 << aug15 << QDate(2026, 3, 1) << QDate(2026, 8, 31);
    QTest::newRow("今年") << "今年" << may15 << may15 << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("上半年") << "上半年" << aug15 << aug15 << QDate(2026, 1, 1) << QDate(2026, 6, 30);
    QTest::newRow("下半年") << "下半年" << may15 << may15 << QDate(2026, 7, 1) << QDate(2026, 12, 31);
    // Year items.
    QTest::newRow("y 今年") << "y今年" << may15 << QDate() << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("y 去年") << "y去年" << may15 << QDate() << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    QTest::newRow("y 近3年") << "y近3年" << may15 << QDate() << QDate(2024, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("y 近6年") << "y近6年" << may15 << QDate() << QDate(2021, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("y 近10年") << "y近10年" << may15 << QDate() << QDate(2017, 1, 1) << QDate(2026, 12, 31);
}

void TestQueries::periodPresets()
{
    QFETCH(QString, item);
    QFETCH(QDate, today);
    QFETCH(QDate, shownEnd);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QDate b, e;
    if (item.startsWith(QLatin1Char('y')))
        QVERIFY(TfrmBaseQueryLeftManager::YearPreset(item.mid(1), today, b, e));
    else
        QVERIFY(TfrmBaseQueryLeftManager::MonthPreset(item, today, shownEnd, b, e));
    QCOMPARE(b, begin);
    QCOMPARE(e, end);
}

// Approved bills not exactly settled, per customer: the paid bill and the unapproved one absent,
// a bill never paid counted whole, an overpaid bill negative; the end day counted, the next not.
void TestQueries::receivables()
{
    ScriptedPrompter p;
    Page<TfrmYsGetCount> page;
    QVERIFY(!page->btnView->isVisibleTo(page.p));
    period(page.p, "2026-01-01", "2026-01-31");
    run(page.p);
    const QStringList f = {QStringLiteral("CUSCODE"), QStringLiteral("YSMONEY"), QStringLiteral("GETEDMONEY"), QStringLiteral("NOGETMONEY")};
    QCOMPARE(rows(page.p, f), (QStringList{QStringLiteral("K1 100.00 30.00 70.00"), QStringLiteral("K2 0.30 0.00 0.30"),
                                           QStringLiteral("K3 100.00 120.00 -20.00")}));
    QCOMPARE(footer(page.p, QStringLiteral("NOGETMONEY")), QStringLiteral("50.30"));

    // A customer name with a quote; typing is refused, the picker alone fills the combo.
    QComboBox *combo = page->FilterCombo(QStringLiteral("btnUnit"));
    QVERIFY(!combo->isEnabled());
    page->FilterCheck(QStringLiteral("btnUnit"))->click();
    QVERIFY(combo->isEnabled());
    QTest::keyClicks(combo, QStringLiteral("x"));
    QCOMPARE(combo->currentText(), QString());
    combo->setEditText(QStringLiteral("甲'记"));
    run(page.p);
    QCOMPARE(rows(page.p, f), QStringList{QStringLiteral("K1 100.00 30.00 70.00")});

    // February alone: only the unapproved bill, which never counts.
    page->FilterCheck(QStringLiteral("btnUnit"))->click();
    period(page.p, "2026-02-01", "2026-02-28");
    run(page.p);
    QCOMPARE(rows(page.p, f), QStringList());
    QVERIFY(p.done());
}

// Every line with its header; the state buttons re-run at once; unapproved rows red; filters.
void TestQueries::deliveryDetails()
{
    ScriptedPrompter p;
    Page<TfrmSXCHDetail> page;
    period(page.p, "2026-01-01", "2026-02-01");
    run(page.p);
    const QStringList f = {QStringLiteral("BILLCODE"), QStringLiteral("SH"), QStringLiteral("SPMONEY")};
    QCOMPARE(rows(page.p, f), (QStringList{QStringLiteral("B1 1 60.00"), QStringLiteral("B1 2 50.00"), QStringLiteral("B2 1 50.00"),
                                           QStringLiteral("B4 1 100.00"), QStringLiteral("B5 1 0.10"), QStringLiteral("B6 1 0.20")}));
    QCOMPARE(footer(page.p, QStringLiteral("SPMONEY")), QStringLiteral("260.30"));
    // One 单据编号, in its place at the front.
    QStringList fields, captions;
    for (int c = 0; c < page->Query()->fieldCount(); ++c)
        fields << page->Query()->field(c).name;
    QCOMPARE(fields.count(QStringLiteral("BILLCODE")), 1);
    for (int c : page->DBGrid->gridColumns(true))
        captions << page->DBGrid->caption(c);
    QCOMPARE(captions.count(QStringLiteral("单据编号")), 1);
    QCOMPARE(captions.value(0), QStringLiteral("单据编号"));
    // Each line repeats its bill's amounts.
    QCOMPARE(page->Query()->displayText(1, page->Query()->fieldIndex(QStringLiteral("YSMONEY"))), QStringLiteral("100.00"));

    choose(page->RadioButton2);
    QCOMPARE(rows(page.p, f), QStringList{QStringLiteral("B3 1 80.00")});
    QCOMPARE(page->DBGrid->model()->data(page->DBGrid->model()->index(0, 5), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    choose(page->RadioButton3);
    QCOMPARE(page->Query()->recordCount(), 7);

    // A handler, a colour with a ticked but empty filter beside it, a quoted customer name.
    filter(page.p, "btnMan", QStringLiteral(" 李四 "));
    page->FilterCheck(QStringLiteral("btnSpName"))->setChecked(true);
    run(page.p);
    QCOMPARE(rows(page.p, f), QStringList{QStringLiteral("B4 1 100.00")});
    page->FilterCheck(QStringLiteral("btnMan"))->setChecked(false);
    filter(page.p, "btnColor", QStringLiteral("红"));
    filter(page.p, "btnUnit", QStringLiteral("甲'记"));
    run(page.p);
    QCOMPARE(rows(page.p, f), QStringList{QStringLiteral("B1 1 60.00")});
    page->FilterCheck(QStringLiteral("btnUnit"))->setChecked(false);
    page->FilterCheck(QStringLiteral("btnColor"))->setChecked(false);

    // The parent class alone: goods of its sub-class are not in it.
    filter(page.p, "btnClass", QStringLiteral("1)五金"));
    run(page.p);
    QCOMPARE(rows(page.p, f), (QStringList{QStringLiteral("B1 2 50.00"), QStringLiteral("B4 1 100.00")}));

    // "查看" opens the bill of the current row.
    QString viewed;
    TfrmBaseQueryLeftManager::SetPickers({}, {}, [&](QWidget *, const QString &code) { viewed = code; });
    page->Query()->setRecNo(1);
    QTest::mouseClick(page->btnView, Qt::LeftButton);
    QCOMPARE(viewed, QStringLiteral("B4"));
    TfrmBaseQueryLeftManager::SetPickers({}, {}, {});
    QVERIFY(p.done());
}

// A class value that is no class ID refuses the run and changes nothing shown.
void TestQueries::classFilterIsBoundAsInteger()
{
    ScriptedPrompter p;
    Page<TfrmSXCHDetail> page;
    period(page.p, "2026-01-01", "2026-01-31");
    run(page.p);
    QCOMPARE(page->Query()->recordCount(), 6);
    QComboBox *combo = page->FilterCombo(QStringLiteral("btnClass"));
    page->FilterCheck(QStringLiteral("btnClass"))->setChecked(true);
    QTest::keyClicks(combo, QStringLiteral("1 OR 1=1"));
    QCOMPARE(combo->currentText(), QString());
    combo->setEditText(QStringLiteral("1 OR 1=1"));
    p.expectStart(Prompter::Error, QStringLiteral("生成送货单明细报表出错："));
    run(page.p);
    QCOMPARE(page->Query()->recordCount(), 6);
    QVERIFY(p.done());
}

// Lines of one goods item on one day add up; another colour is another row; months and years
// group by their text; bill-level totals from the headers.
void TestQueries::salesByPeriod()
{
    ScriptedPrompter p;
    const QStringList f = {QStringLiteral("DDATE"), QStringLiteral("SPCODE"), QStringLiteral("SPCOLOR"),
                           QStringLiteral("SPQTY"), QStringLiteral("SPMONEY")};
    {
        Page<TfrmDaySale> page;
        period(page.p, "2026-01-20", "2026-01-31");
        run(page.p);
        QCOMPARE(rows(page.p, f), (QStringList{QStringLiteral("2026-01-20 G1 红 2.00 0.30"), QStringLiteral("2026-01-31 G1 红 2.00 60.00"),
                                               QStringLiteral("2026-01-31 G2  5.00 50.00")}));
        filter(page.p, "btnUnit", QStringLiteral("乙"));
        run(page.p);
        QCOMPARE(footer(page.p, QStringLiteral("SPMONEY")), QStringLiteral("0.30"));
        // The approval filter ticked without a choice adds nothing; "未审核" keeps unapproved bills.
        page->FilterCheck(QStringLiteral("btnSh"))->setChecked(true);
        period(page.p, "2026-01-01", "2026-02-28");
        run(page.p);
        QCOMPARE(page->Query()->recordCount(), 2);
        page->FilterCombo(QStringLiteral("btnSh"))->setCurrentIndex(0);
        run(page.p);
        QCOMPARE(rows(page.p, f), QStringList{QStringLiteral("2026-02-01 G1 红 1.00 80.00")});
    }
    {
        Page<TfrmMonthSale> page;
        period(page.p, "2026-01-01", "2026-02-28");
        run(page.p);
        QCOMPARE(rows(page.p, f), (QStringList{QStringLiteral("2026-01 G1 红 4.00 60.30"), QStringLiteral("2026-01 G1 蓝 1.00 50.00"),
                                               QStringLiteral("2026-01 G2  6.00 150.00"), QStringLiteral("2026-02 G1 红 1.00 80.00")}));
    }
    {
        Page<TfrmYearSaleBill> page;
        QCOMPARE(page->dDate1->date(), QDate(QDate::currentDate().year(), 1, 1));
        period(page.p, "2025-01-01", "2026-12-31");
        run(page.p);
        QCOMPARE(rows(page.p, {QStringLiteral("DDATE"), QStringLiteral("BILLMONEY"), QStringLiteral("YSMONEY"), QStringLiteral("GETEDMONEY")}),
                 QStringList{QStringLiteral("2026 340.30 330.30 200.00")});
        QVERIFY(!page->btnPrint->isVisibleTo(page.p));
    }
    QVERIFY(p.done());
}

// Lines that differ only at the end of texts of their full declared length stay two rows, the
// same texts add up, a goods code missing from the goods list is left out and the class filter
// holds, on the day, month and year pages alike.
void TestQueries::salesKeepLongTexts()
{
    ScriptedPrompter p;
    const QString name(500, QChar(0x540D));
    const QString kg(200, QChar(0x89C4));
    const QString kg2 = kg.left(199) + QLatin1Char('x');
    addBill(QStringLiteral("B8"), "2026-03-05", "K1", "甲'记", true, "10", "0", "10", "0", {});
    const auto drop = qScopeGuard([] {
        dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL_2 WHERE BILLCODE = 'B8'"));
        dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE = 'B8'"));
    });
    const struct
    {
        const char *goods;
        QString kg;
        int qty;
    } lines[] = {{"G1", kg, 1}, {"G1", kg2, 2}, {"G1", kg, 3}, {"G9", kg, 4}};
    int sh = 0;
    for (const auto &l : lines)
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPKG, SPQTY, SPMONEY) "
                                       "VALUES ('B8', :sh, :g, :n, :kg, :q, :q)"),
                        {{QStringLiteral("sh"), ++sh},
                         {QStringLiteral("g"), QLatin1String(l.goods)},
                         {QStringLiteral("n"), name},
                         {QStringLiteral("kg"), l.kg},
                         {QStringLiteral("q"), QVariant::fromValue(Money::fromText(QString::number(l.qty)))}});
    const QStringList f = {QStringLiteral("DDATE"), QStringLiteral("SPCODE"), QStringLiteral("SPNAME"),
                           QStringLiteral("SPKG"), QStringLiteral("SPQTY")};
    const auto expected = [&](const QString &period) {
        return QStringList{QStringList{period, QStringLiteral("G1"), name, kg2, QStringLiteral("2.00")}.join(QLatin1Char(' ')),
                           QStringList{period, QStringLiteral("G1"), name, kg, QStringLiteral("4.00")}.join(QLatin1Char(' '))};
    };
    {
        Page<TfrmDaySale> page;
        period(page.p, "2026-03-01", "2026-03-31");
        run(page.p);
        QCOMPARE(rows(page.p, f), expected(QStringLiteral("2026-03-05")));
    }
    {
        Page<TfrmMonthSale> page;
        period(page.p, "2026-03-01", "2026-03-31");
        run(page.p);
        QCOMPARE(rows(page.p, f), expected(QStringLiteral("2026-03")));
        filter(page.p, "btnClass", QStringLiteral("1)五金"));
        run(page.p);
        QCOMPARE(page->Query()->recordCount(), 0);
        filter(page.p, "btnClass", QStringLiteral("2)螺丝类"));
        run(page.p);
        QCOMPARE(rows(page.p, f), expected(QStringLiteral("2026-03")));
    }
    {
        Page<TfrmYearSale> page;
        period(page.p, "2026-01-01", "2026-12-31");
        filter(page.p, "btnSpKg", kg2);
        run(page.p);
        QCOMPARE(rows(page.p, f), QStringList{expected(QStringLiteral("2026")).first()});
    }
    QVERIFY(p.done());
}

// The day and month totals the per-goods pages read stay equal to the lines' through saves,
// edits (date, lines, texts), approval, its withdrawal, deletion, a bill and its lines removed
// by hand, two workstations saving the same goods on the same day at once, and the merge.
void TestQueries::salesTotalsFollowEveryWrite()
{
    VERIFY_TOTALS();
    const QString longKg(200, QChar(0x89C4));
    const QString longKg2 = longKg.left(199) + QLatin1Char('x');
    const PostResult a = SaveNewBill(*dm->fdCon,
                                     postedBill(QDate(2026, 4, 30), {billLine(1, "G1", longKg, "2", "20"), billLine(2, "G1", longKg2, "3", "30"),
                                                                     billLine(3, "G1", longKg, "0.0001", "0.0001"), billLine(4, "G2", {}, "100000", "99999.9999")}),
                                     posting());
    QVERIFY2(a.ok, qPrintable(a.message));
    const PostResult b = SaveNewBill(*dm->fdCon, postedBill(QDate(2026, 4, 1), {billLine(1, "G1", longKg, "1", "10")}), posting());
    QVERIFY2(b.ok, qPrintable(b.message));
    VERIFY_TOTALS();

    // Edited into the next month with a line dropped and one changed.
    Bill edited = postedBill(QDate(2026, 5, 2), {billLine(1, "G1", longKg, "5", "50"), billLine(2, "G2", {}, "1", "1")});
    edited.head.billCode = a.billCode;
    const PostResult e = SaveEditedBill(*dm->fdCon, edited, posting());
    QVERIFY2(e.ok, qPrintable(e.message));
    VERIFY_TOTALS();

    QVERIFY(ApproveListedBill(*dm->fdCon, a.billCode, posting()).ok);
    VERIFY_TOTALS();
    QVERIFY(WithdrawBill(*dm->fdCon, a.billCode, posting()).ok);
    VERIFY_TOTALS();
    QVERIFY(DeleteBill(*dm->fdCon, b.billCode, posting()).ok);
    VERIFY_TOTALS();

    // Written by hand: a text and a quantity changed, a line moved to another bill, a line
    // without quantity, the bill deleted before its lines and lines written before their bill.
    dm->fdCon->exec(QStringLiteral("UPDATE BUSBILL_2 SET SPCOLOR = '绿', SPQTY = NULL WHERE BILLCODE = :c AND SH = 1"),
                    {{QStringLiteral("c"), a.billCode}});
    VERIFY_TOTALS();
    dm->fdCon->exec(QStringLiteral("UPDATE BUSBILL_2 SET BILLCODE = 'B4' WHERE BILLCODE = :c AND SH = 2"), {{QStringLiteral("c"), a.billCode}});
    VERIFY_TOTALS();
    dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE = :c"), {{QStringLiteral("c"), a.billCode}});
    VERIFY_TOTALS();
    dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL_2 WHERE BILLCODE = :c"), {{QStringLiteral("c"), a.billCode}});
    dm->fdCon->exec(QStringLiteral("UPDATE BUSBILL_2 SET BILLCODE = :c WHERE BILLCODE = 'B4' AND SH = 2"), {{QStringLiteral("c"), a.billCode}});
    addBill(a.billCode, "2026-06-01", "K9", "丁", true, "1", "0", "1", "0", {});
    VERIFY_TOTALS();

    // Two workstations save bills of the same goods on the same day at once: neither waits for
    // the other, both count.
    {
        DbConnection other(QStringLiteral("other-workstation"));
        other.setParams(dm->fdCon->params());
        other.open();
        other.setLockTimeout(1);
        dm->fdCon->setLockTimeout(1);
        const auto restore = qScopeGuard([] { dm->fdCon->setLockTimeout(15); });
        const auto write = [](DbConnection &c, const QString &code) {
            c.exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, CUSNAME, ISSH) VALUES (:c, '2026-06-01', 'XS', '丁', FALSE)"),
                   {{QStringLiteral("c"), code}});
            c.exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPKG, SPCOLOR, SPQTY, SPMONEY) "
                                  "VALUES (:c, 1, 'G1', '螺丝', 'L', '红', 7, 70)"),
                   {{QStringLiteral("c"), code}});
        };
        TransactionGuard mine(*dm->fdCon);
        TransactionGuard theirs(other);
        write(*dm->fdCon, QStringLiteral("W1"));
        write(other, QStringLiteral("W2"));
        theirs.commit();
        mine.commit();
        VERIFY_TOTALS();
        // The merge goes ahead while the other workstation reads the totals; its snapshot, begun
        // before, keeps seeing the rows as they were, and afterwards the merged ones, same sums.
        const auto read = [](DbConnection &c) {
            DbQuery q = c.exec(QStringLiteral("SELECT COUNT(*) || '/' || SUM(SPQTY) || '/' || SUM(SPMONEY) || '/' || SUM(NLINES) FROM SALESUM"));
            return q.next() ? q.value(0).toString().split(QLatin1Char('/')) : QStringList();
        };
        TransactionGuard reading(other, TransactionGuard::Snapshot);
        const QStringList seen = read(other);
        QVERIFY(SaleSummary::FoldAll(*dm->fdCon) > 0);
        QCOMPARE(read(other), seen);
        reading.commit();
        const QStringList merged = read(other);
        QVERIFY(merged.value(0).toInt() < seen.value(0).toInt());
        QCOMPARE(merged.mid(1), seen.mid(1));
    }
    VERIFY_TOTALS();
    DbQuery left = dm->fdCon->exec(QStringLiteral("SELECT COUNT(*), SUM(IIF(FOLD IS NULL, 1, 0)) FROM SALESUM"));
    QVERIFY(left.next());
    QCOMPARE(left.value(1).toInt(), 0);
    // One row per day or month, approval state and texts after the merge.
    QCOMPARE(left.value(0).toInt(), int(totals(true, 1).size() + totals(true, 2).size()));
    // Written after the merge: counted again at once.
    dm->fdCon->exec(QStringLiteral("UPDATE BUSBILL_2 SET SPQTY = 8 WHERE BILLCODE = 'W1'"));
    VERIFY_TOTALS();
}

// The pages give the same rows from the kept totals as from the lines (a bill filter sends them
// to the lines): periods of whole and part months, each grouping, with the goods filters.
void TestQueries::salesFromTotalsEqualTheLines()
{
    ScriptedPrompter p;
    const QStringList f = {QStringLiteral("DDATE"), QStringLiteral("SPCODE"), QStringLiteral("SPNAME"), QStringLiteral("SPKG"),
                           QStringLiteral("SPCOLOR"), QStringLiteral("SPQTY"), QStringLiteral("SPMONEY")};
    // Every bill is paid in cash: the settlement filter leaves the rows as they are.
    const auto both = [&](TfrmBaseQueryLeftManager *page) {
        run(page);
        const QStringList fromTotals = rows(page, f);
        filter(page, "btnMoneyType", QStringLiteral("现金"));
        run(page);
        const QStringList fromLines = rows(page, f);
        page->FilterCheck(QStringLiteral("btnMoneyType"))->setChecked(false);
        return std::make_pair(fromTotals, fromLines);
    };
    const auto drop = qScopeGuard([] {
        const QString others = QStringLiteral(" WHERE BILLCODE NOT IN ('B1', 'B2', 'B3', 'B4', 'B5', 'B6')");
        dm->fdCon->exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BUSBILLCODE NOT IN ('B1', 'B2', 'B3', 'B4', 'B5', 'B6')"));
        dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL_2") + others);
        dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL") + others);
    });
    dm->fdCon->exec(QStringLiteral("UPDATE BUSBILL SET MONEYTYPE = '现金' WHERE MONEYTYPE IS NULL OR MONEYTYPE <> '现金'"));
    const struct
    {
        const char *from, *to;
    } periods[] = {{"2026-01-15", "2026-05-20"}, {"2026-01-01", "2026-12-31"}, {"2026-01-31", "2026-02-01"}, {"2025-12-01", "2026-01-31"}};
    Page<TfrmDaySale> day;
    Page<TfrmMonthSale> month;
    Page<TfrmYearSale> year;
    for (TfrmBaseQueryLeftManager *page : {static_cast<TfrmBaseQueryLeftManager *>(day.p), static_cast<TfrmBaseQueryLeftManager *>(month.p),
                                           static_cast<TfrmBaseQueryLeftManager *>(year.p)}) {
        for (const auto &d : periods) {
            period(page, d.from, d.to);
            const auto [totalsRows, linesRows] = both(page);
            QVERIFY2(!totalsRows.isEmpty() || QLatin1String(d.from) == QLatin1String("2025-12-01"), d.from);
            QCOMPARE(totalsRows, linesRows);
        }
        filter(page, "btnSpCode", QStringLiteral("G1"));
        page->FilterCheck(QStringLiteral("btnSh"))->setChecked(true);
        page->FilterCombo(QStringLiteral("btnSh"))->setCurrentIndex(1);
        period(page, "2026-01-15", "2026-06-30");
        const auto [totalsRows, linesRows] = both(page);
        QVERIFY(!totalsRows.isEmpty());
        QCOMPARE(totalsRows, linesRows);
        page->FilterCheck(QStringLiteral("btnSpCode"))->setChecked(false);
        page->FilterCheck(QStringLiteral("btnSh"))->setChecked(false);
    }
    QVERIFY(p.done());
}

// After a burst of saves, approvals, withdrawals and deletes the per-goods pages read the rows
// the postings wrote as they are: the same rows as over the lines, and no merge in the reading
// (none counted, the unmerged rows all still there). The background keeper then merges them
// all and the pages show the same.
void TestQueries::salesPagesReadWithoutMerging()
{
    ScriptedPrompter p;
    const auto drop = qScopeGuard([] { dropAddedBills(); });
    QStringList codes;
    for (int i = 0; i < 40; ++i) {
        const QDate d(2026, 3 + i % 3, 1 + (i * 7) % 28);
        const PostResult r = SaveNewBill(
            *dm->fdCon,
            postedBill(d, {billLine(1, "G1", i % 2 ? QStringLiteral("L") : QStringLiteral("M"), "2", "20"),
                           billLine(2, "G2", {}, "0.0001", "100000")}),
            posting());
        QVERIFY2(r.ok, qPrintable(r.message));
        codes << r.billCode;
    }
    for (int i = 0; i < codes.size(); ++i) {
        if (i % 2 == 0)
            QVERIFY(ApproveListedBill(*dm->fdCon, codes[i], posting()).ok);
        if (i % 4 == 0)
            QVERIFY(WithdrawBill(*dm->fdCon, codes[i], posting()).ok);
        if (i % 4 == 1)
            QVERIFY(DeleteBill(*dm->fdCon, codes[i], posting()).ok);
    }
    VERIFY_TOTALS();
    const int unmerged = unmergedRows();
    QVERIFY(unmerged > 0);
    const qint64 folds = SaleSummary::FoldCount();

    const QStringList f = {QStringLiteral("DDATE"), QStringLiteral("SPCODE"), QStringLiteral("SPKG"), QStringLiteral("SPQTY"),
                           QStringLiteral("SPMONEY")};
    const char *const periods[][2] = {{"2026-03-01", "2026-05-31"}, {"2026-03-15", "2026-04-10"}, {"2026-01-01", "2026-12-31"}};
    Page<TfrmDaySale> day;
    Page<TfrmMonthSale> month;
    Page<TfrmYearSale> year;
    const QList<TfrmBaseQueryLeftManager *> pages = {day.p, month.p, year.p};
    const auto readAll = [&] {
        QList<QStringList> seen;
        for (TfrmBaseQueryLeftManager *page : pages)
            for (const auto &d : periods) {
                period(page, d[0], d[1]);
                run(page);
                seen << rows(page, f);
                filter(page, "btnMoneyType", QStringLiteral("现金")); // a bill filter: from the lines
                run(page);
                const QStringList fromLines = rows(page, f);
                page->FilterCheck(QStringLiteral("btnMoneyType"))->setChecked(false);
                if (seen.last() != fromLines || seen.last().isEmpty())
                    return QList<QStringList>{seen.last(), fromLines};
            }
        return seen;
    };
    const QList<QStringList> before = readAll();
    QCOMPARE(before.size(), int(std::size(periods)) * 3);
    QCOMPARE(SaleSummary::FoldCount(), folds);
    QCOMPARE(unmergedRows(), unmerged);

    {
        SaleSummary::Keeper keeper(dm->fdCon->params(), 3600);
        keeper.start();
        QTRY_COMPARE_WITH_TIMEOUT(unmergedRows(), 0, 60000);
    }
    QVERIFY(SaleSummary::FoldCount() > folds);
    QCOMPARE(readAll(), before);
    VERIFY_TOTALS();
    QVERIFY(p.done());
}

// Totals that disagree with the lines (a bill written with the triggers switched off, a kept
// row lost, a name longer than the kept lengths) are found per month and filled again from the
// lines; totals that agree are left as they are.
void TestQueries::salesTotalsRepaired()
{
    ScriptedPrompter p;
    const auto drop = qScopeGuard([] { dropAddedBills(); });
    QVERIFY(SaleSummary::DriftedMonths(*dm->fdCon).isEmpty());
    QCOMPARE(SaleSummary::Repair(*dm->fdCon), 0);
    const QString longColor(123, QChar(0x7EA2));
    {
        TransactionGuard tx(*dm->fdCon);
        dm->fdCon->exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER; BEGIN I = RDB$SET_CONTEXT('USER_TRANSACTION', 'LHSALESUM', 'OFF'); END"));
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, CUSNAME, MONEYTYPE, ISSH) "
                                       "VALUES ('R1', '2026-07-09', 'XS', '丁', '现金', TRUE)"));
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPCOLOR, SPQTY, SPMONEY) "
                                       "VALUES ('R1', 1, 'G1', '螺丝', :c, 3, 30)"),
                        {{QStringLiteral("c"), longColor}});
        tx.commit();
    }
    dm->fdCon->exec(QStringLiteral("DELETE FROM SALESUM WHERE LVL = 1 AND SDATE = '2026-01-15'"));
    QCOMPARE(SaleSummary::DriftedMonths(*dm->fdCon), (QList<QDate>{QDate(2026, 1, 1), QDate(2026, 7, 1)}));
    QVERIFY(SaleSummary::TextLengths(*dm->fdCon)[5] < 130);

    QCOMPARE(SaleSummary::Repair(*dm->fdCon), 2);
    VERIFY_TOTALS();
    QVERIFY(SaleSummary::DriftedMonths(*dm->fdCon).isEmpty());
    QCOMPARE(SaleSummary::TextLengths(*dm->fdCon)[5], 130);
    Page<TfrmDaySale> day;
    period(day.p, "2026-07-01", "2026-07-31");
    run(day.p);
    QCOMPARE(rows(day.p, {QStringLiteral("SPCOLOR"), QStringLiteral("SPQTY")}), QStringList{longColor + QStringLiteral(" 3.00")});
    QVERIFY(p.done());
}

void TestQueries::summaries()
{
    ScriptedPrompter p;
    const QStringList money = {QStringLiteral("BILLMONEY"), QStringLiteral("YHMONEY"), QStringLiteral("YSMONEY")};
    {
        Page<TfrmKhSum> page;
        period(page.p, "2026-01-01", "2026-02-28");
        run(page.p);
        QCOMPARE(rows(page.p, QStringList{QStringLiteral("CUSNAME")} + money),
                 (QStringList{QStringLiteral("甲'记 160.00 10.00 150.00"), QStringLiteral("乙 0.30 0.00 0.30"),
                              QStringLiteral("丙 100.00 0.00 100.00")}));
        choose(page->RadioButton3);
        QCOMPARE(rows(page.p, {QStringLiteral("CUSNAME"), QStringLiteral("YSMONEY")}),
                 (QStringList{QStringLiteral("甲'记 150.00"), QStringLiteral("乙 80.30"), QStringLiteral("丙 100.00")}));
    }
    {
        // Quantities take the quantity format of the settings.
        dm->vars.CountSet = QStringLiteral("0.000");
        Page<TfrmEmpSum> page;
        period(page.p, "2026-01-01", "2026-02-28");
        run(page.p);
        QCOMPARE(rows(page.p, {QStringLiteral("BILLMAN"), QStringLiteral("YSMONEY"), QStringLiteral("BILLQTY")}),
                 (QStringList{QStringLiteral("张三 150.30 4.000"), QStringLiteral("李四 100.00 1.000")}));
        filter(page.p, "btnMan", QStringLiteral("李四"));
        run(page.p);
        QCOMPARE(rows(page.p, {QStringLiteral("BILLMAN"), QStringLiteral("YSMONEY")}), QStringList{QStringLiteral("李四 100.00")});
    }
    QVERIFY(p.done());
}

// Bill profit = receivable − the lines' cost; line profit = amount − cost; no cost counts 0;
// unapproved bills never count.
void TestQueries::profit()
{
    ScriptedPrompter p;
    // An approved bill without lines has no cost to show: it stays out, as do the unapproved.
    addBill(QStringLiteral("B7"), "2026-01-25", "K1", "甲'记", true, "9", "0", "9", "0", {});
    {
        Page<TfrmBillLRSum> page;
        period(page.p, "2026-01-01", "2026-02-28");
        run(page.p);
        QCOMPARE(rows(page.p, {QStringLiteral("BILLCODE"), QStringLiteral("YSMONEY"), QStringLiteral("SPINMONEY"), QStringLiteral("MYMONEY")}),
                 (QStringList{QStringLiteral("B1 100.00 50.00 50.00"), QStringLiteral("B2 50.00 0.00 50.00"),
                              QStringLiteral("B4 100.00 60.00 40.00"), QStringLiteral("B5 0.10 0.00 0.10"),
                              QStringLiteral("B6 0.20 0.00 0.20")}));
        QCOMPARE(footer(page.p, QStringLiteral("MYMONEY")), QStringLiteral("140.30"));
        // one customer, by the name with its quote
        page->FilterCheck(QStringLiteral("btnUnit"))->setChecked(true);
        page->FilterCombo(QStringLiteral("btnUnit"))->setEditText(QString::fromUtf8("甲'记"));
        run(page.p);
        QCOMPARE(rows(page.p, {QStringLiteral("BILLCODE"), QStringLiteral("MYMONEY")}),
                 (QStringList{QStringLiteral("B1 50.00"), QStringLiteral("B2 50.00")}));
    }
    dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE = 'B7'"));
    {
        Page<TfrmSpLR> page;
        period(page.p, "2026-01-01", "2026-02-28");
        run(page.p);
        QCOMPARE(rows(page.p, {QStringLiteral("BILLCODE"), QStringLiteral("SPMONEY"), QStringLiteral("MYMONEY")}),
                 (QStringList{QStringLiteral("B1 60.00 30.00"), QStringLiteral("B1 50.00 30.00"), QStringLiteral("B2 50.00 50.00"),
                              QStringLiteral("B4 100.00 40.00"), QStringLiteral("B5 0.10 0.10"), QStringLiteral("B6 0.20 0.20")}));
    }
    QVERIFY(p.done());
}

// 750 lines of 250 bills in March 2025, three pages of 250: every line once.
void TestQueries::pagesHoldEveryRowOnce()
{
    // Bills and lines stored out of their order, so that only the statement's order can page them.
    for (int i = 0; i < 750; ++i) {
        const int n = i * 7 % 750;
        const QString code = QStringLiteral("P%1").arg(n / 3, 4, 10, QLatin1Char('0'));
        if (i % 3 == 0)
            dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, CUSCODE, CUSNAME, YSMONEY, GETEDMONEY, ISSH) "
                                           "VALUES (:c, DATE '2025-03-05', 'K9', '丁', 1, 0, TRUE)"),
                            {{QStringLiteral("c"), code}});
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPMONEY) VALUES (:c, :sh, 'G1', '螺丝', 1)"),
                        {{QStringLiteral("c"), code}, {QStringLiteral("sh"), n % 3 + 1}});
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE STARTING WITH 'P'")).toInt(), 750);
    dm->vars.iPageSize = 250;
    ScriptedPrompter p;
    Page<TfrmSXCHDetail> page;
    period(page.p, "2025-03-01", "2025-03-31");
    run(page.p);
    QSet<QString> seen;
    for (int pageNo = 1; pageNo <= 3; ++pageNo) {
        QCOMPARE(page->Query()->recordCount(), 250);
        for (const QString &r : rows(page.p, {QStringLiteral("BILLCODE"), QStringLiteral("SH")}))
            seen.insert(r);
        QTest::mouseClick(page->btnNextPage, Qt::LeftButton);
    }
    QCOMPARE(page->Query()->recordCount(), 0);
    QCOMPARE(seen.size(), 750);
    QVERIFY(p.done());
}

// "从表" is the whole result, not the page; "主表" the page's current row.
void TestQueries::printingTakesTheWholeResult()
{
    for (int i = 0; i < 150; ++i)
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, CUSCODE, CUSNAME, BILLMONEY, YHMONEY, YSMONEY, "
                                       "GETEDMONEY, ISSH) VALUES (:c, DATE '2024-06-01', :cus, '客户', 10.01, 0, 10.01, 0, TRUE)"),
                        {{QStringLiteral("c"), QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'))},
                         {QStringLiteral("cus"), QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'))}});
    ReportRequest seen;
    int rowsPrinted = 0;
    Money total;
    ReportHook::Set([&](QWidget *, const ReportRequest &r) {
        seen = r;
        rowsPrinted = r.detail->recordCount();
        for (int i = 0; i < rowsPrinted; ++i)
            total += r.detail->value(i, r.detail->fieldIndex(QStringLiteral("NOGETMONEY"))).value<Money>();
    });
    ScriptedPrompter p;
    {
        Page<TfrmYsGetCount> page;
        period(page.p, "2024-06-01", "2024-06-30");
        run(page.p);
        QCOMPARE(page->Query()->recordCount(), 100);
        QVERIFY(page->btnPrint->isVisibleTo(page.p) && page->btnPrint->isEnabled());
        QTest::mouseClick(page->btnPrint, Qt::LeftButton);
        QCOMPARE(seen.kind, BillType::NotGetMoney);
        QCOMPARE(seen.master, page->Query());
        QCOMPARE(seen.beginDate, QDate(2024, 6, 1));
        QCOMPARE(seen.endDate, QDate(2024, 6, 30));
    }
    ReportHook::Set({});
    QCOMPARE(rowsPrinted, 150);
    QCOMPARE(total.format(2), QStringLiteral("1501.50"));
    QVERIFY(p.done());
}

void TestQueries::emptyResultWarnings()
{
    ScriptedPrompter p;
    Page<TfrmSXCHDetail> page;
    period(page.p, "2000-01-01", "2000-01-31");
    run(page.p);
    QVERIFY(page->Query()->isEmpty());
    p.expect(Prompter::Warn, QStringLiteral("没有数据可导出。"));
    QTest::mouseClick(page->btnExcel, Qt::LeftButton);
    p.expect(Prompter::Warn, QStringLiteral("没有数据可查看。"));
    QTest::mouseClick(page->btnView, Qt::LeftButton);
    bool printed = false;
    ReportHook::Set([&](QWidget *, const ReportRequest &) { printed = true; });
    Page<TfrmKhSum> kh;
    period(kh.p, "2000-01-01", "2000-01-31");
    run(kh.p);
    p.expect(Prompter::Warn, QStringLiteral("没有数据可打印。"));
    QTest::mouseClick(kh->btnPrint, Qt::LeftButton);
    ReportHook::Set({});
    QVERIFY(!printed);
    QVERIFY(p.done());
}

LANHE_TEST_CLASS(TestQueries)
#include "tst_queries.moc"
