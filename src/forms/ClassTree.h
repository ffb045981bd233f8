#pragma once
#include <QString>
#include <optional>

class Dataset;
class QTreeWidget;
class QTreeWidgetItem;

// Class trees of goods, customers and employees: a root "所有类别" standing for no class, the
// classes with PARENTID 0 under it, each class's sub-classes under that class.

inline const QString ClassTreeRootText = QStringLiteral("所有类别");

// What a class node carries; the root carries none.
struct TNoteRecord
{
    int MainKey = 0;     // the class ID
    QString ClassName;
};

std::optional<TNoteRecord> NoteOf(const QTreeWidgetItem *node);
// The node's class ID followed by those of all classes below it, depth first: "3,5,9".
QString ClassIdList(const QTreeWidgetItem *node);
// The ID in a class text "3)饮料"; 0 when there is none.
int ClassIdOfText(const QString &classText);

// Loads the class table into the tree and selects the root; errors are shown.
void LoadClassTree(const QString &classTable, QTreeWidget *tree);
// Fills the tree from an open query over a class table in ID order; raises AppError when a
// class's parent is missing, leaving the tree filled up to that row.
void FillClassTree(Dataset *query, QTreeWidget *tree);

// The editing commands of the class editor; each shows its own messages.
void AddSameLevelClass(const QString &classTable, QTreeWidget *tree);
void AddSubClass(const QString &classTable, QTreeWidget *tree);
void RenameClass(const QString &classTable, QTreeWidget *tree);
void DeleteClass(const QString &classTable, const QString &dataTable, QTreeWidget *tree);
// Asks "是否删除当前选中的类别？" and deletes the selected class of a goods, customer or employee
// class table; false when nothing was asked or the answer was no.
bool AskDeleteClass(const QString &classTable, QTreeWidget *tree);
