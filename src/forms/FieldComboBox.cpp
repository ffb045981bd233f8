/*
 * Each item shows a caption and carries in its data a raw pointer to a TFieldObj owned by
 * m_fieldObjs, so ClearFields frees objects and items together. showPopup calls onDropDown first,
 * which lets a caller Refill the list before it opens.
 */
#include "FieldComboBox.h"
#include "core/CommonRoutines.h"
#include "db/UnitDm.h"

void TFieldComboBox::showPopup()
{
    if (onDropDown)
        onDropDown();
    QComboBox::showPopup();
}

void TFieldComboBox::AddFieldObj(const QString &enName, const QString &chName)
{
    m_fieldObjs.push_back(std::make_unique<TFieldObj>(TFieldObj{enName, chName}));
    addItem(chName, QVariant::fromValue(static_cast<void *>(m_fieldObjs.back().get())));
}

const TFieldObj *TFieldComboBox::CurrentFieldObj() const
{
    return currentIndex() < 0 ? nullptr : static_cast<const TFieldObj *>(currentData().value<void *>());
}

void TFieldComboBox::ClearFields()
{
    // The items go first, so no item is left holding a pointer to a freed TFieldObj.
    clear();
    m_fieldObjs.clear();
}

void TFieldComboBox::Refill(const QString &table, const QList<TSearchField> &fields)
{
    const QString current = currentText();
    ClearFields();
    const QString quotedTable = QuotedStr(table.toUpper());
    for (const TSearchField &f : fields) {
        const QString caption = f.fixedCaption
            ? f.defaultCaption
            : dm->GetFieldInfoOnlyOne(f.defaultCaption, QStringLiteral("FTABLENAME=%1 AND FFIELDNAME=%2").arg(quotedTable, QuotedStr(f.field.toUpper())));
        AddFieldObj(f.field, caption);
    }
    // findText gives -1 when the old caption is gone, which leaves no item chosen and
    // CurrentFieldObj null.
    setCurrentIndex(findText(current));
}
