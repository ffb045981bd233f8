/*
 * Lets the logged-in operator change his own password. The old password is compared with the
 * trimmed G().CurUserPwd held in memory. The two new entries must match after trimming. The new
 * password is then stored as a PasswordHash::make hash, inside one transaction, on the row with
 * the current operator code.
 */
#include "UnitModPWD.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmModPWD::TfrmModPWD(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmModPWD"));
    setWindowTitle(QStringLiteral("修改当前用户密码"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(363, 192);

    auto edit = [this](const char *name, bool secret) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    edtCurUser = edit("edtCurUser", false);
    edtCurUser->setReadOnly(true);
    edtCurUser->setText(G().CurUserName.trimmed());
    edtOldPWD = edit("edtOldPWD", true);
    edtNewPWD = edit("edtNewPWD", true);
    edtNewPWD2 = edit("edtNewPWD2", true);
    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, pressing Enter in a field does not trigger Save or Close.
    for (auto *b : {btnSave, btnClose})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    const QList<QPair<QString, QLineEdit *>> rows = {{QStringLiteral("当前操作员"), edtCurUser},
                                                     {QStringLiteral("旧密码"), edtOldPWD},
                                                     {QStringLiteral("输入新密码"), edtNewPWD},
                                                     {QStringLiteral("再次输入新密码"), edtNewPWD2}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TfrmModPWD::btnSaveClick);
    // QDialog::close goes through reject, so the dialog ends as rejected.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    edtOldPWD->setFocus();
}

void TfrmModPWD::btnSaveClick()
{
    if (edtCurUser->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("当前操作员不能为空。"));
        return;
    }
    // Every check trims its input, so surrounding spaces never count as part of a password, old or
    // new.
    if (edtOldPWD->text().trimmed() != G().CurUserPwd.trimmed()) {
        ShowWarnMsg(QStringLiteral("旧密码不正确。"));
        edtOldPWD->setFocus();
        return;
    }
    if (edtNewPWD->text().trimmed() != edtNewPWD2->text().trimmed()) {
        ShowWarnMsg(QStringLiteral("两次输入的新密码不一致，请重新输入。"));
        edtNewPWD2->setFocus();
        edtNewPWD2->selectAll();
        return;
    }
    try {
        // The operator is addressed by his code: two operators may share a name.
        TransactionGuard tx(*dm->fdCon);
        dm->fdCon->exec(QStringLiteral("UPDATE ZlUserInfo SET UserPassWord=:sPWD WHERE UserCode=:sCode"),
                        {{QStringLiteral("sPWD"), PasswordHash::make(edtNewPWD->text().trimmed())},
                         {QStringLiteral("sCode"), G().CurUserCode.trimmed()}});
        // Commit is only reached when the update did not throw. The error branch returns without
        // the success message.
        tx.commit();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("修改失败，错误信息：") + ErrorText(e));
        return;
    }
    ShowInfoMsg(QStringLiteral("已成功修改当前用户密码，请您记住新密码。"));
    accept();
}
