/*
 * Edits which columns of a DbGrid are visible and, in edit mode, their captions. Fill lists the
 * grid's columns as checkable rows and stores each grid column index in its row, so renaming a row
 * does not lose its column. On save the check marks are applied to the grid; in edit mode the
 * captions are also written to SYSFIELDINFO in one transaction and copied into dm->fdMemField.
 */
#include "UnitSetCol.h"
#include "DbGrid.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Role under which each row keeps the grid column index it stands for.
constexpr int ColumnRole = Qt::UserRole;
}

TfrmSetCol::TfrmSetCol(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSetCol"));
    setWindowTitle(QStringLiteral("表格列设置"));
    resize(420, 460);
    auto *lay = new QHBoxLayout(this);
    lView = new QTreeWidget(this);
    lView->setObjectName(QStringLiteral("lView"));
    lView->setColumnCount(2);
    lView->setHeaderLabels({QStringLiteral("列标题"), QStringLiteral("字段名")});
    lView->setRootIsDecorated(false);
    lView->header()->resizeSection(0, 200);
    lay->addWidget(lView, 1);
    auto *buttons = new QVBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnSelectAll = button("btnSelectAll", QStringLiteral("全选"));
    btnClean = button("btnClean", QStringLiteral("全不选"));
    btnEditName = button("btnEditName", QStringLiteral("更改名称"));
    buttons->addStretch();
    btnSave = button("btnSave", QStringLiteral("保存设置(&S)"));
    btnCancel = button("btnCancel", QStringLiteral("关闭(&C)"));
    lay->addLayout(buttons);
    connect(btnSelectAll, &QPushButton::clicked, this, &TfrmSetCol::btnSelectAllClick);
    connect(btnClean, &QPushButton::clicked, this, &TfrmSetCol::btnCleanClick);
    connect(btnEditName, &QPushButton::clicked, this, &TfrmSetCol::btnEditNameClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmSetCol::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSetCol::reject);
}

void TfrmSetCol::Fill(DbGrid *dbgrid, const QString &fTableName, bool isEdit)
{
    gGrid = dbgrid;
    FisEdit = isEdit;
    m_table = fTableName.trimmed().toUpper();
    // A blank table name falls back to the dataset's update table; with no dataset the name stays
    // empty and captions are not stored.
    if (m_table.isEmpty() && dbgrid->dataset())
        m_table = dbgrid->dataset()->updateTable();
    btnEditName->setVisible(isEdit);
    lView->clear();
    // Each column returned by gridColumns(false) gets a row with caption and field name, checked
    // when the column is visible.
    for (int c : dbgrid->gridColumns(false)) {
        auto *item = new QTreeWidgetItem(lView, {dbgrid->caption(c), dbgrid->fieldName(c)});
        item->setData(0, ColumnRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, dbgrid->isColumnHidden(c) ? Qt::Unchecked : Qt::Checked);
    }
}

void TfrmSetCol::ShowMe(DbGrid *dbgrid, const QString &fTableName, bool isEdit)
{
    Fill(dbgrid, fTableName, isEdit);
    // Fill must run before exec, because the save step uses gGrid, m_table and FisEdit.
    exec();
}

void TfrmSetCol::btnSelectAllClick()
{
    for (int i = 0; i < lView->topLevelItemCount(); ++i)
        lView->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TfrmSetCol::btnCleanClick()
{
    for (int i = 0; i < lView->topLevelItemCount(); ++i)
        lView->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void TfrmSetCol::btnEditNameClick()
{
    QTreeWidgetItem *item = lView->currentItem();
    // A current item alone is not enough; it must also be selected.
    if (!item || !item->isSelected()) {
        ShowInfoMsg(QStringLiteral("请选择表格中需要修改的名称。"));
        return;
    }
    const QString name = InputBox(QStringLiteral("更改名称"), QStringLiteral("请输入列名："), item->text(0));
    // Blank input leaves the caption unchanged; other input is stored trimmed.
    if (!name.trimmed().isEmpty())
        item->setText(0, name.trimmed());
}

void TfrmSetCol::btnSaveClick()
{
    if (!AskYesNo(QStringLiteral("确定要设置当前的列参数吗？")))
        return;
    // Each item stands for its own column, also when its caption was changed just now.
    for (int i = 0; i < lView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lView->topLevelItem(i);
        // Visibility is applied to the grid before the captions are stored, so it stays changed
        // even if storing fails.
        gGrid->setColumnHidden(item->data(0, ColumnRole).toInt(), item->checkState(0) != Qt::Checked);
    }
    // Captions are written only in edit mode and only when a table name is known.
    if (FisEdit && !m_table.isEmpty()) {
        try {
            storeCaptions();
        } catch (const std::exception &e) {
            ShowErrorMsg(QStringLiteral("保存失败：") + ErrorText(e));
            // After a failed save the dialog stays open so the user can try again.
            return;
        }
    }
    ShowInfoMsg(QStringLiteral("设置成功,下次进入该窗口后生效。"));
    accept();
}

void TfrmSetCol::storeCaptions()
{
    {
        // Every row is written, not only the renamed ones, and the writes are committed together
        // only after the last one succeeds; an exception leaves the scope without the commit.
        TransactionGuard tx(*dm->fdCon);
        for (int i = 0; i < lView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = lView->topLevelItem(i);
            // For each table and field pair this updates the matching row, or inserts one if none
            // exists.
            dm->fdCon->exec(QStringLiteral("UPDATE OR INSERT INTO SYSFIELDINFO (FTABLENAME, FFIELDNAME, SHOWNAME) "
                                           "VALUES (:sTName, :sFName, :sShow) MATCHING (FTABLENAME, FFIELDNAME)"),
                            {{QStringLiteral("sTName"), m_table},
                             {QStringLiteral("sFName"), item->text(1)},
                             {QStringLiteral("sShow"), item->text(0).trimmed()}});
        }
        tx.commit();
    }
    // The in-memory copy the lists read their captions from.
    Dataset *mem = dm->fdMemField;
    // If the in-memory copy is closed, only the database is updated.
    if (!mem->isOpen())
        return;
    const int tCol = mem->fieldIndex(QStringLiteral("FTABLENAME"));
    const int fCol = mem->fieldIndex(QStringLiteral("FFIELDNAME"));
    for (int i = 0; i < lView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lView->topLevelItem(i);
        int row = -1;
        // A linear search for the row whose table and field match, ignoring case and surrounding
        // spaces; the first match wins.
        for (int r = 0; r < mem->recordCount() && row < 0; ++r)
            if (mem->value(r, tCol).toString().trimmed().compare(m_table, Qt::CaseInsensitive) == 0
                && mem->value(r, fCol).toString().trimmed().compare(item->text(1), Qt::CaseInsensitive) == 0)
                row = r;
        if (row >= 0) {
            mem->setRecNo(row);
            mem->edit();
        } else {
            // A pair that has no row yet is appended, so the copy gains the same rows as the
            // table.
            mem->append();
        }
        mem->setValue(QStringLiteral("FTABLENAME"), m_table);
        mem->setValue(QStringLiteral("FFIELDNAME"), item->text(1));
        mem->setValue(QStringLiteral("SHOWNAME"), item->text(0).trimmed());
        mem->post();
    }
}
