#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "core/IniFile.h"
#include "core/Money.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "db/DatasetModel.h"
#include "forms/ReportHook.h"
#include "queries/UnitAgeSet.h"
#include "queries/UnitYsAge.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include "TestMain.h"

namespace {
const QDate AsOf(2026, 3, 31);

// A delivery bill aged `days` on AsOf (negative: after it); geted null: received not filled in.
void bill(const QString &code, int days, const char *cus, const QString &name, const char *ys, const char *geted,
          bool approved = true)
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, CUSCODE, CUSNAME, BILLMONEY, YHMONEY, YSMONEY, "
                                   "GETEDMONEY, ISSH, ISOVER) VALUES (:c, :d, 'XS', :cus, :n, :ys, 0, :ys, :g, :sh, :over)"),
                    {{QStringLiteral("c"), code},
                     {QStringLiteral("d"), AsOf.addDays(-days)},
                     {QStringLiteral("cus"), QLatin1String(cus)},
                     {QStringLiteral("n"), name},
                     {QStringLiteral("ys"), QVariant::fromValue(Money::fromText(QLatin1String(ys)))},
                     {QStringLiteral("g"), geted ? QVariant::fromValue(Money::fromText(QLatin1String(geted))) : QVariant()},
                     {QStringLiteral("sh"), approved},
                     {QStringLiteral("over"), approved && qstrcmp(ys, geted) == 0}});
}

// K1 "O'Brien 五金": bills aged 30, 31 (partly paid), 90 and 91 days, and bills that must not count
// (settled, unapproved, dated after AsOf). K2 overpaid its oldest bill by 30: the credit pays off
// the 20 of the next bill and 10 of the 50 after it. K3 paid 40 beyond bills that owe 25.
void addFixture()
{
    const QString obrien = QStringLiteral("O'Brien 五金");
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CLASSID) VALUES ('K1', :n, TRUE, 0)"),
                    {{QStringLiteral("n"), obrien}});
    bill(QStringLiteral("A30"), 30, "K1", obrien, "100", "0");
    bill(QStringLiteral("A31"), 31, "K1", obrien, "200", "50");
    bill(QStringLiteral("A90"), 90, "K1", obrien, "300", "0");
    bill(QStringLiteral("A91"), 91, "K1", obrien, "100000", "0");
    bill(QStringLiteral("A00"), 200, "K1", obrien, "80", "80");
    bill(QStringLiteral("A01"), 0, "K1", obrien, "999", "0", false);
    bill(QStringLiteral("A02"), -1, "K1", obrien, "777", "0");
    bill(QStringLiteral("B1"), 100, "K2", QStringLiteral("乙"), "100", "130");
    bill(QStringLiteral("B2"), 95, "K2", QStringLiteral("乙"), "20", "0");
    bill(QStringLiteral("B3"), 40, "K2", QStringLiteral("乙"), "50", "0");
    bill(QStringLiteral("B4"), 5, "K2", QStringLiteral("乙"), "0.0001", "0");
    bill(QStringLiteral("C1"), 10, "K3", QStringLiteral("丙"), "10", "50");
    bill(QStringLiteral("C2"), 3, "K3", QStringLiteral("丙"), "25", "0");
}

const QStringList Fields = {"CUSCODE", "CUSNAME", "AGE1", "AGE2", "AGE3", "AGE4", "NOGETMONEY", "OLDBILL", "OLDDATE"};

// Each loaded row: amounts to the ten-thousandth, the date as yyyy-MM-dd, empty for none.
QStringList rows(const Dataset *q)
{
    QStringList out;
    for (int r = 0; r < q->recordCount(); ++r) {
        QStringList cells;
        for (const QString &f : Fields) {
            const QVariant v = q->value(r, q->fieldIndex(f));
            if (v.isNull())
                cells << QString();
            else if (v.metaType() == QMetaType::fromType<Money>())
                cells << v.value<Money>().format(4);
            else if (v.metaType() == QMetaType::fromType<QDate>())
                cells << v.toDate().toString(Qt::ISODate);
            else
                cells << v.toString().trimmed();
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

std::unique_ptr<TfrmYsAge> openPage()
{
    auto page = std::make_unique<TfrmYsAge>();
    page->show();
    QTest::qWait(0);
    page->dDate2->setDate(AsOf);
    QTest::mouseClick(page->btnCount, Qt::LeftButton);
    return page;
}

QString footer(TfrmYsAge *page, const char *field)
{
    return page->DBGrid->footerText(page->Query()->fieldIndex(QLatin1String(field)));
}
}

class TestAgeing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void bucketsAsOfEndDate();
    void customerFilterWithQuote();
    void boundsSetting();
    void printsWholeResultWithTitles();
    void exportsWholeResult();
    void oldestBillOnOneDay();
    void receivedNotFilledInCountsAsZero();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestAgeing::initTestCase()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    addFixture();
}

void TestAgeing::cleanupTestCase()
{
    m_dm.reset();
    m_home.reset();
}

// Ages 30 and 31, 90 and 91 fall on either side of a bound; only approved bills up to the end date
// count; a credit pays off the oldest bills first; a customer in credit shows a negative total
// and no unpaid bill. The footer sums the rows exactly.
void TestAgeing::bucketsAsOfEndDate()
{
    auto page = openPage();
    QCOMPARE(page->windowTitle(), QStringLiteral("应收账款账龄分析"));
    QVERIFY(!page->dDate1->isVisible());
    QCOMPARE(rows(page->Query()),
             QStringList({"K1|O'Brien 五金|100.0000|150.0000|300.0000|100000.0000|100550.0000|A91|2025-12-30",
                          "K2|乙|0.0001|40.0000|0.0000|0.0000|40.0001|B3|2026-02-19",
                          "K3|丙|0.0000|0.0000|0.0000|0.0000|-15.0000||"}));
    const DatasetModel *m = page->DBGrid->datasetModel();
    QCOMPARE(m->headerData(m->columnOf(QStringLiteral("AGE1")), Qt::Horizontal).toString(), QStringLiteral("0-30天"));
    QCOMPARE(m->headerData(m->columnOf(QStringLiteral("AGE4")), Qt::Horizontal).toString(), QStringLiteral("90天以上"));
    QCOMPARE(footer(page.get(), "AGE1"), QStringLiteral("100.0001"));
    QCOMPARE(footer(page.get(), "NOGETMONEY"), QStringLiteral("100575.0001"));

    // A day later every bill is a day older: 30 moves to the second bucket, 90 to the last.
    page->dDate2->setDate(AsOf.addDays(1));
    QTest::mouseClick(page->btnCount, Qt::LeftButton);
    QCOMPARE(rows(page->Query()).first(), QStringLiteral("K1|O'Brien 五金|777.0000|250.0000|0.0000|100300.0000|101327.0000|A91|2025-12-30"));
}

void TestAgeing::customerFilterWithQuote()
{
    auto page = openPage();
    page->FilterCheck(QStringLiteral("btnUnit"))->setChecked(true);
    page->FilterCombo(QStringLiteral("btnUnit"))->setEditText(QStringLiteral("O'Brien 五金"));
    QTest::mouseClick(page->btnCount, Qt::LeftButton);
    QCOMPARE(rows(page->Query()),
             QStringList({"K1|O'Brien 五金|100.0000|150.0000|300.0000|100000.0000|100550.0000|A91|2025-12-30"}));
}

// "设置": bounds that do not grow are refused; new ones are stored in SysSet.ini, name the
// columns and regroup the bills.
void TestAgeing::boundsSetting()
{
    ScriptedPrompter p;
    auto page = openPage();
    WhenModal<TfrmAgeSet>([&p](TfrmAgeSet *f) {
        QCOMPARE(f->edtDay3->value(), 90);
        for (QSpinBox *box : {f->edtDay1, f->edtDay2, f->edtDay3}) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, box == f->edtDay3 ? QStringLiteral("31") : QStringLiteral("30"));
        }
        p.expect(Prompter::Warn, QStringLiteral("账龄区间的天数必须逐段增大，例如 30、60、90。"));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
        QVERIFY(f->isVisible());
        f->edtDay1->setFocus();
        QTest::keyClick(f->edtDay1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f->edtDay1, QStringLiteral("10"));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(page->btnAgeSet, Qt::LeftButton);
    QVERIFY(p.done());
    QCOMPARE(SysIni().readString(QStringLiteral("SysSet"), QStringLiteral("AgeDays"), QString()), QStringLiteral("10,30,31"));
    const DatasetModel *m = page->DBGrid->datasetModel();
    QCOMPARE(m->headerData(m->columnOf(QStringLiteral("AGE2")), Qt::Horizontal).toString(), QStringLiteral("11-30天"));
    const QString k1 = QStringLiteral("K1|O'Brien 五金|0.0000|100.0000|150.0000|100300.0000|100550.0000|A91|2025-12-30");
    QCOMPARE(rows(page->Query()).first(), k1);
    // A page opened later reads the stored bounds.
    page.reset();
    page = openPage();
    QCOMPARE(rows(page->Query()).first(), k1);
    AgeBounds{}.Save();
}

// Printing hands over every row of the result (not only the page) and the bucket titles.
void TestAgeing::printsWholeResultWithTitles()
{
    dm->vars.iPageSize = 2;
    ReportRequest seen;
    QStringList printed, titles;
    ReportHook::Set([&](QWidget *, const ReportRequest &r) {
        seen = r;
        printed = rows(r.detail);
        for (int i = 1; i <= 4; ++i)
            titles << r.master->fieldByName(QStringLiteral("AGETITLE%1").arg(i)).asString();
    });
    ScriptedPrompter p;
    {
        auto page = openPage();
        QCOMPARE(page->Query()->recordCount(), 2);
        QTest::mouseClick(page->btnPrint, Qt::LeftButton);
        QCOMPARE(seen.kind, BillType::Ageing);
        QCOMPARE(seen.endDate, AsOf);
        QVERIFY(!seen.beginDate.isValid());
    }
    ReportHook::Set({});
    dm->vars.iPageSize = 100;
    QCOMPARE(printed.size(), 3);
    QCOMPARE(titles, QStringList({"0-30天", "31-60天", "61-90天", "90天以上"}));
    QVERIFY(p.done());
}

// "导出" writes every row of the result, as numbers, not only the page shown.
void TestAgeing::exportsWholeResult()
{
    dm->vars.iPageSize = 2;
    ScriptedPrompter p;
    const QString file = m_home->path() + QStringLiteral("ageing.xlsx");
    {
        auto page = openPage();
        QCOMPARE(page->Query()->recordCount(), 2);
        p.expectSaveFile(file);
        p.expect(Prompter::Ask, QStringLiteral("文件已经成功导出，是否现在打开该文件？"), false);
        QTest::mouseClick(page->btnExcel, Qt::LeftButton);
    }
    dm->vars.iPageSize = 100;
    QVERIFY(p.done());
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                             "col = [c.value for c in ws[1]].index('欠款合计')\n"
                             "vals = [r[col] for r in ws.iter_rows(min_row=2, values_only=True)]\n"
                             "print(ws.title, len(vals), '%.2f' % sum(vals), [r[0] for r in ws.iter_rows(min_row=2, values_only=True)])\n"),
              file});
    QVERIFY(py.waitForFinished(60000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("应收账款账龄分析 3 100575.00 ['K1', 'K2', 'K3']"));
}

// Bills of one day are taken in bill-number order, with and without a credit: K4 owes two bills
// of one day; K5 paid 10 beyond a bill, which pays off the first of two bills of a later day.
void TestAgeing::oldestBillOnOneDay()
{
    bill(QStringLiteral("D2"), 60, "K4", QStringLiteral("丁"), "10", "0");
    bill(QStringLiteral("D1"), 60, "K4", QStringLiteral("丁"), "10", "0");
    bill(QStringLiteral("E0"), 70, "K5", QStringLiteral("戊"), "10", "20");
    bill(QStringLiteral("E2"), 20, "K5", QStringLiteral("戊"), "10", "0");
    bill(QStringLiteral("E1"), 20, "K5", QStringLiteral("戊"), "10", "0");
    auto page = openPage();
    const QStringList all = rows(page->Query());
    dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL WHERE CUSCODE IN ('K4', 'K5')"));
    QCOMPARE(all.mid(3), QStringList({"K4|丁|0.0000|20.0000|0.0000|0.0000|20.0000|D1|2026-01-30",
                                      "K5|戊|10.0000|0.0000|0.0000|0.0000|10.0000|E2|2026-03-11"}));
}

// A bill whose received amount was never filled in owes its whole receivable, as on the
// customers' receivables page: K6 owes 1,196.90 aged 20 days and 5 aged 100 (both received NULL)
// beside a bill aged 40 that owes 30.
void TestAgeing::receivedNotFilledInCountsAsZero()
{
    bill(QStringLiteral("F1"), 20, "K6", QStringLiteral("己"), "1196.90", nullptr);
    bill(QStringLiteral("F2"), 100, "K6", QStringLiteral("己"), "5", nullptr);
    bill(QStringLiteral("F3"), 40, "K6", QStringLiteral("己"), "50", "20");
    auto page = openPage();
    const QStringList all = rows(page->Query());
    const QString total = footer(page.get(), "NOGETMONEY"), young = footer(page.get(), "AGE1");
    dm->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL WHERE CUSCODE = 'K6'"));
    QCOMPARE(all.mid(3), QStringList({"K6|己|1196.9000|30.0000|0.0000|5.0000|1231.9000|F2|2025-12-21"}));
    QCOMPARE(young, QStringLiteral("1296.9001"));
    QCOMPARE(total, QStringLiteral("101806.9001"));
}

LANHE_TEST_CLASS(TestAgeing)
#include "tst_ageing.moc"
