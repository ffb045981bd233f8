#include "UnitYsAge.h"
#include "UnitAgeSet.h"
#include "db/UnitDm.h"
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace {
// The page's query, kept by the data module like the other pages' queries.
Dataset *ageQuery()
{
    auto *q = dm->findChild<Dataset *>(QStringLiteral("fdYsAge"), Qt::FindDirectChildrenOnly);
    return q ? q : new Dataset(dm->fdCon, QStringLiteral("fdYsAge"), dm);
}

const QStringList AgeFields = {QStringLiteral("AGE1"), QStringLiteral("AGE2"), QStringLiteral("AGE3"),
                               QStringLiteral("AGE4")};
}

TfrmYsAge::TfrmYsAge(QWidget *parent) : TfrmBaseQueryLeftManager(ageQuery(), parent)
{
    setObjectName(QStringLiteral("frmYsAge"));
    setWindowTitle(QStringLiteral("应收账款账龄分析"));
    FMenuName = QStringLiteral("mmYsAge");
    SetReportKind(BillType::Ageing);
    btnView->setVisible(false);
    btnAgeSet = AddToolButton(QStringLiteral("btnAgeSet"), QStringLiteral("设置"), QStyle::SP_FileDialogDetailedView);
    m_toolLayout->removeWidget(btnAgeSet);
    m_toolLayout->insertWidget(m_toolLayout->indexOf(btnClose), btnAgeSet);
    connect(btnAgeSet, &QToolButton::clicked, this, &TfrmYsAge::btnAgeSetClick);

    // One date: the day the ages are counted to.
    dDate1->hide();
    for (QLabel *l : tsLeft->findChildren<QLabel *>()) {
        if (l->buddy() == dDate1)
            l->hide();
        else if (l->buddy() == dDate2)
            l->setText(QStringLiteral("截止日期 "));
    }
    dDate2->setDate(QDate::currentDate());
    AddNote(QStringLiteral("提醒：只统计已审核的送货单；客户多付的款项先冲抵最早的欠款"));
    AddFilter(Filter::Customer, QStringLiteral("CUSNAME"), true);
    m_bounds = AgeBounds::Load();
    ApplyBounds();
    SetFieldFormat(AgeFields + QStringList{QStringLiteral("NOGETMONEY")}, MoneyFormat);
}

void TfrmYsAge::ApplyBounds()
{
    const QStringList titles = m_bounds.Titles();
    SetGridColumns({{QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},
                    {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                    {AgeFields[0], titles[0]},
                    {AgeFields[1], titles[1]},
                    {AgeFields[2], titles[2]},
                    {AgeFields[3], titles[3]},
                    {QStringLiteral("NOGETMONEY"), QStringLiteral("欠款合计")},
                    {QStringLiteral("OLDBILL"), QStringLiteral("最早未付单号")},
                    {QStringLiteral("OLDDATE"), QStringLiteral("最早未付日期")}},
                   AgeFields + QStringList{QStringLiteral("NOGETMONEY")});
}

QString TfrmYsAge::Statement(const AgeBounds &b, const QDate &asOf, const QString &filter, QVariantMap &p)
{
    p.insert(QStringLiteral("dEnd"), asOf);
    for (int i = 0; i < 3; ++i)
        p.insert(QStringLiteral("dAge%1").arg(i + 1), b.Start(i, asOf));
    // The bucket titles travel with the rows for the printed column headers.
    QString titles;
    for (int i = 0; i < 4; ++i) {
        p.insert(QStringLiteral("t%1").arg(i + 1), b.Titles()[i]);
        titles += QStringLiteral(", CAST(:t%1 AS VARCHAR(20)) AS AGETITLE%1").arg(i + 1);
    }
    // A bill's outstanding amount O by the customer (an amount not filled in counts as 0); P1 (youngest) to P4 (oldest) sum what the
    // bills of each bucket owe, CR what the customer paid beyond bills, D0 the oldest owing date.
    const QString bills = QStringLiteral("BUSBILL %1 WHERE %1.ISSH = TRUE AND %1.DDATE + 0 <= :dEnd") + filter;
    const QString owing = bills + QStringLiteral(" AND COALESCE(%1.YSMONEY, 0) > COALESCE(%1.GETEDMONEY, 0)");
    const QString zero = QStringLiteral("CAST(0 AS DECIMAL(18,4))");
    // The groups come in customer order from an index walk, so a page reads only its customers'
    // bills. Oldest first, CR pays off whole buckets: a bucket keeps what its bills owe beyond
    // what the credit left after the older buckets, never below 0.
    const auto rest = [&](int bucket) {
        QStringList upTo;
        for (int k = 4; k >= bucket; --k)
            upTo << QStringLiteral("G.P%1").arg(k);
        return QStringLiteral("MAXVALUE(MINVALUE(G.P%1, %2 - G.CR), %3) AS AGE%1").arg(bucket).arg(upTo.join(QStringLiteral(" + ")), zero);
    };
    // The oldest bill that the credit does not pay off: without credit the first owing bill of
    // D0, else the first whose running sum of what the owing bills up to it owe exceeds CR.
    const auto credited = [&](const QString &field) {
        return QStringLiteral("(SELECT FIRST 1 W.%1 FROM (SELECT X.BILLCODE, X.DDATE, SUM(COALESCE(X.YSMONEY, 0) - COALESCE(X.GETEDMONEY, 0)) "
                              "OVER (ORDER BY X.DDATE, X.BILLCODE) AS RS FROM ").arg(field)
            + owing.arg(QStringLiteral("X")) + QStringLiteral(" AND X.CUSCODE = G.K) W WHERE W.RS > G.CR ORDER BY W.DDATE, W.BILLCODE)");
    };
    const QString oldBill = QStringLiteral("IIF(G.CR = 0, (SELECT FIRST 1 X.BILLCODE FROM ") + owing.arg(QStringLiteral("X"))
                            + QStringLiteral(" AND X.CUSCODE = G.K AND X.DDATE = G.D0 ORDER BY X.CUSCODE, X.DDATE, X.BILLCODE), ")
                            + credited(QStringLiteral("BILLCODE")) + QStringLiteral(") AS OLDBILL");
    const QString oldDate = QStringLiteral("IIF(G.CR = 0, G.D0, ") + credited(QStringLiteral("DDATE")) + QStringLiteral(") AS OLDDATE");
    return QStringLiteral("SELECT G.K AS CUSCODE, COALESCE((SELECT FIRST 1 C.CUSNAME FROM ZLCUSTOM C WHERE C.CUSCODE = G.K), "
                          "(SELECT FIRST 1 B.CUSNAME FROM BUSBILL B WHERE B.CUSCODE = G.K ORDER BY B.BILLCODE DESC)) AS CUSNAME, ")
        + rest(1) + QStringLiteral(", ") + rest(2) + QStringLiteral(", ") + rest(3) + QStringLiteral(", ") + rest(4)
        + QStringLiteral(", G.T AS NOGETMONEY, ") + oldBill + QStringLiteral(", ") + oldDate + titles
        + QStringLiteral(" FROM (SELECT A.K, SUM(IIF(A.O > 0 AND A.D >= :dAge1, A.O, 0)) AS P1, "
                         "SUM(IIF(A.O > 0 AND A.D < :dAge1 AND A.D >= :dAge2, A.O, 0)) AS P2, "
                         "SUM(IIF(A.O > 0 AND A.D < :dAge2 AND A.D >= :dAge3, A.O, 0)) AS P3, "
                         "SUM(IIF(A.O > 0 AND A.D < :dAge3, A.O, 0)) AS P4, "
                         "SUM(IIF(A.O < 0, -A.O, 0)) AS CR, SUM(A.O) AS T, MIN(IIF(A.O > 0, A.D, NULL)) AS D0 FROM "
                         "(SELECT Z.CUSCODE AS K, Z.DDATE AS D, COALESCE(Z.YSMONEY, 0) - COALESCE(Z.GETEDMONEY, 0) AS O FROM ")
        + bills.arg(QStringLiteral("Z")) + QStringLiteral(" AND COALESCE(Z.YSMONEY, 0) <> COALESCE(Z.GETEDMONEY, 0)) A GROUP BY A.K) G ORDER BY G.K");
}

void TfrmYsAge::RefreshRecord()
{
    RunQuery(QStringLiteral("统计账龄时发生错误："), [&](QVariantMap &p) {
        return Statement(m_bounds, dDate2->date(), FilterConditions(p), p);
    });
}

void TfrmYsAge::ExportGrid()
{
    ToExcel(DBGrid, AllRows(), windowTitle().trimmed());
}

void TfrmYsAge::btnAgeSetClick()
{
    Guarded([this] {
        TfrmAgeSet form(this);
        if (!form.Edit(m_bounds))
            return;
        m_bounds = form.Bounds();
        ApplyBounds();
        RefreshRecord();
    });
}

void TfrmYsAge::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    CaptionColumns(QStringLiteral("BUSBILL"), {QStringLiteral("CUSCODE"), QStringLiteral("CUSNAME")});
}
