/*
 * A modal class picker over a tree that LoadClassTree fills from a named class table. Load or
 * ShowMe must come first, because FTableName is what every edit button passes to the ClassTree
 * helpers. The tree is reloaded after each add or rename, and after a delete only when
 * AskDeleteClass returns true. Choosing a node by button, double-click or Enter stores its text in
 * FClass and accepts the dialog.
 */
#include "UnitClassSelect.h"
#include "ClassTree.h"
#include "core/Prompter.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

TfrmClassSelect::TfrmClassSelect(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmClassSelect"));
    setWindowTitle(QStringLiteral("选择"));
    resize(420, 480);
    auto *lay = new QHBoxLayout(this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(25);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible without the focus, the chosen class in red.
    TreeView1->setStyleSheet(QStringLiteral(
        "QTreeView::item { height: 22px; }"
        "QTreeView::item:selected, QTreeView::item:selected:!active { color: red; background: #CCE8FF; }"));
    SetEnterAction(TreeView1);
    lay->addWidget(TreeView1, 1);
    auto *buttons = new QVBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnYes = button("btnYes", QStringLiteral("选择分类"));
    buttons->addSpacing(12);
    btnRootAdd = button("btnRootAdd", QStringLiteral("新增同级分类"));
    btnSubAdd = button("btnSubAdd", QStringLiteral("新增下级分类"));
    BitBtn1 = button("BitBtn1", QStringLiteral("修改当前分类"));
    btnNo = button("btnNo", QStringLiteral("删除当前分类"));
    buttons->addStretch();
    lay->addLayout(buttons);
    connect(btnYes, &QPushButton::clicked, this, &TfrmClassSelect::btnYesClick);
    connect(btnRootAdd, &QPushButton::clicked, this, &TfrmClassSelect::btnRootAddClick);
    connect(btnSubAdd, &QPushButton::clicked, this, &TfrmClassSelect::btnSubAddClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmClassSelect::BitBtn1Click);
    connect(btnNo, &QPushButton::clicked, this, &TfrmClassSelect::btnNoClick);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TfrmClassSelect::btnYesClick);
}

void TfrmClassSelect::Load(const QString &ClassTableName)
{
    FTableName = ClassTableName;
    LoadClassTree(FTableName, TreeView1);
}

void TfrmClassSelect::SelectClass(int id)
{
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    // The fallback is the first child of the first top-level item, the first class under the root
    // node; it stays null when the tree is empty.
    QTreeWidgetItem *found = root && root->childCount() > 0 ? root->child(0) : nullptr;
    // Walks every item, and the last one whose note key equals id wins. An id of 0 never matches,
    // so SelectClass(0) keeps the fallback.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if (const auto note = NoteOf(*it); note && note->MainKey == id && id != 0)
            found = *it;
    if (found)
        TreeView1->setCurrentItem(found);
    TreeView1->setFocus();
}

void TfrmClassSelect::ShowMe(const QString &ClassTableName)
{
    Load(ClassTableName);
    exec();
}

bool TfrmClassSelect::FormKeyPress(QKeyEvent *e)
{
    // Enter chooses only while the tree has the focus; elsewhere the base class handles the key.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && FocusedControl() == TreeView1) {
        btnYesClick();
        return true;
    }
    return TfrmBase::FormKeyPress(e);
}

void TfrmClassSelect::btnYesClick()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    // The current item must also be selected and have text, so a current item that is not selected
    // counts as no choice.
    if (!node || !node->isSelected() || node->text(0).isEmpty()) {
        ShowNoticeMsg(QStringLiteral("还没有选中类别，请点击列表中选中一个类别再点此按钮。"));
        return;
    }
    const auto note = NoteOf(node);
    // Items without a note, such as the top-level node, cannot be chosen.
    if (!note) {
        ShowNoticeMsg(QStringLiteral("最顶级类别为系统默认，不能选择。"));
        return;
    }
    // For example, key 12 and node text "A" give "12)A".
    FClass = QString::number(note->MainKey) + QLatin1Char(')') + node->text(0);
    accept();
}

void TfrmClassSelect::btnRootAddClick()
{
    AddSameLevelClass(FTableName, TreeView1);
    // The tree is rebuilt from the table after the edit.
    LoadClassTree(FTableName, TreeView1);
}

void TfrmClassSelect::btnSubAddClick()
{
    AddSubClass(FTableName, TreeView1);
    LoadClassTree(FTableName, TreeView1);
}

void TfrmClassSelect::BitBtn1Click()
{
    RenameClass(FTableName, TreeView1);
    LoadClassTree(FTableName, TreeView1);
}

void TfrmClassSelect::btnNoClick()
{
    // After a delete, the tree is reloaded only when AskDeleteClass reports true.
    if (AskDeleteClass(FTableName, TreeView1))
        LoadClassTree(FTableName, TreeView1);
}
