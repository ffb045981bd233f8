/*
 * Builds the left filter pane of a query page and turns its state into SQL fragments with bound
 * parameters. The constructor lays out the period pickers, a grid that AddFilter fills with check
 * box and combo rows, and an extra area for the state group, notes and the page's own widgets. A
 * concrete page calls these adders, then builds its statement from PeriodCondition,
 * LinesOfPeriodCondition and FilterConditions. Each PickerCombo calls Pick for its kind, which
 * opens the matching selector dialog or one of the program-wide pickers registered through
 * SetPickers. FormShow retitles the filter check boxes from the field-caption table after the base
 * showing.
 */
#include "UnitBaseQueryLeftManager.h"
#include "DbGrid.h"
#include "FormRoutines.h"
#include "UnitClassSelect.h"
#include "UnitSelectCustom.h"
#include "UnitSelectEmp.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "db/UnitDm.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Shared by every page and empty until SetPickers runs; an empty picker makes Pick give a null
// string and ViewBill do nothing.
TfrmBaseQueryLeftManager::GoodsPicker s_goods;
TfrmBaseQueryLeftManager::TypeListPicker s_typeList;
TfrmBaseQueryLeftManager::BillViewer s_viewer;

// The fixed description of one filter kind: the object names of its two controls, its caption, its
// caption-table key and the goods picker's field.
struct FilterDesign
{
    const char *check, *combo;
    QString caption;    // the built-in caption
    QString table, field; // its entry in the field-caption table, if any
    QString goodsField; // the goods picker's field
};

// An unknown kind yields an empty design. Class and Approval carry no table, so FormShow keeps
// their built-in captions, and only the goods kinds name a goodsField.
FilterDesign design(TfrmBaseQueryLeftManager::Filter kind)
{
    using F = TfrmBaseQueryLeftManager::Filter;
    const QString bill = QStringLiteral("BUSBILL"), goods = QStringLiteral("ZLSPINFO");
    switch (kind) {
    case F::Customer: return {"btnUnit", "cbbUnit", QStringLiteral("客户名称"), bill, QStringLiteral("CUSNAME"), {}};
    case F::Employee: return {"btnMan", "cbbMan", QStringLiteral("经手人"), bill, QStringLiteral("BILLMAN"), {}};
    case F::MoneyType: return {"btnMoneyType", "cbbMoneyType", QStringLiteral("结算方式"), bill, QStringLiteral("MONEYTYPE"), {}};
    case F::ShType: return {"btnShType", "cbbShType", QStringLiteral("送货方式"), bill, QStringLiteral("SHTYPE"), {}};
    case F::SpCode: return {"btnSpCode", "cbbSpCode", QStringLiteral("商品编码"), goods, QStringLiteral("SPCODE"), QStringLiteral("SPCODE")};
    case F::SpName: return {"btnSpName", "cbbSpName", QStringLiteral("商品名称"), goods, QStringLiteral("SPNAME"), QStringLiteral("SPNAME")};
    case F::SpKg: return {"btnSpKg", "cbbkg", QStringLiteral("规格型号"), goods, QStringLiteral("SPKG"), QStringLiteral("SPKG")};
    case F::SpPinPai: return {"btnPinPai", "cbbPinPai", QStringLiteral("品牌名称"), goods, QStringLiteral("SPPINPAI"), QStringLiteral("SPPINPAI")};
    case F::SpColor: return {"btnColor", "cbbColor", QStringLiteral("商品颜色"), goods, QStringLiteral("SPCOLOR"), QStringLiteral("SPCOLOR")};
    case F::SpSn: return {"btnSn", "cbbSn", QStringLiteral("条形码"), goods, QStringLiteral("SPSN"), QStringLiteral("SPSN")};
    case F::Class: return {"btnClass", "cbbClass", QStringLiteral("商品类别"), {}, {}, {}};
    case F::Approval: return {"btnSh", "cbbSh", QStringLiteral("审核状态"), {}, {}, {}};
    }
    return {};
}

QDate monthStart(const QDate &d) { return QDate(d.year(), d.month(), 1); }
}

// Editable so the picked text shows; with pickOnly the line edit is read-only, and NoInsert keeps
// typed text out of the item list.
PickerCombo::PickerCombo(std::function<QString()> pick, bool pickOnly, QWidget *parent)
    : QComboBox(parent), m_pick(std::move(pick))
{
    setEditable(true);
    lineEdit()->setReadOnly(pickOnly);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumWidth(140);
}

// Opens the picker instead of the list. A null result leaves the current text untouched.
void PickerCombo::showPopup()
{
    const QString picked = m_pick();
    if (!picked.isNull())
        setEditText(picked);
}

// Replaces the pickers for every page at once, not for this page alone.
void TfrmBaseQueryLeftManager::SetPickers(GoodsPicker goods, TypeListPicker typeList, BillViewer viewer)
{
    s_goods = std::move(goods);
    s_typeList = std::move(typeList);
    s_viewer = std::move(viewer);
}

void TfrmBaseQueryLeftManager::ViewBill(QWidget *parent, const QString &billCode)
{
    if (s_viewer)
        s_viewer(parent, billCode);
}

TfrmBaseQueryLeftManager::TfrmBaseQueryLeftManager(Dataset *query, QWidget *parent) : TfrmBaseQueryManager(query, parent)
{
    // The tab widget goes in front of the right pane at index 0 of the body splitter; stretch 0
    // against 1 keeps its width while the window resizes, starting at 270 pixels.
    pgLeft = new QTabWidget(m_body);
    pgLeft->setObjectName(QStringLiteral("pgLeft"));
    tsLeft = new QWidget;
    tsLeft->setObjectName(QStringLiteral("tsLeft"));
    pgLeft->addTab(ScrollingPanel(tsLeft), QStringLiteral("查询信息"));
    m_body->insertWidget(0, pgLeft);
    m_body->setStretchFactor(0, 0);
    m_body->setStretchFactor(1, 1);
    m_body->setSizes({270, 1000});

    auto *lay = new QVBoxLayout(tsLeft);
    m_periodGrid = new QGridLayout;
    dDate1 = new QDateEdit(tsLeft);
    dDate1->setObjectName(QStringLiteral("dDate1"));
    dDate2 = new QDateEdit(tsLeft);
    dDate2->setObjectName(QStringLiteral("dDate2"));
    for (QDateEdit *d : {dDate1, dDate2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    auto *l1 = new QLabel(QStringLiteral("开始日期 "), tsLeft);
    auto *l2 = new QLabel(QStringLiteral("结束日期 "), tsLeft);
    l1->setBuddy(dDate1);
    l2->setBuddy(dDate2);
    m_periodGrid->addWidget(l1, 0, 0);
    m_periodGrid->addWidget(dDate1, 0, 1);
    m_periodGrid->addWidget(l2, 1, 0);
    m_periodGrid->addWidget(dDate2, 1, 1);
    lay->addLayout(m_periodGrid);
    m_filterGrid = new QGridLayout;
    m_filterGrid->setColumnStretch(1, 1);
    lay->addLayout(m_filterGrid);
    m_extra = new QVBoxLayout;
    lay->addLayout(m_extra);
    btnCount = new QPushButton(QStringLiteral("生成报表"), tsLeft);
    btnCount->setObjectName(QStringLiteral("btnCount"));
    btnCount->setAutoDefault(false);
    lay->addWidget(btnCount);
    lay->addStretch();
    // Guarded shows any failure of the report in the error box instead of letting it leave the
    // slot.
    connect(btnCount, &QPushButton::clicked, this, [this] { Guarded([this] { RefreshRecord(); }); });

    // The default period is the whole current month, from its first to its last day.
    const QDate today = QDate::currentDate();
    dDate1->setDate(monthStart(today));
    dDate2->setDate(LastDayOfMonth(today));
    // The callback fetches Query() on each call, so it reads whatever the list dataset holds when
    // the row is painted.
    DBGrid->setRowTextColor([this](int row) { return UnapprovedRowColor(Query(), row); });
}

QDate TfrmBaseQueryLeftManager::BeginDate() const { return dDate1->date(); }
QDate TfrmBaseQueryLeftManager::EndDate() const { return dDate2->date(); }

void TfrmBaseQueryLeftManager::ShowThisYear()
{
    const int y = QDate::currentDate().year();
    dDate1->setDate(QDate(y, 1, 1));
    dDate2->setDate(QDate(y, 12, 31));
}

// The combo starts disabled and follows its check box; the stored filter record keeps the column
// so FilterConditions compares it later, in the order the filters were added.
void TfrmBaseQueryLeftManager::AddFilter(Filter kind, const QString &column, bool pickOnly)
{
    const FilterDesign d = design(kind);
    auto *check = new QCheckBox(d.caption, tsLeft);
    check->setObjectName(QLatin1String(d.check));
    QComboBox *combo;
    // Approval has a fixed two-item list that starts with no selection; index 0 means not approved
    // and 1 approved.
    if (kind == Filter::Approval) {
        combo = new QComboBox(tsLeft);
        combo->addItems({QStringLiteral("未审核"), QStringLiteral("已审核")});
        combo->setCurrentIndex(-1);
    } else {
        // Class combos are always pick-only, because FilterConditions needs the leading ID in the
        // text the class picker writes.
        combo = new PickerCombo([this, kind] { return Pick(kind); }, pickOnly || kind == Filter::Class, tsLeft);
    }
    combo->setObjectName(QLatin1String(d.combo));
    combo->setEnabled(false);
    connect(check, &QCheckBox::toggled, combo, &QWidget::setEnabled);
    // Each filter takes the next row of the filter grid, its check box in column 0 and its combo
    // in column 1.
    const int row = m_filterGrid->rowCount();
    m_filterGrid->addWidget(check, row, 0);
    m_filterGrid->addWidget(combo, row, 1);
    m_filters.append({kind, check, combo, column});
}

void TfrmBaseQueryLeftManager::AddGoodsFilters()
{
    AddFilter(Filter::SpCode, QStringLiteral("b.SPCODE"));
    AddFilter(Filter::SpName, QStringLiteral("b.SPNAME"));
    AddFilter(Filter::SpKg, QStringLiteral("b.SPKG"));
    AddFilter(Filter::SpPinPai, QStringLiteral("b.SPPINPAI"));
    AddFilter(Filter::SpColor, QStringLiteral("b.SPCOLOR"));
    AddFilter(Filter::SpSn, QStringLiteral("b.SPSN"));
    AddFilter(Filter::Class, QStringLiteral("c.CLASSID"));
}

void TfrmBaseQueryLeftManager::CaptionColumns(const QString &table, const QStringList &fields)
{
    // One caption lookup per field, keyed by the table and field names quoted into the condition
    // text.
    for (const QString &f : fields)
        dm->GetFieldInfo(DBGrid, QStringLiteral("FTABLENAME=%1 AND FFIELDNAME=%2").arg(QuotedStr(table), QuotedStr(f)));
}

QCheckBox *TfrmBaseQueryLeftManager::FilterCheck(const QString &name) const
{
    // Linear search; the first filter whose check box carries the name wins.
    for (const FilterItem &f : m_filters)
        if (f.check->objectName() == name)
            return f.check;
    return nullptr;
}

QComboBox *TfrmBaseQueryLeftManager::FilterCombo(const QString &checkName) const
{
    for (const FilterItem &f : m_filters)
        if (f.check->objectName() == checkName)
            return f.combo;
    return nullptr;
}

// Gives a null string when nothing usable was picked, an empty pick included, so PickerCombo keeps
// its text.
QString TfrmBaseQueryLeftManager::Pick(Filter kind)
{
    QString picked;
    switch (kind) {
    case Filter::Customer: {
        TfrmSelectCustom picker(this);
        picker.exec();
        Dataset *q = dm->fdSelectCustom;
        // The name is read from the selector's dataset only when the dialog reports a choice and a
        // current row exists; the dataset is closed in every case.
        if (picker.FIsSelect && q->isOpen() && q->recNo() >= 0)
            picked = q->fieldByName(QStringLiteral("CUSNAME")).asString();
        q->close();
        break;
    }
    case Filter::Employee: {
        TfrmSelectEmp picker(this);
        picker.exec();
        Dataset *q = dm->fdSelectEmp;
        if (picker.FIsSelect && q->isOpen() && q->recNo() >= 0)
            picked = q->fieldByName(QStringLiteral("EMPNAME")).asString();
        q->close();
        break;
    }
    case Filter::MoneyType:
    case Filter::ShType:
        if (s_typeList)
            picked = s_typeList(this, kind == Filter::MoneyType ? 7 : 8);
        break;
    case Filter::Class: {
        TfrmClassSelect picker(this);
        picker.ShowMe(QStringLiteral("ZlSpClass"));
        picked = picker.GetClass();
        break;
    }
    case Filter::Approval:
        break;
    default:
        // The goods kinds share one picker; the field taken from the returned map is the kind's
        // goodsField, so a code filter gets SPCODE and a name filter gets SPNAME.
        if (s_goods) {
            const QVariantMap goods = s_goods(this);
            if (!goods.isEmpty())
                picked = goods.value(design(kind).goodsField).toString();
        }
    }
    return picked.isEmpty() ? QString() : picked;
}

// FilterConditions compares this column with TRUE or FALSE according to the button checked; the
// third button adds no condition.
void TfrmBaseQueryLeftManager::AddStateGroup(const QString &column)
{
    m_stateColumn = column;
    rgState = new QGroupBox(QStringLiteral("状态选项"), tsLeft);
    rgState->setObjectName(QStringLiteral("rgState"));
    auto *lay = new QVBoxLayout(rgState);
    RadioButton1 = new QRadioButton(QStringLiteral("统计已审核单据"), rgState);
    RadioButton2 = new QRadioButton(QStringLiteral("统计未审核单据"), rgState);
    RadioButton3 = new QRadioButton(QStringLiteral("统计全部单据"), rgState);
    int n = 1;
    for (QRadioButton *b : {RadioButton1, RadioButton2, RadioButton3}) {
        b->setObjectName(QStringLiteral("RadioButton%1").arg(n++));
        lay->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this] { Guarded([this] { RefreshRecord(); }); });
    }
    RadioButton1->setChecked(true);
    m_extra->addWidget(rgState);
}

void TfrmBaseQueryLeftManager::AddNote(const QString &text)
{
    auto *note = new QLabel(text, tsLeft);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_extra->addWidget(note);
}

void TfrmBaseQueryLeftManager::AddLeftWidget(QWidget *w)
{
    m_extra->addWidget(w);
}

void TfrmBaseQueryLeftManager::AddMonthPresets()
{
    cbbMonth = new QComboBox(tsLeft);
    cbbMonth->setObjectName(QStringLiteral("cbbMonth"));
    cbbMonth->addItems({QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("下月"), QStringLiteral("近2月"),
                        QStringLiteral("近6月"), QStringLiteral("今年"), QStringLiteral("上半年"), QStringLiteral("下半年")});
    auto *label = new QLabel(QStringLiteral("月份选择"), tsLeft);
    label->setBuddy(cbbMonth);
    m_periodGrid->addWidget(label, 2, 0);
    m_periodGrid->addWidget(cbbMonth, 2, 1);
    // "上月" and "下月" step on when chosen again, so every choice counts, not only a change.
    connect(cbbMonth, &QComboBox::activated, this, &TfrmBaseQueryLeftManager::cbbMonthChange);
}

void TfrmBaseQueryLeftManager::AddYearPresets()
{
    cbbYear = new QComboBox(tsLeft);
    cbbYear->setObjectName(QStringLiteral("cbbYear"));
    cbbYear->addItems({QStringLiteral("今年"), QStringLiteral("去年")});
    for (int n = 2; n <= 10; ++n)
        cbbYear->addItem(QStringLiteral("近%1年").arg(n));
    auto *label = new QLabel(QStringLiteral("年份选择"), tsLeft);
    label->setBuddy(cbbYear);
    m_periodGrid->addWidget(label, 2, 0);
    m_periodGrid->addWidget(cbbYear, 2, 1);
    connect(cbbYear, &QComboBox::activated, this, &TfrmBaseQueryLeftManager::cbbYearChange);
}

// The end date shown is passed as the reference, so "上月" and "下月" step from the period on screen
// rather than from today.
void TfrmBaseQueryLeftManager::cbbMonthChange()
{
    QDate b, e;
    if (MonthPreset(cbbMonth->currentText(), QDate::currentDate(), dDate2->date(), b, e)) {
        dDate1->setDate(b);
        dDate2->setDate(e);
    }
}

void TfrmBaseQueryLeftManager::cbbYearChange()
{
    QDate b, e;
    if (YearPreset(cbbYear->currentText(), QDate::currentDate(), b, e)) {
        dDate1->setDate(b);
        dDate2->setDate(e);
    }
}

// Only "上月" and "下月" use shownEnd; the other items count from today's month. With May on screen,
// "上月" gives April 1 to April 30, and "近6月" in May gives December 1 to May 31.
bool TfrmBaseQueryLeftManager::MonthPreset(const QString &item, const QDate &today, const QDate &shownEnd, QDate &begin, QDate &end)
{
    const QDate thisMonth = monthStart(today);
    const int y = today.year();
    if (item == QStringLiteral("本月"))
        begin = thisMonth, end = LastDayOfMonth(thisMonth);
    else if (item == QStringLiteral("上月"))
        begin = monthStart(shownEnd).addMonths(-1), end = LastDayOfMonth(begin);
    else if (item == QStringLiteral("下月"))
        begin = monthStart(shownEnd).addMonths(1), end = LastDayOfMonth(begin);
    else if (item == QStringLiteral("近2月"))
        begin = thisMonth.addMonths(-1), end = LastDayOfMonth(thisMonth);
    else if (item == QStringLiteral("近6月"))
        begin = thisMonth.addMonths(-5), end = LastDayOfMonth(thisMonth);
    else if (item == QStringLiteral("今年"))
        begin = QDate(y, 1, 1), end = QDate(y, 12, 31);
    else if (item == QStringLiteral("上半年"))
        begin = QDate(y, 1, 1), end = QDate(y, 6, 30);
    else if (item == QStringLiteral("下半年"))
        begin = QDate(y, 7, 1), end = QDate(y, 12, 31);
    else
        return false;
    return true;
}

bool TfrmBaseQueryLeftManager::YearPreset(const QString &item, const QDate &today, QDate &begin, QDate &end)
{
    const int y = today.year();
    int from;
    if (item == QStringLiteral("今年")) {
        from = y;
    } else if (item == QStringLiteral("去年")) {
        // "去年" returns at once since both of its bounds lie in last year.
        begin = QDate(y - 1, 1, 1), end = QDate(y - 1, 12, 31);
        return true;
    } else if (item.startsWith(QStringLiteral("近")) && item.endsWith(QStringLiteral("年"))) {
        bool ok = false;
        // The number is the text between "近" and "年": "近3年" gives 3, so from is two years back and
        // the period runs from January 1 of that year to December 31 of this year. Counts outside
        // 2 to 10 are rejected.
        const int n = item.mid(1, item.size() - 2).toInt(&ok);
        if (!ok || n < 2 || n > 10)
            return false;
        from = y - (n - 1);
    } else {
        return false;
    }
    begin = QDate(from, 1, 1), end = QDate(y, 12, 31);
    return true;
}

// The bounds are always inserted under dBegin and dEnd, replacing any earlier values of those
// keys.
QString TfrmBaseQueryLeftManager::PeriodCondition(const QString &column, QVariantMap &params) const
{
    params.insert(QStringLiteral("dBegin"), dDate1->date());
    params.insert(QStringLiteral("dEnd"), dDate2->date());
    return QStringLiteral(" %1 BETWEEN :dBegin AND :dEnd").arg(column);
}

QString TfrmBaseQueryLeftManager::LinesOfPeriodCondition(const QString &billDate, const QString &lineBillCode,
                                                          QVariantMap &params) const
{
    // Both subqueries reuse the :dBegin and :dEnd parameters that PeriodCondition inserts, so one
    // pair of values serves the whole fragment.
    const QString bound = QStringLiteral("(SELECT %1(x.BILLCODE) FROM BUSBILL x WHERE x.DDATE BETWEEN :dBegin AND :dEnd)");
    return PeriodCondition(billDate + QStringLiteral(" + 0"), params)
        + QStringLiteral(" AND %1 BETWEEN %2 AND %3")
              .arg(lineBillCode, bound.arg(QStringLiteral("MIN")), bound.arg(QStringLiteral("MAX")));
}

QString TfrmBaseQueryLeftManager::FilterConditions(QVariantMap &params, const QString &only, const QString &except) const
{
    QString where;
    int n = 0;
    // Parameter numbers continue after the f-keys already in params, so fragments built in several
    // calls do not collide: with f0 and f1 present, the first new filter binds f2.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        n += it.key().startsWith(QLatin1Char('f')) ? 1 : 0;
    for (const FilterItem &f : m_filters) {
        if (!f.check->isChecked())
            continue;
        // only and except match column prefixes, so "c." selects just c.CLASSID among the goods
        // filters.
        if ((!only.isEmpty() && !f.column.startsWith(only)) || (!except.isEmpty() && f.column.startsWith(except)))
            continue;
        // Approval writes a literal TRUE or FALSE rather than a parameter, and nothing at all when
        // no item is chosen.
        if (f.kind == Filter::Approval) {
            const int i = f.combo->currentIndex();
            if (i >= 0)
                where += QStringLiteral(" AND %1=%2").arg(f.column, i == 0 ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
            continue;
        }
        const QString text = f.combo->currentText();
        // A blank combo adds no condition and uses up no parameter number.
        if (text.trimmed().isEmpty())
            continue;
        const QString name = QStringLiteral("f%1").arg(n++);
        if (f.kind == Filter::Class) {
            // The class text is "ID)name"; the ID is bound as an integer.
            bool ok = false;
            // With "12)Drinks" the part before the first ")" gives 12; text without a leading
            // integer raises the error.
            const int id = text.section(QLatin1Char(')'), 0, 0).trimmed().toInt(&ok);
            if (!ok)
                throw AppError(QStringLiteral("商品类别“%1”无效，请从类别列表中选择。").arg(text.trimmed()));
            params.insert(name, id);
        } else {
            // Customer names are compared as written on the bills, the other values trimmed.
            params.insert(name, f.kind == Filter::Customer ? text : text.trimmed());
        }
        where += QStringLiteral(" AND %1 = :%2").arg(f.column, name);
    }
    // The state group is left out whenever only is given, but is still applied when except is
    // used.
    if (rgState && only.isEmpty()) {
        if (RadioButton1->isChecked())
            where += QStringLiteral(" AND %1=TRUE").arg(m_stateColumn);
        else if (RadioButton2->isChecked())
            where += QStringLiteral(" AND %1=FALSE").arg(m_stateColumn);
    }
    return where;
}

// The base showing runs first; then each filter with a caption-table entry gets its check box text
// from that table, with the built-in caption passed along.
void TfrmBaseQueryLeftManager::FormShow()
{
    TfrmBaseQueryManager::FormShow();
    for (const FilterItem &f : m_filters) {
        const FilterDesign d = design(f.kind);
        if (!d.table.isEmpty())
            f.check->setText(dm->GetFieldInfoOnlyOne(
                d.caption, QStringLiteral("FTABLENAME=%1 AND FFIELDNAME=%2").arg(QuotedStr(d.table), QuotedStr(d.field))));
    }
}
