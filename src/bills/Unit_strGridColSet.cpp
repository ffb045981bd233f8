/*
 * Builds the column-visibility dialog for a bill grid. Fill lists each captioned grid column
 * except the first, with a check box showing whether it is visible; ShowME runs the dialog modally
 * around that list; btnSaveClick writes the check states back to the grid. The grid pointer is
 * kept only from Fill until ShowME returns. List entries and grid columns are matched by trimmed
 * header caption, not by position.
 */
#include "Unit_strGridColSet.h"
#include "core/Prompter.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Empty when the column has no header item, so such a column is left out of the list.
QString headerText(const QTableWidget *g, int col)
{
    const QTableWidgetItem *h = g->horizontalHeaderItem(col);
    return h ? h->text().trimmed() : QString();
}
}

TfrmstrGridColSet::TfrmstrGridColSet(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmstrGridColSet"));
    setWindowTitle(QStringLiteral("表格列设置"));
    resize(300, 420);
    lvCol = new QTreeWidget(this);
    lvCol->setObjectName(QStringLiteral("lvCol"));
    lvCol->setRootIsDecorated(false);
    lvCol->setHeaderLabels({QStringLiteral("是否显示"), QStringLiteral("列名")});
    lvCol->setColumnWidth(0, 70);
    lvCol->setColumnWidth(1, 170);
    btnSave = new QPushButton(QStringLiteral("保存设置"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Keeps the Enter key from pressing either button as the dialog's default.
    for (QPushButton *b : {btnSave, btnClose})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lvCol);
    lay->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TfrmstrGridColSet::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmstrGridColSet::reject);
}

void TfrmstrGridColSet::Fill(QTableWidget *grid)
{
    m_grid = grid;
    lvCol->clear();
    // Column 0 is never offered. Uncaptioned columns are skipped because saving finds columns by
    // caption alone.
    for (int c = 1; c < grid->columnCount(); ++c) {
        const QString name = headerText(grid, c);
        if (name.isEmpty())
            continue;
        auto *it = new QTreeWidgetItem(lvCol, {QString(), name});
        it->setCheckState(0, grid->isColumnHidden(c) ? Qt::Unchecked : Qt::Checked);
    }
}

void TfrmstrGridColSet::ShowME(QTableWidget *grid)
{
    Fill(grid);
    exec();
    // Cleared once the dialog closes, so a Save click without a grid does nothing.
    m_grid = nullptr;
}

void TfrmstrGridColSet::btnSaveClick()
{
    if (!m_grid || !AskYesNo(QStringLiteral("确定要设置当前表格列参数吗？")))
        return;
    for (int i = 0; i < lvCol->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = lvCol->topLevelItem(i);
        // Each entry is compared with every grid column's caption, not only the column at the same
        // index.
        for (int c = 1; c < m_grid->columnCount(); ++c) {
            if (headerText(m_grid, c) != it->text(1))
                continue;
            // An unchecked entry hides its column. Checking a hidden column shows it again at
            // width 70. A column that is already shown keeps its width.
            if (it->checkState(0) != Qt::Checked) {
                m_grid->setColumnHidden(c, true);
            } else if (m_grid->isColumnHidden(c)) {
                m_grid->setColumnHidden(c, false);
                m_grid->setColumnWidth(c, 70);
            }
        }
    }
    ShowInfoMsg(QStringLiteral("设置成功。"));
    accept();
}
