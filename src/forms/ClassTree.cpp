/*
 * Loads a class table (ID, PARENTID, CLASSNAME) into a QTreeWidget and carries out the class
 * editor's commands on the selected node. Each class node stores its ID and name in item data
 * roles, and NoteOf reads them back; the root stores none, and that is how every command tells the
 * root from a class. The commands insert, rename or delete rows directly through dm->fdCon, with
 * the table name checked against an identifier pattern before it is put into the SQL text. They do
 * not change the tree, so the caller reloads it with LoadClassTree to show the result.
 */
#include "ClassTree.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {
// The class ID is kept under this role and the name under NameRole; the root gets neither, so
// NoteOf returns nullopt for it.
constexpr int KeyRole = Qt::UserRole;
constexpr int NameRole = Qt::UserRole + 1;

// Table names come from the program; anything else never reaches the statement.
QString tableName(const QString &name)
{
    // Only a plain identifier passes, because the name goes into the SQL text while the values go
    // in as parameters.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name.trimmed()).hasMatch())
        throw AppError(QStringLiteral("无效的表名：%1").arg(name));
    return name.trimmed();
}

// The selected node, when it has a text.
QTreeWidgetItem *selectedNode(QTreeWidget *tree)
{
    QTreeWidgetItem *node = tree->currentItem();
    // A current item that is no longer selected, or a node with empty text, counts as no
    // selection.
    return node && node->isSelected() && !node->text(0).isEmpty() ? node : nullptr;
}

void insertClass(const QString &classTable, int parentId)
{
    const QString name = InputBox(QStringLiteral("增加分类"), QStringLiteral("请输入该分类下的不同名称分类："));
    // An empty or blank answer, which includes a cancelled box, inserts nothing.
    if (name.trimmed().isEmpty())
        return;
    try {
        // The ID is not supplied here, so it must come from the table itself; parentId 0 makes a
        // top-level class.
        dm->fdCon->exec(QStringLiteral("INSERT INTO %1 (PARENTID, CLASSNAME) VALUES (:p, :n)").arg(tableName(classTable)),
                        {{QStringLiteral("p"), parentId}, {QStringLiteral("n"), name}});
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("保存失败：") + ErrorText(e));
    }
}
}

std::optional<TNoteRecord> NoteOf(const QTreeWidgetItem *node)
{
    if (!node || !node->data(0, KeyRole).isValid())
        return std::nullopt;
    // A node whose key role was never set has no note. A set key is read with toInt, and a missing
    // name becomes an empty string.
    return TNoteRecord{node->data(0, KeyRole).toInt(), node->data(0, NameRole).toString()};
}

QString ClassIdList(const QTreeWidgetItem *node)
{
    const auto note = NoteOf(node);
    if (!note)
        return QString();
    // The node's own ID comes first, then each child's list in turn; the root yields "" and
    // contributes nothing.
    QStringList ids{QString::number(note->MainKey)};
    for (int i = 0; i < node->childCount(); ++i) {
        const QString below = ClassIdList(node->child(i));
        if (!below.isEmpty())
            ids << below;
    }
    return ids.join(QLatin1Char(','));
}

int ClassIdOfText(const QString &classText)
{
    // Everything before the first ")" is taken, so "3)饮料" gives 3; text that is not a number gives
    // 0 from toInt.
    return TextBefore(classText, QStringLiteral(")")).trimmed().toInt();
}

void FillClassTree(Dataset *query, QTreeWidget *tree)
{
    tree->setUpdatesEnabled(false);
    // The guard switches updates back on even when a missing parent throws midway.
    auto resume = qScopeGuard([tree] { tree->setUpdatesEnabled(true); });
    tree->clear();
    auto *root = new QTreeWidgetItem(tree, {ClassTreeRootText});
    const int idCol = query->fieldIndex(QStringLiteral("ID"));
    const int parentCol = query->fieldIndex(QStringLiteral("PARENTID"));
    const int nameCol = query->fieldIndex(QStringLiteral("CLASSNAME"));
    QMap<int, QTreeWidgetItem *> nodes;
    for (int r = 0; r < query->recordCount(); ++r) {
        const int id = query->value(r, idCol).toInt();
        const int parentId = query->value(r, parentCol).toInt();
        const QString name = query->value(r, nameCol).toString();
        // Classes with PARENTID 0 hang under the root; any other class needs its parent already
        // built.
        QTreeWidgetItem *parent = root;
        if (parentId != 0) {
            // A parent is found only when its row came earlier. With rows in ID order, that holds
            // whenever a parent's ID is smaller than its child's.
            parent = nodes.value(parentId);
            if (!parent)
                throw AppError(QStringLiteral("类别“%1”的上级类别（ID %2）不存在。").arg(name).arg(parentId));
        }
        auto *node = new QTreeWidgetItem(parent, {name});
        node->setData(0, KeyRole, id);
        node->setData(0, NameRole, name);
        // A duplicate ID would replace the earlier node in the map, so later children attach to
        // the newer node.
        nodes.insert(id, node);
    }
    tree->expandAll();
    tree->setCurrentItem(root);
}

void LoadClassTree(const QString &classTable, QTreeWidget *tree)
{
    Dataset *q = dm->fdCommon;
    try {
        q->setSql(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(tableName(classTable)));
        q->open();
        FillClassTree(q, tree);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
    // The shared query is closed whether the load succeeded or not.
    q->close();
}

void AddSameLevelClass(const QString &classTable, QTreeWidget *tree)
{
    QTreeWidgetItem *node = selectedNode(tree);
    if (!node) {
        ShowNoticeMsg(QStringLiteral("请选中一个分类再执行操作。"));
        return;
    }
    if (!NoteOf(node)) {
        // The root is selected here, and it has no same-level class, so the user is pointed to
        // adding a sub-class.
        ShowNoticeMsg(QStringLiteral("当前选中的已经是项级分类。。。请新增该项的下级分类"));
        return;
    }
    // A top-level class has the root as its parent, which carries no note, so the new class also
    // gets PARENTID 0.
    const auto parent = NoteOf(node->parent());
    insertClass(classTable, parent ? parent->MainKey : 0);
}

void AddSubClass(const QString &classTable, QTreeWidget *tree)
{
    QTreeWidgetItem *node = selectedNode(tree);
    if (!node) {
        ShowNoticeMsg(QStringLiteral("请选中一个分类再执行操作。"));
        return;
    }
    const auto note = NoteOf(node);
    // With the root selected, the new class becomes a top-level one (PARENTID 0).
    insertClass(classTable, note ? note->MainKey : 0);
}

void RenameClass(const QString &classTable, QTreeWidget *tree)
{
    QTreeWidgetItem *node = selectedNode(tree);
    if (!node) {
        ShowNoticeMsg(QStringLiteral("请选择一个要修改的分类"));
        return;
    }
    const auto note = NoteOf(node);
    if (!note) {
        ShowNoticeMsg(QStringLiteral("顶级分类，不能再修改。。。"));
        return;
    }
    const QString current = node->text(0);
    const QString name = InputBox(QStringLiteral("分类修改"), QStringLiteral("请输入新的分类名称："), current);
    // A blank name, or a name that differs from the current one only by spaces, is not saved.
    if (name.trimmed().isEmpty() || name.trimmed() == current.trimmed())
        return;
    try {
        // Only the table changes; the node keeps its old text until the tree is reloaded.
        dm->fdCon->exec(QStringLiteral("UPDATE %1 SET CLASSNAME=:n WHERE ID=:id").arg(tableName(classTable)),
                        {{QStringLiteral("n"), name}, {QStringLiteral("id"), note->MainKey}});
        ShowNoticeMsg(QStringLiteral("修改成功"));
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("保存失败：") + ErrorText(e));
    }
}

void DeleteClass(const QString &classTable, const QString &dataTable, QTreeWidget *tree)
{
    QTreeWidgetItem *node = selectedNode(tree);
    if (!node) {
        ShowNoticeMsg(QStringLiteral("请选中一个待删除的分类。"));
        return;
    }
    const auto note = NoteOf(node);
    if (!note) {
        ShowNoticeMsg(QStringLiteral("顶级分类不能再删除。"));
        return;
    }
    // A refusal is only noted inside the transaction and is shown after it ends, so no message box
    // opens while the transaction is running.
    QString refusal;
    try {
        const QString table = tableName(classTable);
        const QVariantMap id{{QStringLiteral("id"), note->MainKey}};
        // The checks and the delete see one state of the tables.
        TransactionGuard tx(*dm->fdCon);
        // Any child class blocks the delete first; the data table is checked only when there is
        // none.
        if (dm->fdCon->exec(QStringLiteral("SELECT FIRST 1 ID FROM %1 WHERE PARENTID=:id").arg(table), id).next())
            refusal = QStringLiteral("删除失败：该分类下已含有子类，请删除该分类下的子类后再删除该类。");
        else if (dm->fdCon->exec(QStringLiteral("SELECT FIRST 1 CLASSID FROM %1 WHERE CLASSID=:id").arg(tableName(dataTable)), id).next())
            refusal = QStringLiteral("该分类下有资料不能删除。");
        else
            dm->fdCon->exec(QStringLiteral("DELETE FROM %1 WHERE ID=:id").arg(table), id);
        // The commit is reached after a refusal too, in which case nothing was written.
        tx.commit();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("删除失败：") + ErrorText(e));
        return;
    }
    ShowNoticeMsg(refusal.isEmpty() ? QStringLiteral("删除成功。") : refusal);
}

bool AskDeleteClass(const QString &classTable, QTreeWidget *tree)
{
    // The table name is matched case-insensitively to its data table; any other table is not
    // handled, and false returns without asking.
    const QString table = classTable.trimmed().toLower();
    QString dataTable;
    if (table == QLatin1String("zlspclass"))
        dataTable = QStringLiteral("ZlSpInfo");
    else if (table == QLatin1String("zlcustomclass"))
        dataTable = QStringLiteral("ZlCustom");
    else if (table == QLatin1String("zlemployeeclass"))
        dataTable = QStringLiteral("ZlEmployee");
    else
        return false;
    if (!AskYesNo(QStringLiteral("是否删除当前选中的类别？")))
        return false;
    DeleteClass(classTable, dataTable, tree);
    return true;
}
