/*
 * Manages goods over dm->fdSpInfo and table ZLSPINFO, keyed by SPCODE. The search bar gets extra
 * controls: a label-printing button, a multi-select tick with select-all and clear radios, and a
 * tick that hides disabled goods and is saved to the settings file. ListWhere adds that filter to
 * the condition a refresh uses. Delete works on the current row, or on the selected rows when
 * multi-select is ticked; the batch menu works on every loaded row, or on the selected ones. Codes
 * are quoted and split into IN lists by CodeLists, checked against BusBill_2 and written inside
 * one transaction.
 */
#include "UnitZlSp.h"
#include "UnitExcelToSp2.h"
#include "UnitEditSp.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/ClassTree.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include "forms/UnitClassSelect.h"
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Shared by edit, delete, the batch actions and the pinyin-code setup.
const QString NoGoods = QStringLiteral("当前没有商品记录。");
// Codes per IN (...) list: the server takes at most 1500 values in one list.
constexpr int CodesPerList = 500;
}

TfrmZlSp::TfrmZlSp(QWidget *parent) : TfrmBaseBaseInfoLeftManager(dm->fdSpInfo, parent)
{
    setObjectName(QStringLiteral("frmZlSp"));
    setWindowTitle(QStringLiteral("商品资料管理"));
    FTableName = QStringLiteral("ZLSPINFO");
    FOrderBy = QStringLiteral(" ORDER BY SPCODE ASC");
    FMenuName = QStringLiteral("mmSpInfo");
    FClassTable = QStringLiteral("ZlSpClass");
    FSearchFields = {{QStringLiteral("SpCode"), QStringLiteral("商品编码")},
                     {QStringLiteral("SpName"), QStringLiteral("商品名称")},
                     {QStringLiteral("SpKg"), QStringLiteral("规格型号")},
                     {QStringLiteral("SpDW"), QStringLiteral("单位")},
                     {QStringLiteral("SpPinPai"), QStringLiteral("品牌名称")},
                     {QStringLiteral("SpColor"), QStringLiteral("颜色")},
                     {QStringLiteral("SpSn"), QStringLiteral("条形码")},
                     {QStringLiteral("SpNote"), QStringLiteral("备注说明")},
                     {QStringLiteral("IMCode"), QStringLiteral("拼音简码"), true}};
    FIMCode = {QStringLiteral("SPNAME"), QStringLiteral("SPCODE"), NoGoods, QStringLiteral("生成拼音简码成功, 请刷新数据")};
    // What a user reads most comes first: code, name, size (规格型号), unit and the prices.
    DBGrid->setColumns({{QStringLiteral("SPCODE"), QStringLiteral("商品编码")},
                        {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
                        {QStringLiteral("SPKG"), QStringLiteral("规格型号")},
                        {QStringLiteral("SPDW"), QStringLiteral("计量单位")},
                        {QStringLiteral("SPINPRICE"), QStringLiteral("成本单价")},
                        {QStringLiteral("SPOUTPRICE"), QStringLiteral("送货单价")},
                        {QStringLiteral("SPFIELD1"), QStringLiteral("送货单价二")},
                        {QStringLiteral("SPFIELD2"), QStringLiteral("送货单价三")},
                        {QStringLiteral("SPPINPAI"), QStringLiteral("品牌名称")},
                        {QStringLiteral("SPCOLOR"), QStringLiteral("商品颜色")},
                        {QStringLiteral("SPSN"), QStringLiteral("条形码")},
                        {QStringLiteral("SPSTATE"), QStringLiteral("状态")},
                        {QStringLiteral("IMCODE"), QStringLiteral("拼音简码")},
                        {QStringLiteral("SPNOTE"), QStringLiteral("备注说明")},
                        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                        {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
                        {QStringLiteral("OPERMAN"), QStringLiteral("操作员")},
                        {QStringLiteral("SPLOW"), QStringLiteral("最低售价")},
                        {QStringLiteral("SPHI"), QStringLiteral("最高售价")}});
    // SPCODE is the key used when rows are written back to ZLSPINFO.
    dm->fdSpInfo->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    DBGrid->setRowTextColor([ds = dm->fdSpInfo](int row) {
        // Disabled goods (SPSTATE false) are drawn grey.
        return ds->value(row, ds->fieldIndex(QStringLiteral("SPSTATE"))).toBool() ? QColor() : QColor(128, 128, 128);
    });

    // The print button opens the spreadsheet import.
    btnPrint->setText(QStringLiteral("导入"));
    btnPrint->show();
    btnPrint->setEnabled(true);
    // The base class's refresh-classes item is renamed and also kept as N20; N16 and N20 then
    // point at the same action.
    N16->setObjectName(QStringLiteral("N20"));
    N16->setText(QStringLiteral("刷新商品类别"));
    N20 = N16;

    btnPrintBarCode = new QPushButton(QStringLiteral("打印标签条码"));
    btnPrintBarCode->setObjectName(QStringLiteral("btnPrintBarCode"));
    btnPrintBarCode->setAutoDefault(false);
    // Whether a report hook is set is checked only once, here, when the window is built.
    btnPrintBarCode->setEnabled(ReportHook::IsSet());
    CheckBox1 = new QCheckBox(QStringLiteral("批量选择"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    RadioButton1 = new QRadioButton(QStringLiteral("全选"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("全清"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    btnState = new QCheckBox(QStringLiteral("不显示已停用商品"));
    btnState->setObjectName(QStringLiteral("btnState"));
    // All five controls go into the search bar, in this order.
    for (QWidget *w : {static_cast<QWidget *>(btnPrintBarCode), static_cast<QWidget *>(CheckBox1),
                       static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2),
                       static_cast<QWidget *>(btnState)})
        AddSearchWidget(w);
    // The two radios stay hidden until multi-select is ticked.
    RadioButton1->hide();
    RadioButton2->hide();
    // The tick starts from the saved setting and is checked only when dm->vars.SpState is 1.
    btnState->setChecked(dm->vars.SpState == 1);

    // The batch submenu hangs under the base class's More menu.
    N9 = MoreMenu->addMenu(QStringLiteral("批量操作"));
    N9->setObjectName(QStringLiteral("N9"));
    N10 = N9->addAction(QStringLiteral("批量停用当前表格中的商品"));
    N10->setObjectName(QStringLiteral("N10"));
    N11 = N9->addAction(QStringLiteral("批量启用当前表格中的商品"));
    N11->setObjectName(QStringLiteral("N11"));
    N15 = N9->addAction(QStringLiteral("批量设置当前表格的商品分类"));
    N15->setObjectName(QStringLiteral("N15"));

    connect(btnState, &QCheckBox::clicked, this, &TfrmZlSp::btnStateClick);
    connect(btnPrintBarCode, &QPushButton::clicked, this, &TfrmZlSp::btnPrintBarCodeClick);
    connect(CheckBox1, &QCheckBox::clicked, this, &TfrmZlSp::CheckBox1Click);
    connect(RadioButton1, &QRadioButton::clicked, this, &TfrmZlSp::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TfrmZlSp::RadioButton2Click);
    connect(N10, &QAction::triggered, this, &TfrmZlSp::N10Click);
    connect(N11, &QAction::triggered, this, &TfrmZlSp::N11Click);
    connect(N15, &QAction::triggered, this, &TfrmZlSp::N15Click);
}

QString TfrmZlSp::ListWhere(const QString &AWhere) const
{
    // An empty or blank condition becomes " WHERE 1=1 " so an AND can always follow. With the tick
    // on and no filter, the result is " WHERE 1=1  AND SpState=true "; a non-blank condition is
    // kept as it is.
    QString where = AWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE 1=1 ") : AWhere;
    if (btnState->isChecked())
        where += QStringLiteral(" AND SpState=true ");
    return where;
}

void TfrmZlSp::AfterRefresh()
{
    Query()->setDisplayFormat(QStringLiteral("SPINPRICE"), dm->vars.PriceSet);
    Query()->setDisplayFormat(QStringLiteral("SPOUTPRICE"), dm->vars.PriceSet);
    Query()->setDisplayFormat(QStringLiteral("SPSTATE"), QStringLiteral("启用;停用"));
    // The grid is repainted so the row colours follow the reloaded SPSTATE values.
    DBGrid->viewport()->update();
}

void TfrmZlSp::btnPrintBarCodeClick()
{
    ReportRequest labels;
    // BarCodeBySn is the only request setting made; everything else stays at the ReportRequest
    // defaults.
    labels.kind = BillType::BarCodeBySn;
    ReportHook::ShowReport(this, labels);
}

void TfrmZlSp::btnStateClick()
{
    const bool on = btnState->isChecked();
    try {
        // If writing the settings file fails, the error is shown, but the in-memory setting and
        // the reload below still follow the tick.
        SysIni().writeInteger(QStringLiteral("SysSet"), QStringLiteral("SpState"), on ? 1 : 0);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
    dm->vars.SpState = on ? 1 : 0;
    // Ticked reloads with only enabled goods; unticked reloads with an empty condition.
    Guarded([&] { RefreshRecord(on ? QStringLiteral(" where SpState=true ") : QString()); });
}

void TfrmZlSp::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    RadioButton1->setVisible(on);
    RadioButton2->setVisible(on);
    // Multi-select turns on the grid's multi-selection and shows the select-all and clear radios;
    // unticking hides them again.
    DBGrid->setMultiSelect(on);
    if (on)
        ShowInfoMsg(QStringLiteral("多项选择后可以点击工具条的【更多】按钮执行批量操作菜单或批量删除"));
}

void TfrmZlSp::RadioButton1Click()
{
    DBGrid->selectAll();
}

void TfrmZlSp::RadioButton2Click()
{
    DBGrid->clearSelection();
}

void TfrmZlSp::AddRecord()
{
    OpenInputForm([this] {
        TfrmEditSp f(this);
        f.AddRecord();
    });
}

void TfrmZlSp::EditRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(NoGoods);
        return;
    }
    OpenInputForm([this] {
        TfrmEditSp f(this);
        f.EditRecord(QString());
    });
}

bool TfrmZlSp::CheckGoodsUse(const QString &sCode)
{
    // sCode is pasted into the SQL unchanged, so callers pass quoted, comma-joined codes as
    // CodeLists builds them. The result is true when any line in BusBill_2 uses any of those
    // codes.
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT first 1 SpCode FROM BusBill_2 WHERE SpCode in (") + sCode + QLatin1Char(')'));
    return q.next();
}

QStringList TfrmZlSp::CodeLists(const QList<int> &rows) const
{
    const Dataset *ds = Query();
    const int col = ds->fieldIndex(QStringLiteral("SPCODE"));
    QStringList lists, codes;
    for (int row : rows) {
        // Each code is trimmed and quoted, and a list is closed every CodesPerList codes. For
        // example, 1200 rows give lists of 500, 500 and 200 codes; no rows give no lists.
        codes << QuotedStr(ds->value(row, col).toString().trimmed());
        if (codes.size() == CodesPerList) {
            lists << codes.join(QLatin1Char(','));
            codes.clear();
        }
    }
    if (!codes.isEmpty())
        lists << codes.join(QLatin1Char(','));
    return lists;
}

void TfrmZlSp::DelRecord()
{
    Dataset *ds = Query();
    if (!HasRecords()) {
        ShowWarnMsg(NoGoods);
        return;
    }
    const QString question = QStringLiteral("是否真的要删除当前选中的商品资料。");
    // Without multi-select, only the current row is checked and then deleted through the base
    // class.
    if (!CheckBox1->isChecked()) {
        if (CheckGoodsUse(QuotedStr(ds->fieldByName(QStringLiteral("SPCODE")).asString().trimmed()))) {
            ShowWarnMsg(QStringLiteral("该商品已经开始使用，不能删除，如不使用请修改为停用状态。"));
            return;
        }
        DeleteCurrentRow(question);
        return;
    }
    if (DBGrid->selectedRows().isEmpty()) {
        ShowInfoMsg(QStringLiteral("请选择需要删除的商品。"));
        return;
    }
    // The question is asked before any use check, so a "yes" can still end in a refusal.
    if (!AskYesNo(question))
        return;
    try {
        // Every list is checked before anything is deleted, so one used code stops the whole batch
        // and nothing is removed.
        const QStringList lists = CodeLists(DBGrid->selectedRows());
        for (const QString &codes : lists)
            if (CheckGoodsUse(codes)) {
                ShowInfoMsg(QStringLiteral("所选商品已经在单据中录入使用，不能删除"));
                return;
            }
        // All IN-list deletes share one transaction, and commit is reached only when every delete
        // has run.
        TransactionGuard tx(*dm->fdCon);
        for (const QString &codes : lists)
            dm->fdCon->exec(QStringLiteral("delete from zlspinfo where spcode in (") + codes + QLatin1Char(')'));
        tx.commit();
        // Closing and reopening reloads the query without the deleted rows.
        ds->close();
        ds->open();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("删除失败。错误信息：") + ErrorText(e));
    }
}

void TfrmZlSp::SetColumnOfGoods(const QString &column, const QVariant &value, const QString &pageQuestion)
{
    // column is written into the SQL text while value is bound as :v; callers pass only the fixed
    // names SPSTATE and CLASSID.
    Dataset *ds = Query();
    const bool ticked = CheckBox1->isChecked();
    QList<int> rows;
    if (ticked) {
        rows = DBGrid->selectedRows();
        if (rows.isEmpty()) {
            ShowInfoMsg(QStringLiteral("请选择需要操作的商品。"));
            return;
        }
    } else {
        // Without multi-select every loaded row is changed; for example, 50 loaded rows give one
        // IN list of 50 codes.
        for (int r = 0; r < ds->recordCount(); ++r)
            rows << r;
    }
    // Each mode has its own question: selected rows use a fixed one, and the whole page uses the
    // caller's pageQuestion.
    if (!AskYesNo(ticked ? QStringLiteral("是否真的要操作当前选中的商品资料。") : pageQuestion))
        return;
    try {
        TransactionGuard tx(*dm->fdCon);
        for (const QString &codes : CodeLists(rows))
            dm->fdCon->exec(QStringLiteral("UPDATE ZLSPINFO SET %1=:v WHERE SPCODE IN (%2)").arg(column, codes),
                            {{QStringLiteral("v"), value}});
        tx.commit();
        ds->open();
        ShowInfoMsg(ticked ? QStringLiteral("修改成功") : QStringLiteral("已设置成功"));
    } catch (const std::exception &e) {
        // The two modes report a failure differently: an error message for selected rows, an info
        // message for the page.
        if (ticked)
            ShowErrorMsg(QStringLiteral("修改失败。错误信息：") + ErrorText(e));
        else
            ShowInfoMsg(QStringLiteral("错误:") + ErrorText(e));
    }
    // After a page-wide change the cursor goes back to the first row, whether or not the update
    // succeeded.
    if (!ticked)
        ds->first();
}

void TfrmZlSp::SetGoodsState(bool state)
{
    if (!HasRecords()) {
        ShowWarnMsg(NoGoods);
        return;
    }
    SetColumnOfGoods(QStringLiteral("SPSTATE"), state,
                     QStringLiteral("是否执行批量操作，执行后将对当前表格中的数据进行设置。"));
}

// N10 disables the goods and N11 enables them, both through SetGoodsState.
void TfrmZlSp::N10Click() { SetGoodsState(false); }
void TfrmZlSp::N11Click() { SetGoodsState(true); }

void TfrmZlSp::N15Click()
{
    if (!HasRecords()) {
        ShowWarnMsg(NoGoods);
        return;
    }
    QString cls;
    {
        // The picker is scoped so it is destroyed once the class text has been read.
        TfrmClassSelect dlg(this);
        dlg.ShowMe(QStringLiteral("ZlSpClass"));
        cls = dlg.GetClass();
    }
    // An empty result means no class was picked, so nothing is changed.
    if (cls.isEmpty())
        return;
    // The picked class text is turned into its ID before the batch update.
    SetColumnOfGoods(QStringLiteral("CLASSID"), ClassIdOfText(cls), QStringLiteral("是否对当前表格中的商品批量设置分类？"));
}

void TfrmZlSp::PrintRecord()
{
    {
        // The dialog is scoped so it is destroyed before the classes and rows are reloaded.
        TfrmExcelToSp2 dlg(this);
        dlg.exec();
    }
    // Classes may have been added in the import's class picker.
    N16Click();
    // The rows are reloaded with an empty condition so that imported goods appear.
    RefreshRecord(QString());
}
