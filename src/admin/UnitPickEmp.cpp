/*
 * Dialog that lists every row of ZLEMPLOYEE by code and lets the user pick one. The caller runs
 * FormShow to load the list, then shows the dialog, and reads FCode and FName once it has been
 * accepted. A double-click and the Select button both go through btnSelectClick, which accepts
 * only when pickCurrent finds a row.
 */
#include "UnitPickEmp.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "db/DatasetModel.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmPickEmp::TfrmPickEmp(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmPickEmp"));
    setWindowTitle(QStringLiteral("选择职员"));
    resize(420, 360);

    // The dataset runs on the data module's shared connection, and the model presents its rows to
    // the grid.
    fdQuery = new Dataset(dm->fdCon, QStringLiteral("fdQuery"), this);
    m_model = new DatasetModel(fdQuery, this);
    DBGrid = new QTableView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setModel(m_model);
    // One whole row at a time, read-only: the grid is only for choosing.
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->verticalHeader()->setDefaultSectionSize(22);
    DBGrid->verticalHeader()->hide();
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    DBGrid->setAlternatingRowColors(true);
    // A double-click picks exactly as the Select button does.
    connect(DBGrid, &QTableView::doubleClicked, this, &TfrmPickEmp::btnSelectClick);

    auto *btnSelect = new QPushButton(QStringLiteral("选择(&S)"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    // Select is the default button, so Enter picks the current row; Cancel is kept from taking
    // Enter when it has focus.
    btnSelect->setDefault(true);
    auto *btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmPickEmp::btnSelectClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(DBGrid);
    lay->addLayout(buttons);
}

bool TfrmPickEmp::FormShow()
{
    try {
        // Any exception from preparing or opening the query is shown here and turned into false,
        // so the caller can skip showing an empty dialog.
        fdQuery->setSql(QStringLiteral("SELECT EMPCODE, EMPNAME, EMPPHONE FROM ZLEMPLOYEE ORDER BY EMPCODE"));
        fdQuery->open();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return false;
    }
    // Captions are set after open, when the model has the query's columns to name.
    m_model->setCaption(QStringLiteral("EMPCODE"), QStringLiteral("职员编码"));
    m_model->setCaption(QStringLiteral("EMPNAME"), QStringLiteral("职员姓名"));
    m_model->setCaption(QStringLiteral("EMPPHONE"), QStringLiteral("联系电话"));
    DBGrid->setColumnWidth(0, 110);
    DBGrid->setColumnWidth(1, 150);
    // The first row is made current so Enter or Select works without a click; with no rows nothing
    // is selected and pickCurrent refuses.
    if (!fdQuery->isEmpty())
        DBGrid->selectRow(0);
    DBGrid->setFocus();
    return true;
}

bool TfrmPickEmp::pickCurrent()
{
    const QModelIndex cur = DBGrid->currentIndex();
    // Fails both with no current cell and with an empty result, so FCode and FName keep their
    // earlier values.
    if (!cur.isValid() || fdQuery->isEmpty())
        return false;
    // Moves the dataset to the grid's current row so that fieldByName reads that row and not
    // wherever the cursor last was.
    fdQuery->setRecNo(cur.row());
    FCode = fdQuery->fieldByName(QStringLiteral("EMPCODE")).asString().trimmed();
    FName = fdQuery->fieldByName(QStringLiteral("EMPNAME")).asString().trimmed();
    return true;
}

void TfrmPickEmp::btnSelectClick()
{
    // The dialog stays open when nothing could be picked.
    if (pickCurrent())
        accept();
}
