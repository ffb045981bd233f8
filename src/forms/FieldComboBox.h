#pragma once
#include <QComboBox>
#include <functional>
#include <memory>
#include <vector>

// A searchable column: the name used in SQL and the caption shown.
struct TFieldObj
{
    QString FEnName;
    QString FChName;
};

// A searchable column as a list declares it.
struct TSearchField
{
    QString field;          // column name
    QString defaultCaption; // shown when SYSFIELDINFO holds none
    bool fixedCaption = false;
};

// The field box of a search strip: pick-only, refilled each time it drops down; each item
// carries its TFieldObj, which lives as long as the item.
class TFieldComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    void showPopup() override;

    void AddFieldObj(const QString &enName, const QString &chName);
    const TFieldObj *CurrentFieldObj() const;
    // Empties the box and adds the fields with their captions stored for the table (else the
    // default); the chosen caption stays chosen.
    void Refill(const QString &table, const QList<TSearchField> &fields);
    void ClearFields();

private:
    std::vector<std::unique_ptr<TFieldObj>> m_fieldObjs;
};
