/*
 * Builds a recent-price dialog over the shared dataset dm->fdQueryPrice and hands back one chosen
 * unit price. LoadRecent stores the customer-and-goods condition in sWhere and opens the current
 * month's matching lines. btnQueryClick reruns that same sWhere with the range typed in dt1 and
 * dt2, so it relies on LoadRecent having set sWhere first. btnSelectClick copies SPPRICE of the
 * highlighted row into FstrPrice, closes the dataset and accepts the dialog.
 */
#include "UnitQueryPrice.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmQueryPrice::TfrmQueryPrice(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmQueryPrice"));
    setWindowTitle(QStringLiteral("近期价格比较"));
    setWindowFlag(Qt::Tool);
    resize(460, 300);
    const QDate today = QDate::currentDate();
    // The default range is the current calendar month: from the first day to
    // LastDayOfMonth(today). For example, any day in a 30-day month gives the 1st through the
    // 30th.
    dt1 = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    dt1->setObjectName(QStringLiteral("dt1"));
    dt2 = new QDateEdit(LastDayOfMonth(today), this);
    dt2->setObjectName(QStringLiteral("dt2"));
    for (QDateEdit *d : {dt1, dt2})
        d->setCalendarPopup(true);
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnSelect = new QPushButton(QStringLiteral("选择价格"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    // With auto-default off, Enter in a date box does not press either button.
    for (QPushButton *b : {btnQuery, btnSelect})
        b->setAutoDefault(false);
    gdGrid = new DbGrid(this);
    gdGrid->setObjectName(QStringLiteral("gdGrid"));
    gdGrid->setColumns({{QStringLiteral("BILLCODE"), QStringLiteral("单据编号")},
                        {QStringLiteral("DDATE"), QStringLiteral("业务日期")},
                        {QStringLiteral("BILLMAN"), QStringLiteral("经手人")},
                        {QStringLiteral("SPPRICE"), QStringLiteral("单价")}});
    // The grid shows the data module's dataset, which this dialog opens and closes itself.
    gdGrid->setDataset(dm->fdQueryPrice);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("从"), this));
    bar->addWidget(dt1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(dt2);
    bar->addWidget(btnQuery);
    bar->addWidget(btnSelect);
    bar->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(gdGrid);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmQueryPrice::btnQueryClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmQueryPrice::btnSelectClick);
    // A double-click on a row picks its price, the same way the select button does.
    connect(gdGrid, &QAbstractItemView::doubleClicked, this, &TfrmQueryPrice::btnSelectClick);
}

void TfrmQueryPrice::LoadRecent(const QString &spCode, const QString &cusCode)
{
    // Joins the bill header (a) to its lines (b) by bill code and limits them to the one goods
    // item and the one customer. Both codes go in through QuotedStr; the dates stay bound
    // parameters.
    sWhere = QStringLiteral(" WHERE a.BillCode=b.BillCode and b.SpCode=") + QuotedStr(spCode) +
             QStringLiteral(" and a.CUSCODE=") + QuotedStr(cusCode);
    Dataset *q = dm->fdQueryPrice;
    q->close();
    q->setSql(QStringLiteral("SELECT a.BillCode, a.dDate, a.BILLMAN, b.SpPrice from BUSBILL a, BUSBILL_2 b") + sWhere +
              QStringLiteral(" and a.dDate BETWEEN :dt1 and :dt2"));
    // Uses the current month directly rather than reading dt1/dt2, which start on the same range.
    const QDate today = QDate::currentDate();
    q->setParam(QStringLiteral("dt1"), QDate(today.year(), today.month(), 1));
    q->setParam(QStringLiteral("dt2"), LastDayOfMonth(today));
    q->open();
}

void TfrmQueryPrice::btnQueryClick()
{
    Dataset *q = dm->fdQueryPrice;
    try {
        q->close();
        // CutWhereClause takes the select part of the current SQL; the saved sWhere and the date
        // range are then appended to it again.
        q->setSql(CutWhereClause(q->sql()) + sWhere + QStringLiteral(" and a.dDate BETWEEN :dt1 and :dt2"));
        q->setParam(QStringLiteral("dt1"), dt1->date());
        q->setParam(QStringLiteral("dt2"), dt2->date());
        q->open();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmQueryPrice::btnSelectClick()
{
    Dataset *q = dm->fdQueryPrice;
    // With nothing to choose, FstrPrice keeps its previous value and the dialog stays open.
    if (!q->isOpen() || q->isEmpty()) {
        ShowInfoMsg(QStringLiteral("没有数据可选择。"));
        return;
    }
    const QModelIndex cur = gdGrid->currentIndex();
    // Moves the dataset to the grid's highlighted row before reading it. Without a valid index,
    // the dataset's own current record is read.
    if (cur.isValid())
        q->setRecNo(cur.row());
    FstrPrice = q->fieldByName(QStringLiteral("SPPRICE")).asString();
    // Closing here means the shared dataset is not left open after the dialog ends with Accepted.
    q->close();
    accept();
}
