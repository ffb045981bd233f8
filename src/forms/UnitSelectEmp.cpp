/*
 * Builds the employee picker on TfrmSelectBase for the ZLEMPLOYEE table, with dm->fdSelectEmp as
 * the list and dm->fdZlEmployee as the dataset that the 新增 form writes through. Like the customer
 * picker, it prepares itself on its first show, reloads the list when the current class changes
 * and ignores Esc. PickName runs it modally and returns the picked employee's name read from the
 * shared dataset. It keeps the base page-size key.
 */
#include "UnitSelectEmp.h"
#include "DbGrid.h"
#include "core/Prompter.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include <QKeyEvent>
#include <QTreeWidget>

TfrmSelectEmp::TfrmSelectEmp(QWidget *parent)
    : TfrmSelectBase(dm->fdSelectEmp,
                     {QStringLiteral("ZLEMPLOYEE"), QStringLiteral("ZlEmployeeClass"), QStringLiteral("EMPSTATE"), QStringLiteral("EMPCODE"),
                      QStringLiteral("edtCustom"), QStringLiteral("输入编码、名称、联系人、电话等关键字并按回车键搜索"),
                      QStringLiteral("没有职员信息。"), dm->fdZlEmployee, QString(), QStringLiteral("mmEmp")},
                     parent)
{
    setObjectName(QStringLiteral("frmSelectEmp"));
    setWindowTitle(QStringLiteral("员工选择"));
    tvClass->setToolTip(QStringLiteral("右键可进行类别的操作：新增、修改等"));
    gdGrid->setColumns({{QStringLiteral("EMPCODE"), QStringLiteral("工号")},
                        {QStringLiteral("EMPNAME"), QStringLiteral("姓名")},
                        {QStringLiteral("EMPSEX"), QStringLiteral("性别")},
                        {QStringLiteral("EMPPHONE"), QStringLiteral("电话")},
                        {QStringLiteral("EMPADDR"), QStringLiteral("地址")},
                        {QStringLiteral("EMPINDATE"), QStringLiteral("入职日期")},
                        {QStringLiteral("EMPNOTE"), QStringLiteral("备注")},
                        {QStringLiteral("EMPSTATE"), QStringLiteral("在职状态")},
                        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                        {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
                        {QStringLiteral("IMCODE"), QStringLiteral("拼音简码")}});
    // Selecting another class reloads the list through tvClassChange.
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) { tvClassChange(node); });
}

QString TfrmSelectEmp::SearchWhere(const QString &k) const
{
    // One quoted %key% is tested against code, name, phone, address and both IM codes.
    return QStringLiteral("  AND (EmpCode LIKE %1 or EmpName LIKE %1 or EmpPhone LIKE %1 OR EmpAddr LIKE %1 OR IMCode LIKE %1 OR IMCODE2 LIKE %1)").arg(k);
}

void TfrmSelectEmp::showEvent(QShowEvent *e)
{
    TfrmSelectBase::showEvent(e);
    // The flag keeps Prepare to the first show only.
    if (!m_prepared) {
        m_prepared = true;
        Prepare();
    }
}

void TfrmSelectEmp::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Ignoring Esc before the base handler keeps the dialog from closing on it.
        e->ignore();
        return;
    }
    TfrmSelectBase::keyPressEvent(e);
}

void TfrmSelectEmp::ShowLoadError(const QString &text)
{
    // Load errors appear as an info message with this prefix instead of the base class's error
    // message.
    ShowInfoMsg(QStringLiteral("错误信息：") + text);
}

QString TfrmSelectEmp::PickName(QWidget *parent)
{
    TfrmSelectEmp picker(parent);
    picker.exec();
    Dataset *q = dm->fdSelectEmp;
    QString name;
    // The name is read only when the user picked and a row is current; otherwise the default null
    // QString is returned.
    if (picker.FIsSelect && q->isOpen() && q->recNo() >= 0)
        name = q->fieldByName(QStringLiteral("EMPNAME")).asString().trimmed();
    // The shared query is closed in every case, so the next picker starts from a closed dataset.
    q->close();
    return name;
}
