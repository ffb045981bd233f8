#pragma once
#include "FieldComboBox.h"
#include "UnitBaseDataManager.h"
#include <QDate>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QTabWidget;

// Which bills a search lists by approval; the lists use the first three.
enum TBillState { bsComfir, bsCancel, bsAll, bsOver, bsNotOver };

// The current search of a bill list. Dates are text "yyyy-MM-dd".
struct TSearchObj
{
    QString FBeginDate;
    QString FEndDate;
    QString FFieldName;
    QString FFieldValue;
    bool FLike = false; // partial match
    TBillState FBs = bsAll;
};

// A bill list with the period, state and column search on the left and a detail grid under
// the master grid. It opens on the current month with all states.
class TfrmBaseDataLeftManager : public TfrmBaseDataManager
{
    Q_OBJECT
public:
    explicit TfrmBaseDataLeftManager(Dataset *query, QWidget *parent = nullptr);

    // Fills cbbField with the list's search columns.
    virtual void FillComboBoxField();
    // Rebuilds and opens the master query for the period, column search and state.
    virtual void SearchRecord(const QString &ABeginDate, const QString &AEndDate, const QString &AFieldName,
                              const QString &AFieldValue, bool ALike, TBillState ABs) = 0;

    const TSearchObj &SearchObj() const { return FSearchObj; }

    // The period a year item ("今年" … "下一年") or month item ("1月份" … "下半年") stands for,
    // from the year shown (Y) and today's year (T). False for an unknown item.
    static bool YearPeriod(const QString &item, int shownYear, int thisYear, QDate &begin, QDate &end);
    static bool MonthPeriod(const QString &item, int shownYear, QDate &begin, QDate &end);

    QTabWidget *pgLeft;
    QWidget *stLeft;
    QListWidget *lsbYear, *lsbMonth;
    TFieldComboBox *cbbField;
    QLineEdit *edtKey;
    QCheckBox *cbxLike;
    QPushButton *btnSearch;
    QGroupBox *rgState;
    QRadioButton *btnShed, *btnNotSh, *btnAll;
    QDateEdit *dt1, *dt2;
    DbGrid *DBGridDetail;
    Dataset *fdQuery; // the detail grid's query, on the data module's connection

public slots:
    void lsbYearClick(QListWidgetItem *item);
    void lsbMonthClick(QListWidgetItem *item);
    void btnSearchClick();
    // The state buttons: approved, unapproved, all (and the derived list's own buttons).
    void btnShedClick();

protected:
    QList<TSearchField> FSearchFields;
    TSearchObj FSearchObj;

    // Runs SearchRecord with the stored search under the wait window.
    void RunSearch();
    // Stores the period, shows it in the date pickers and searches.
    void SearchPeriod(const QDate &begin, const QDate &end);
    // The search of "刷新": the current month, no column, all states.
    void SearchThisMonth();
    // Loads the current page again and returns to the bill with this number (else to the same
    // row), so that the list shows what is stored after a command, whether it succeeded or not.
    void ReloadPage(const QString &billCode);
    // The current bill's number; empty without one.
    QString CurrentBillCode() const;
    // Binds a further radio button of the state group to btnShedClick.
    void AddStateButton(QRadioButton *button);
    // The condition of the common search, values as parameters: the period on dateColumn,
    // the column search and the approval state. prefix: the list's own first condition
    // (" WHERE BILLTYPE='XS'"). A column that is not a search field of the list is refused.
    QString SearchWhere(const QString &prefix, const QString &dateColumn, const TSearchObj &s, QVariantMap &params) const;
    // Page 1 of the master query with the condition, its parameters and the order.
    void OpenMaster(const QString &where, const QVariantMap &params, const QString &orderBy);
    // The approval state the state group shows.
    virtual TBillState CheckedState() const;

    void LoadFirstPage() override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
};
