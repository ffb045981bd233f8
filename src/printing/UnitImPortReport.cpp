/*
 * Collects the name and the file of a report template to import, and checks them before the dialog
 * is accepted. btnFileClick fills the read-only file box from a file picker. BitBtn1Click runs its
 * checks in this order: a non-blank name, a chosen file, a name not yet in the report store, and a
 * file still on disk. Only when all of them pass does it set FisSelect to 1 and accept, so the
 * caller reads edtName and edtFileName after exec(); 关闭 rejects and leaves FisSelect at 0.
 */
#include "UnitImPortReport.h"
#include "ReportStore.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TfrmImPortReport::TfrmImPortReport(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmImPortReport"));
    setWindowTitle(QStringLiteral("导入报表格式"));
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtFileName = new QLineEdit;
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    // The path can only come from btnFile, so it is always one the picker returned.
    edtFileName->setReadOnly(true);
    edtFileName->setMinimumWidth(280);
    btnFile = new QPushButton(QStringLiteral("..."));
    btnFile->setObjectName(QStringLiteral("btnFile"));
    // With auto-default off, a focused button does not become the dialog's default button for
    // Enter.
    btnFile->setAutoDefault(false);
    BitBtn1 = new QPushButton(QStringLiteral("导入"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("关闭"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFileName, 1);
    fileRow->addWidget(btnFile);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("输入格式名称"), edtName);
    form->addRow(QStringLiteral("选择格式文件"), fileRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);

    connect(btnFile, &QPushButton::clicked, this, &TfrmImPortReport::btnFileClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmImPortReport::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmImPortReport::btnFileClick()
{
    const QString file = Prompter::instance()->openFileName(QStringLiteral("选择格式文件"), QString(),
                                                            QStringLiteral("报表格式文件 (*.fr3)"));
    // A cancelled picker gives an empty name, which leaves the earlier choice in place.
    if (!file.trimmed().isEmpty())
        edtFileName->setText(file.trimmed());
}

void TfrmImPortReport::BitBtn1Click()
{
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        ShowInfoMsg(QStringLiteral("请输入报表格式名称。"));
        edtName->setFocus();
        return;
    }
    if (edtFileName->text().trimmed().isEmpty()) {
        ShowInfoMsg(QStringLiteral("请选择格式文件。"));
        btnFile->setFocus();
        return;
    }
    try {
        // The store lookup can throw; that is shown as an import failure and the dialog stays
        // open.
        if (ReportStore(*dm->fdCon).exists(name)) {
            ShowInfoMsg(QStringLiteral("已存在该格式名称，请重新输入另外一个名称。"));
            edtName->setFocus();
            return;
        }
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("导入失败：") + e.message());
        return;
    }
    // Checked last because the file can be moved or deleted between picking it and pressing 导入.
    if (!QFileInfo::exists(edtFileName->text().trimmed())) {
        ShowInfoMsg(QStringLiteral("选择的格式文件已不存在，请重新选择。"));
        return;
    }
    FisSelect = 1;
    accept();
}
