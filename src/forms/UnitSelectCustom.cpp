/*
 * Builds the customer picker on top of TfrmSelectBase, configured for the ZLCUSTOM table, its
 * class table, its state and code fields, and dm->fdSelectCustom as the list. The form prepares
 * itself on its first show, reloads the list whenever a different class becomes current, reports
 * load errors as info messages, and leaves Esc unhandled. PickText runs the dialog modally and
 * reads the picked row from the shared dataset, which it then closes.
 */
#include "UnitSelectCustom.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "DbGrid.h"
#include <QKeyEvent>
#include <QTreeWidget>

TfrmSelectCustom::TfrmSelectCustom(QWidget *parent)
    : TfrmSelectBase(dm->fdSelectCustom,
                     {QStringLiteral("ZLCUSTOM"), QStringLiteral("ZlCustomClass"), QStringLiteral("CUSSTATE"), QStringLiteral("CUSCODE"),
                      QStringLiteral("edtCustom"), QStringLiteral("输入编码、名称、联系人、电话等关键字并按回车键搜索"),
                      QStringLiteral("没有客户信息。"), dm->fdZlCustom, QString(), QStringLiteral("mmCustom")},
                     parent)
{
    setObjectName(QStringLiteral("frmSelectCustom"));
    setWindowTitle(QStringLiteral("往来单位选择"));
    tvClass->setToolTip(QStringLiteral("右键可进行类别的操作：新增、修改等"));
    gdGrid->setColumns({{QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},
                        {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                        {QStringLiteral("CUSADDR"), QStringLiteral("联系地址")},
                        {QStringLiteral("CUSPHONE"), QStringLiteral("电话")},
                        {QStringLiteral("CUSEMAIL"), QStringLiteral("邮箱")},
                        {QStringLiteral("CUSURL"), QStringLiteral("网站")},
                        {QStringLiteral("CUSFAX"), QStringLiteral("传真")},
                        {QStringLiteral("CUSNOTE"), QStringLiteral("备注说明")},
                        {QStringLiteral("CUSBANK"), QStringLiteral("开户行")},
                        {QStringLiteral("CUSACCNO"), QStringLiteral("开户帐号")},
                        {QStringLiteral("CUSTAXNO"), QStringLiteral("税号")},
                        {QStringLiteral("CUSSTATE"), QStringLiteral("使用状态")},
                        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                        {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
                        {QStringLiteral("CUSMAN"), QStringLiteral("联系人")},
                        {QStringLiteral("IMCODE"), QStringLiteral("拼音简码")}});
    // Every change of current class reloads the list; classCommand and popupTreeMenu block this
    // signal while they set the current item themselves.
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) { tvClassChange(node); });
}

QString TfrmSelectCustom::PickText(QWidget *parent)
{
    TfrmSelectCustom picker(parent);
    picker.exec();
    Dataset *q = dm->fdSelectCustom;
    QString text;
    // recNo() >= 0 requires a current row. Example: code "K7 " and name "East Store" give "K7)East
    // Store"; when nothing was picked the text stays empty.
    if (picker.FIsSelect && q->isOpen() && q->recNo() >= 0)
        text = q->fieldByName(QStringLiteral("CUSCODE")).asString().trimmed() + QLatin1Char(')')
            + q->fieldByName(QStringLiteral("CUSNAME")).asString().trimmed();
    // The shared dataset is closed whether or not a customer was picked.
    q->close();
    return text;
}

QString TfrmSelectCustom::SearchWhere(const QString &k) const
{
    // The same quoted %key% fills all seven LIKE tests, so one key matches code, name, contact,
    // phone, address or either IM code.
    return QStringLiteral(" AND (CusCode LIKE %1 or CusName LIKE %1 or CusMan LIKE %1 OR CusPhone LIKE %1 OR CusAddr LIKE %1 OR IMCode LIKE %1 OR IMCODE2 LIKE %1)").arg(k);
}

void TfrmSelectCustom::showEvent(QShowEvent *e)
{
    TfrmSelectBase::showEvent(e);
    // Preparing happens only on the first show, so showing the dialog again keeps its tree and
    // list as they were.
    if (!m_prepared) {
        m_prepared = true;
        Prepare();
    }
}

void TfrmSelectCustom::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Returning before the base handler keeps QDialog from rejecting on Esc; the ignored event
        // goes on to the parent widget.
        e->ignore();
        return;
    }
    TfrmSelectBase::keyPressEvent(e);
}

void TfrmSelectCustom::ShowLoadError(const QString &text)
{
    ShowInfoMsg(QStringLiteral("错误提示：") + text);
}
