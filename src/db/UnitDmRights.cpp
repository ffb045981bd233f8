/*
 * Reads the logged-in operator's rights from ZlUserModule into two in-memory datasets and applies
 * them to the menu bar, to the controls of work pages and to single lookups by menu entry or page
 * control. MenuPop has to run first: ModuleIfTrue, MenuEntryRight and PageControlRight all return
 * without effect or with no answer while FDMemRight or fdMemRight_2 is closed. Rows are linked by
 * MAINKEY and UPKEY, CANPOP 1 grants a right, and IFFORM 1 marks a row as a menu entry. Names
 * match without regard to letter case, and the administrator skips every check.
 */
#include "UnitDm.h"
#include "MenuRight.h"
#include "core/AppGlobals.h"
#include "core/WaitScope.h"
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {
// MAINKEY of the rights row named entryName.
std::optional<qint64> entryKey(const Dataset *m, const QString &entryName)
{
    // Column indices are looked up once so that the loop compares by position; the first row whose
    // trimmed name matches wins.
    const int nameCol = m->fieldIndex(QStringLiteral("MODULEENNAME"));
    const int keyCol = m->fieldIndex(QStringLiteral("MAINKEY"));
    for (int r = 0; r < m->recordCount(); ++r)
        if (m->value(r, nameCol).toString().trimmed().compare(entryName, Qt::CaseInsensitive) == 0)
            return m->value(r, keyCol).toLongLong();
    return std::nullopt;
}
}

bool Tdm::IsAdmin() const
{
    // "Admin", " ADMIN " and "admin" all count as the administrator.
    return G().CurUserCode.trimmed().toLower() == QLatin1String("admin");
}

void Tdm::MenuPop(QMenuBar *menu)
{
    // The administrator keeps the menu exactly as designed, and no rights are loaded.
    if (IsAdmin() || !menu)
        return;
    try {
        WaitScope wait(QStringLiteral("载入权限列表......"));
        fdBase->setSql(QStringLiteral("Select MAINKEY, UPKEY, ModuleEnName,CanPop, IFFORM from ZlUserModule Where UserCode=:sCode"));
        fdBase->setParam(QStringLiteral("sCode"), G().CurUserCode.trimmed());
        fdBase->open();
        // Both memory sets get the same fields in the same order and the same rows, so a column
        // index taken from one is valid in the other.
        for (Dataset *mem : {FDMemRight, fdMemRight_2}) {
            mem->close();
            // Each field definition is copied from the query, so the memory set takes on whatever
            // columns the SELECT returns.
            for (int c = 0; c < fdBase->fieldCount(); ++c)
                mem->defineField(fdBase->field(c).name, fdBase->field(c).kind);
            mem->openMemory();
            for (int r = 0; r < fdBase->recordCount(); ++r) {
                mem->append();
                for (int c = 0; c < fdBase->fieldCount(); ++c)
                    mem->setValue(fdBase->field(c).name, fdBase->value(r, c));
                mem->post();
            }
        }
        // The shared query is freed here because only the copies are used from now on.
        fdBase->close();
        // Only the entries of each drop-down menu, one level below the top entries.
        for (QAction *top : menu->actions()) {
            if (!top->menu())
                continue;
            for (QAction *entry : top->menu()->actions())
                if (const auto right = MenuEntryRight(entry->objectName()))
                    entry->setEnabled(*right);
        }
    } catch (const std::exception &) {
        // Rights that cannot be read leave the menu as designed.
        fdBase->close();
    }
}

void Tdm::ModuleIfTrue(const QString &AParentName, QWidget *Frm)
{
    if (IsAdmin() || !Frm || !fdMemRight_2->isOpen())
        return;
    // These indices come from fdMemRight_2 but are used on FDMemRight, which works because both
    // sets share one layout.
    const int nameCol = fdMemRight_2->fieldIndex(QStringLiteral("MODULEENNAME"));
    const int upCol = fdMemRight_2->fieldIndex(QStringLiteral("UPKEY"));
    const int popCol = fdMemRight_2->fieldIndex(QStringLiteral("CANPOP"));
    // When the entry has no row, 0 is used as the parent, so rows with UPKEY 0 are the ones
    // matched.
    const qint64 parent = entryKey(fdMemRight_2, AParentName).value_or(0);
    const QList<QWidget *> controls = Frm->findChildren<QWidget *>();
    // A toolbar command may be an action instead of a button of its own.
    const QList<QAction *> actions = Frm->findChildren<QAction *>();
    for (int r = 0; r < FDMemRight->recordCount(); ++r) {
        // Only children of the entry whose CANPOP is not 0 are left alone; each child with CANPOP
        // 0 disables every control and action of that name.
        if (FDMemRight->value(r, upCol).toLongLong() != parent || FDMemRight->value(r, popCol).toInt() != 0)
            continue;
        const QString name = FDMemRight->value(r, nameCol).toString().trimmed();
        for (QWidget *w : controls)
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
                w->setEnabled(false);
        for (QAction *a : actions)
            if (a->objectName().compare(name, Qt::CaseInsensitive) == 0)
                a->setEnabled(false);
    }
}

std::optional<bool> MenuEntryRight(const QString &entryName)
{
    if (!dm || dm->IsAdmin() || !dm->FDMemRight->isOpen())
        return std::nullopt;
    const Dataset *m = dm->FDMemRight;
    const int nameCol = m->fieldIndex(QStringLiteral("MODULEENNAME"));
    const int popCol = m->fieldIndex(QStringLiteral("CANPOP"));
    const int formCol = m->fieldIndex(QStringLiteral("IFFORM"));
    std::optional<bool> right;
    // Only menu-entry rows (IFFORM 1) count. The last matching row decides, and an entry with no
    // row gives nullopt.
    for (int r = 0; r < m->recordCount(); ++r)
        if (m->value(r, formCol).toInt() == 1
            && m->value(r, nameCol).toString().trimmed().compare(entryName, Qt::CaseInsensitive) == 0)
            right = m->value(r, popCol).toInt() == 1;
    return right;
}

std::optional<bool> PageControlRight(const QString &entryName, const QString &controlName)
{
    if (!dm || dm->IsAdmin() || !dm->FDMemRight->isOpen())
        return std::nullopt;
    const Dataset *m = dm->FDMemRight;
    // The parent is found by name among all rows, menu entry or not; an unknown entry gives no
    // answer.
    const auto parent = entryKey(m, entryName);
    if (!parent)
        return std::nullopt;
    const int nameCol = m->fieldIndex(QStringLiteral("MODULEENNAME"));
    const int upCol = m->fieldIndex(QStringLiteral("UPKEY"));
    const int popCol = m->fieldIndex(QStringLiteral("CANPOP"));
    std::optional<bool> right;
    for (int r = 0; r < m->recordCount(); ++r)
        if (m->value(r, upCol).toLongLong() == *parent
            && m->value(r, nameCol).toString().trimmed().compare(controlName, Qt::CaseInsensitive) == 0)
            right = m->value(r, popCol).toInt() == 1;
    return right;
}
