/*
 * Dialog that creates a new account set. The name is checked, in order, against empty input, the
 * built-in name, characters unfit for a file name and an existing file. Only then does
 * AccountSets::CreateAccountSet write the set through the register connection given to the
 * constructor. That pointer is stored, not owned, and is dereferenced when the set is created, so
 * it must stay valid while the dialog is open.
 */
#include "UnitAddDB.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

TfrmAddDB::TfrmAddDB(DbConnection *registerCon, QWidget *parent) : TfrmBase(parent), m_register(registerCon)
{
    setObjectName(QStringLiteral("frmAddDB"));
    setWindowTitle(QStringLiteral("新建账套"));
    auto *form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(QStringLiteral("mmNote"));
    mmNote->setTabChangesFocus(true);
    mmNote->setFixedHeight(60);
    form->addRow(QStringLiteral("账套名称："), edtName);
    form->addRow(QStringLiteral("账套说明："), mmNote);
    btnYes = new QPushButton(QStringLiteral("确定(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, no button becomes the default one, so Enter in the name box presses
    // neither.
    for (auto *b : {btnYes, btnClose})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(btnYes, &QPushButton::clicked, this, &TfrmAddDB::btnYesClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 170);
}

void TfrmAddDB::btnYesClick()
{
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请输入账套名称，请使用数字或字母。"));
        edtName->setFocus();
        return;
    }
    // Compared after upper-casing, so "lhsale.fdb" and "LhSale.Fdb" are refused too.
    if (name.toUpper() == QLatin1String("LHSALE.FDB")) {
        ShowWarnMsg(QStringLiteral("该名称为系统内置账套，不能使用这个名称，请重新输入。"));
        edtName->selectAll();
        return;
    }
    // The name becomes a file name in the data folder: nothing that could point elsewhere.
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]|^\\.|\\.$"));
    if (bad.match(name).hasMatch()) {
        ShowWarnMsg(QStringLiteral("账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能以“.”开头或结尾，请重新输入。"));
        edtName->selectAll();
        return;
    }
    const QString path = AccountSets::LocalPath(name);
    // An existing file is never overwritten; the user must choose another name.
    if (QFileInfo::exists(path)) {
        ShowWarnMsg(QStringLiteral("该账套文件已存在，请重新输入。"));
        edtName->selectAll();
        return;
    }
    try {
        AccountSets::CreateAccountSet(*m_register, name, mmNote->toPlainText().trimmed(), AccountSets::DefaultPassword());
        ShowInfoMsg(QStringLiteral("建立账套成功。"));
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("建立账套失败。") + ErrorText(e));
    }
    // Reached after a failure as well, so the dialog closes as Accepted whether or not the set was
    // made.
    accept();
}
