#pragma once
#include "UnitBaseQueryManager.h"
#include <QComboBox>
#include <QVariantMap>
#include <functional>

class QCheckBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

// A query page with the filter panel on the left: the period pickers, "生成报表" and the
// filters a page adds (a check box beside a combo whose drop-down opens a picker). Conditions
// travel as parameters; a class is bound as its integer ID.
class TfrmBaseQueryLeftManager : public TfrmBaseQueryManager
{
    Q_OBJECT
public:
    // What a filter compares, which picker fills it and which names its controls carry.
    enum class Filter { Customer, Employee, MoneyType, ShType, SpCode, SpName, SpKg, SpPinPai, SpColor, SpSn, Class, Approval };

    // The pickers that live in other pages, registered by the program: the goods picker gives
    // the fields of the picked goods item (empty when none), the type list the picked entry's
    // name; the bill viewer opens a delivery bill read-only.
    using GoodsPicker = std::function<QVariantMap(QWidget *parent)>;
    using TypeListPicker = std::function<QString(QWidget *parent, int listType)>;
    using BillViewer = std::function<void(QWidget *parent, const QString &billCode)>;
    static void SetPickers(GoodsPicker goods, TypeListPicker typeList, BillViewer viewer);
    static void ViewBill(QWidget *parent, const QString &billCode);

    explicit TfrmBaseQueryLeftManager(Dataset *query, QWidget *parent = nullptr);

    QDate BeginDate() const override;
    QDate EndDate() const override;

    // The period that a month item ("本月" … "下半年") or year item ("今年" … "近10年") stands for,
    // from today and the end date shown. False for an unknown item.
    static bool MonthPreset(const QString &item, const QDate &today, const QDate &shownEnd, QDate &begin, QDate &end);
    static bool YearPreset(const QString &item, const QDate &today, QDate &begin, QDate &end);

    QTabWidget *pgLeft;
    QWidget *tsLeft;
    QDateEdit *dDate1, *dDate2;
    QPushButton *btnCount;
    QComboBox *cbbMonth = nullptr, *cbbYear = nullptr;
    QGroupBox *rgState = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;

    // A filter's controls by its check box's name ("btnUnit"); null when the page has none.
    QCheckBox *FilterCheck(const QString &name) const;
    QComboBox *FilterCombo(const QString &checkName) const;

protected:
    // Adds a filter comparing column ("a.CUSNAME") with the picked value. pickOnly: the combo
    // takes no typing (classes always).
    void AddFilter(Filter kind, const QString &column, bool pickOnly = false);
    // The goods filters of a bill line b (code, name, model, brand, colour, barcode)
    // and the class of its goods item c.
    void AddGoodsFilters();
    // Grid titles of these columns from the field-caption table of the table.
    void CaptionColumns(const QString &table, const QStringList &fields);
    // The approval radio group "状态选项" (approved at start); a click runs the report again.
    void AddStateGroup(const QString &column);
    void AddMonthPresets();
    void AddYearPresets();
    void AddNote(const QString &text);
    // A control of the page's own under the filters.
    void AddLeftWidget(QWidget *w);
    // Sets the period to the current year (the yearly pages) instead of the current month.
    void ShowThisYear();

    // " column BETWEEN :dBegin AND :dEnd" over the pickers' dates.
    QString PeriodCondition(const QString &column, QVariantMap &params) const;
    // The period's bills read through their lines in bill and line order: the date condition on
    // bills (" a.DDATE + 0 BETWEEN ...", kept off the date index so that the engine walks the lines'
    // (BILLCODE, SH) index instead of sorting every line of the period) and the bounds of that walk,
    // " AND lineBillCode BETWEEN" the lowest and highest bill number of the period.
    QString LinesOfPeriodCondition(const QString &billDate, const QString &lineBillCode, QVariantMap &params) const;
    // " AND column = :fN" for every active filter in the order added, then the state group's
    // condition. A class text without an integer ID raises an error naming it. only ("c."): just
    // the filters on columns of that alias, without the state group; except: all but those.
    QString FilterConditions(QVariantMap &params, const QString &only = {}, const QString &except = {}) const;

    void FormShow() override;

private:
    struct FilterItem
    {
        Filter kind;
        QCheckBox *check;
        QComboBox *combo;
        QString column;
    };
    QString Pick(Filter kind);
    void cbbMonthChange();
    void cbbYearChange();

    QList<FilterItem> m_filters;
    QString m_stateColumn;
    QGridLayout *m_filterGrid;
    QVBoxLayout *m_extra;
    QGridLayout *m_periodGrid;
};

// A filter combo: its drop-down opens a picker instead of a list.
class PickerCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit PickerCombo(std::function<QString()> pick, bool pickOnly, QWidget *parent = nullptr);
    void showPopup() override;

private:
    std::function<QString()> m_pick;
};
