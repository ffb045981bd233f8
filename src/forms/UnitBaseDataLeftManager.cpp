/*
 * Builds the document-list variant: a left tab with period lists, a field search, an
 * approval-state group and a date range, plus a detail grid under the master grid. Every control
 * writes into FSearchObj and then calls RunSearch, which passes a copy to the overridable
 * SearchRecord. SearchWhere and OpenMaster serve a concrete SearchRecord: the first turns a
 * TSearchObj into a WHERE with bound parameters, and the second opens page 1 of the master with
 * it. Dates are kept as text in kDateFormat.
 */
#include "UnitBaseDataLeftManager.h"
#include "FormRoutines.h"
#include "DbGrid.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include <QCheckBox>
#include <algorithm>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Every date in FSearchObj is stored and read back in this format; text in any other form reads
// back as an invalid QDate.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
}

TfrmBaseDataLeftManager::TfrmBaseDataLeftManager(Dataset *query, QWidget *parent) : TfrmBaseDataManager(query, parent)
{
    pgLeft = new QTabWidget(m_body);
    pgLeft->setObjectName(QStringLiteral("pgLeft"));
    stLeft = new QWidget;
    stLeft->setObjectName(QStringLiteral("stLeft"));
    pgLeft->addTab(ScrollingPanel(stLeft), QStringLiteral("查询信息"));
    auto *lay = new QGridLayout(stLeft);
    lay->setContentsMargins(6, 6, 6, 6);

    lsbYear = new QListWidget(stLeft);
    lsbYear->setObjectName(QStringLiteral("lsbYear"));
    lsbYear->addItems({QStringLiteral("上一年"), QStringLiteral("下一年"), QStringLiteral("前年"), QStringLiteral("去年"),
                       QStringLiteral("今年")});
    lsbMonth = new QListWidget(stLeft);
    lsbMonth->setObjectName(QStringLiteral("lsbMonth"));
    for (int m = 1; m <= 12; ++m)
        lsbMonth->addItem(QStringLiteral("%1月份").arg(m));
    // Rows 0 to 11 are the months, so row month-1 is that month; 全年, 上半年 and 下半年 follow.
    lsbMonth->addItems({QStringLiteral("全年"), QStringLiteral("上半年"), QStringLiteral("下半年")});
    // Every item in sight without scrolling.
    lsbYear->setMinimumHeight(lsbYear->sizeHintForRow(0) * lsbYear->count() + 2 * lsbYear->frameWidth());
    // For example, 15 items of 20 px with a 1 px frame ask for 15 × 20 + 2 = 302 px.
    lsbMonth->setMinimumHeight(lsbMonth->sizeHintForRow(0) * lsbMonth->count() + 2 * lsbMonth->frameWidth());
    lay->addWidget(lsbYear, 0, 0, Qt::AlignTop);
    lay->addWidget(lsbMonth, 0, 1);

    auto *fieldLabel = new QLabel(QStringLiteral("查询字段 "), stLeft);
    cbbField = new TFieldComboBox(stLeft);
    cbbField->setObjectName(QStringLiteral("cbbField"));
    cbbField->onDropDown = [this] { FillComboBoxField(); };
    cbbField->installEventFilter(this);
    MakePickOnly(cbbField);
    SetEnterAction(cbbField);
    fieldLabel->setBuddy(cbbField);
    lay->addWidget(fieldLabel, 1, 0);
    lay->addWidget(cbbField, 1, 1);
    auto *keyLabel = new QLabel(QStringLiteral("查询内容"), stLeft);
    edtKey = new QLineEdit(stLeft);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    SetEnterAction(edtKey);
    keyLabel->setBuddy(edtKey);
    lay->addWidget(keyLabel, 2, 0);
    lay->addWidget(edtKey, 2, 1);
    cbxLike = new QCheckBox(QStringLiteral("确精查询"), stLeft);
    cbxLike->setObjectName(QStringLiteral("cbxLike"));
    btnSearch = new QPushButton(QStringLiteral("查询(&S)"), stLeft);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setAutoDefault(false);
    lay->addWidget(cbxLike, 3, 0);
    lay->addWidget(btnSearch, 3, 1);

    rgState = new QGroupBox(QStringLiteral("选项"), stLeft);
    rgState->setObjectName(QStringLiteral("rgState"));
    auto *stateLay = new QVBoxLayout(rgState);
    btnShed = new QRadioButton(QStringLiteral("已审核单据"), rgState);
    btnShed->setObjectName(QStringLiteral("btnShed"));
    btnNotSh = new QRadioButton(QStringLiteral("未审核单据"), rgState);
    btnNotSh->setObjectName(QStringLiteral("btnNotSh"));
    btnAll = new QRadioButton(QStringLiteral("全部单据"), rgState);
    btnAll->setObjectName(QStringLiteral("btnAll"));
    btnAll->setChecked(true);
    // The three buttons go through AddStateButton, so they share its click handler with any button
    // a concrete list adds.
    for (QRadioButton *b : {btnShed, btnNotSh, btnAll})
        AddStateButton(b);
    lay->addWidget(rgState, 4, 0, 1, 2);

    auto date = [&](const char *name, const QString &caption, int row) {
        auto *l = new QLabel(caption, stLeft);
        auto *d = new QDateEdit(stLeft);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(kDateFormat);
        d->setCalendarPopup(true);
        l->setBuddy(d);
        lay->addWidget(l, row, 0);
        lay->addWidget(d, row, 1);
        return d;
    };
    dt1 = date("dt1", QStringLiteral("开始日期 "), 5);
    dt2 = date("dt2", QStringLiteral("结束日期"), 6);
    lay->setRowStretch(7, 1);
    m_body->insertWidget(0, pgLeft);
    m_body->setStretchFactor(0, 0);
    m_body->setStretchFactor(1, 1);
    m_body->setSizes({260, 1000});

    fdQuery = new Dataset(dm ? dm->fdCon : nullptr, QStringLiteral("fdQuery"), this);
    // The detail grid sits after the master grid in m_gridArea, which splits 3 to 2 in the
    // master's favour.
    DBGridDetail = new DbGrid(m_gridArea);
    DBGridDetail->setObjectName(QStringLiteral("DBGridDetail"));
    DBGridDetail->setDataset(fdQuery);
    DBGridDetail->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_gridArea->addWidget(DBGridDetail->withFooter());
    m_gridArea->setStretchFactor(0, 3);
    m_gridArea->setStretchFactor(1, 2);
    if (dm)
        DBGridDetail->setFontSize(dm->vars.FontSize);

    // The starting search covers the current month with all states. This matches btnAll checked
    // above and the dates put in dt1 and dt2; lsbYear row 4 is 今年.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    FSearchObj.FBeginDate = first.toString(kDateFormat);
    FSearchObj.FEndDate = LastDayOfMonth(first).toString(kDateFormat);
    FSearchObj.FBs = bsAll;
    dt1->setDate(first);
    dt2->setDate(LastDayOfMonth(first));
    lsbYear->setCurrentRow(4);
    lsbMonth->setCurrentRow(today.month() - 1);

    for (QListWidget *l : {lsbYear, lsbMonth}) {
        l->installEventFilter(this);
        SetEnterAction(l);
    }
    connect(lsbYear, &QListWidget::itemClicked, this, &TfrmBaseDataLeftManager::lsbYearClick);
    connect(lsbMonth, &QListWidget::itemClicked, this, &TfrmBaseDataLeftManager::lsbMonthClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmBaseDataLeftManager::btnSearchClick);
    connect(edtKey, &QLineEdit::returnPressed, this, &TfrmBaseDataLeftManager::btnSearchClick);
}

void TfrmBaseDataLeftManager::AddStateButton(QRadioButton *button)
{
    // Reparenting and adding happen only when needed, so a button already in rgState can be passed
    // in.
    if (button->parent() != rgState)
        button->setParent(rgState);
    if (rgState->layout()->indexOf(button) < 0)
        rgState->layout()->addWidget(button);
    connect(button, &QRadioButton::clicked, this, &TfrmBaseDataLeftManager::btnShedClick);
}

bool TfrmBaseDataLeftManager::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(ev)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter leads on to the key box; the other keys work as in any pick-only drop-down.
        if (obj == cbbField && enter) {
            edtKey->setFocus();
            return true;
        }
        // Enter or space on a period list chooses its current item, as a click does.
        auto *list = qobject_cast<QListWidget *>(obj);
        if (list && (enter || key == Qt::Key_Space) && list->currentItem()) {
            if (list == lsbYear)
                lsbYearClick(list->currentItem());
            else if (list == lsbMonth)
                lsbMonthClick(list->currentItem());
            return true;
        }
    }
    return TfrmBaseDataManager::eventFilter(obj, ev);
}

// 上一年 and 下一年 step from the year being shown, while 今年, 去年 and 前年 count back from the current
// year. With year Y shown, 下一年 gives 1 January to 31 December of Y+1. Any other text gives false
// and leaves begin and end unset.
bool TfrmBaseDataLeftManager::YearPeriod(const QString &item, int shownYear, int thisYear, QDate &begin, QDate &end)
{
    int year;
    if (item == QStringLiteral("今年"))
        year = thisYear;
    else if (item == QStringLiteral("去年"))
        year = thisYear - 1;
    else if (item == QStringLiteral("前年"))
        year = thisYear - 2;
    else if (item == QStringLiteral("上一年"))
        year = shownYear - 1;
    else if (item == QStringLiteral("下一年"))
        year = shownYear + 1;
    else
        return false;
    begin = QDate(year, 1, 1);
    end = QDate(year, 12, 31);
    return true;
}

bool TfrmBaseDataLeftManager::MonthPeriod(const QString &item, int shownYear, QDate &begin, QDate &end)
{
    // Every item falls in the year being shown. 3月份 loses its last two characters to give 3, so
    // the period is 1 to 31 March; a number outside 1 to 12, or text that is not a number, gives
    // false.
    const int y = shownYear;
    if (item == QStringLiteral("全年")) {
        begin = QDate(y, 1, 1);
        end = QDate(y, 12, 31);
    } else if (item == QStringLiteral("上半年")) {
        begin = QDate(y, 1, 1);
        end = QDate(y, 6, 30);
    } else if (item == QStringLiteral("下半年")) {
        begin = QDate(y, 7, 1);
        end = QDate(y, 12, 31);
    } else if (item.endsWith(QStringLiteral("月份"))) {
        bool ok = false;
        const int m = item.chopped(2).toInt(&ok);
        if (!ok || m < 1 || m > 12)
            return false;
        begin = QDate(y, m, 1);
        end = LastDayOfMonth(begin);
    } else {
        return false;
    }
    return true;
}

void TfrmBaseDataLeftManager::lsbYearClick(QListWidgetItem *item)
{
    QDate b, e;
    // The shown year is the year of FBeginDate, which SearchPeriod updates, so clicking 上一年 again
    // keeps stepping back a year.
    const int shown = QDate::fromString(FSearchObj.FBeginDate, kDateFormat).year();
    if (item && YearPeriod(item->text(), shown, QDate::currentDate().year(), b, e))
        SearchPeriod(b, e);
}

void TfrmBaseDataLeftManager::lsbMonthClick(QListWidgetItem *item)
{
    QDate b, e;
    const int shown = QDate::fromString(FSearchObj.FBeginDate, kDateFormat).year();
    if (item && MonthPeriod(item->text(), shown, b, e))
        SearchPeriod(b, e);
}

void TfrmBaseDataLeftManager::SearchPeriod(const QDate &begin, const QDate &end)
{
    // Both FSearchObj and the date boxes take the period, so a later 查询 click, which reads dt1 and
    // dt2, keeps it.
    FSearchObj.FBeginDate = begin.toString(kDateFormat);
    FSearchObj.FEndDate = end.toString(kDateFormat);
    dt1->setDate(begin);
    dt2->setDate(end);
    RunSearch();
}

TBillState TfrmBaseDataLeftManager::CheckedState() const
{
    // btnNotSh maps to bsCancel and btnAll to bsAll; any other checked button, btnShed or one a
    // concrete list added, gives bsComfir.
    if (btnNotSh->isChecked())
        return bsCancel;
    if (btnAll->isChecked())
        return bsAll;
    return bsComfir; // btnShed and the list's own approved-only buttons
}

void TfrmBaseDataLeftManager::btnShedClick()
{
    FSearchObj.FBs = CheckedState();
    RunSearch();
}

void TfrmBaseDataLeftManager::btnSearchClick()
{
    // Dates come from the boxes and override a period chosen in the lists. The field changes only
    // when one is picked, so an empty cbbField keeps the previous FFieldName.
    FSearchObj.FBeginDate = dt1->date().toString(kDateFormat);
    FSearchObj.FEndDate = dt2->date().toString(kDateFormat);
    if (const TFieldObj *f = cbbField->CurrentFieldObj(); f && !cbbField->currentText().trimmed().isEmpty())
        FSearchObj.FFieldName = f->FEnName.trimmed();
    FSearchObj.FFieldValue = edtKey->text().trimmed();
    // cbxLike ticked means an exact match, so FLike holds its opposite.
    FSearchObj.FLike = !cbxLike->isChecked();
    RunSearch();
}

void TfrmBaseDataLeftManager::FillComboBoxField()
{
    // An error while refilling is dropped, so opening the drop-down shows no message.
    try {
        cbbField->Refill(FTableName, FSearchFields);
    } catch (const std::exception &) {
    }
}

void TfrmBaseDataLeftManager::RunSearch()
{
    WaitScope wait;
    // SearchRecord gets a copy, so its arguments stay fixed even if FSearchObj changes while it
    // runs.
    const TSearchObj s = FSearchObj;
    Guarded([&] { SearchRecord(s.FBeginDate, s.FEndDate, s.FFieldName, s.FFieldValue, s.FLike, s.FBs); });
}

void TfrmBaseDataLeftManager::LoadFirstPage()
{
    RunSearch();
}

QString TfrmBaseDataLeftManager::SearchWhere(const QString &prefix, const QString &dateColumn, const TSearchObj &s,
                                             QVariantMap &params) const
{
    // prefix must already hold a WHERE, because every condition here starts with AND. Dates and
    // the value are bound as :dBegin, :dEnd and :sValue. The field name goes in as text and is
    // accepted only when it matches an FSearchFields entry, ignoring case; otherwise AppError
    // aborts the search.
    QString where = prefix + QStringLiteral(" AND %1 BETWEEN :dBegin AND :dEnd").arg(dateColumn);
    params.insert(QStringLiteral("dBegin"), QDate::fromString(s.FBeginDate, kDateFormat));
    params.insert(QStringLiteral("dEnd"), QDate::fromString(s.FEndDate, kDateFormat));
    const QString field = s.FFieldName.trimmed();
    const QString value = s.FFieldValue.trimmed();
    // A field without a value, or a value without a field, adds no condition; LIKE wraps the value
    // as %value%.
    if (!field.isEmpty() && !value.isEmpty()) {
        const bool known = std::any_of(FSearchFields.cbegin(), FSearchFields.cend(),
                                       [&](const TSearchField &f) { return f.field.compare(field, Qt::CaseInsensitive) == 0; });
        if (!known)
            throw AppError(QStringLiteral("查询字段无效。"));
        if (s.FLike) {
            where += QStringLiteral(" AND %1 LIKE :sValue").arg(field);
            params.insert(QStringLiteral("sValue"), QLatin1Char('%') + value + QLatin1Char('%'));
        } else {
            where += QStringLiteral(" AND %1=:sValue").arg(field);
            params.insert(QStringLiteral("sValue"), value);
        }
    }
    // bsComfir keeps approved rows, bsCancel keeps unapproved ones, and bsAll adds no state
    // condition.
    if (s.FBs == bsComfir)
        where += QStringLiteral(" AND IsSH=TRUE ");
    else if (s.FBs == bsCancel)
        where += QStringLiteral(" AND IsSH=FALSE ");
    return where;
}

void TfrmBaseDataLeftManager::OpenMaster(const QString &where, const QVariantMap &params, const QString &orderBy)
{
    // Opens page 1: the fetch starts at 0, and the statement is the trimmed part CutWhereClause
    // keeps plus where and orderBy. Each params entry is then bound by name.
    ResetPage();
    Dataset *q = Query();
    q->close();
    q->setFetch(0, dm->vars.iPageSize);
    q->setSql(CutWhereClause(q->sql()).trimmed() + where + orderBy);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q->setParam(it.key(), it.value());
    q->open();
}

void TfrmBaseDataLeftManager::SearchThisMonth()
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    // Resets the whole search, field and key included, to the current month with all states. It
    // calls SearchRecord directly, outside RunSearch's Guarded call.
    FSearchObj = TSearchObj{first.toString(kDateFormat), LastDayOfMonth(first).toString(kDateFormat), QString(), QString(), false, bsAll};
    dt1->setDate(first);
    dt2->setDate(LastDayOfMonth(first));
    SearchRecord(FSearchObj.FBeginDate, FSearchObj.FEndDate, QString(), QString(), false, bsAll);
}

void TfrmBaseDataLeftManager::ReloadPage(const QString &billCode)
{
    Dataset *q = Query();
    // The row number is taken before the page is fetched again, so the cursor can return near it.
    const int row = q->recNo();
    dm->PageQuery(q, iPageIndex);
    if (!q->isOpen())
        return;
    // The row with billCode is found again if it is still on the page. Otherwise the old row
    // number is clamped to the page: row 25 on a page now holding 20 rows becomes 19.
    if (billCode.isEmpty() || !q->locate(QStringLiteral("BILLCODE"), billCode))
        q->setRecNo(std::min(std::max(row, 0), q->recordCount() - 1));
}

QString TfrmBaseDataLeftManager::CurrentBillCode() const
{
    // Empty when the list has no rows.
    return HasRecords() ? Query()->fieldByName(QStringLiteral("BILLCODE")).asString().trimmed() : QString();
}
