/*
 * Locks the program until the logged-in operator's password is typed, or the operator chooses to
 * leave the program. The password is checked against the stored hashes of the operator's active
 * rows. FIfLocal is the only thing that lets reject close the dialog, and FExitSystem tells the
 * caller to end the program.
 */
#include "UnitLockSys.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLockSys::TfrmLockSys(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmLockSys"));
    setWindowTitle(QStringLiteral("系统锁定"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 150);

    auto *label = new QLabel(QStringLiteral("系统已锁定，请输入密码："), this);
    label->setObjectName(QStringLiteral("Label1"));
    edtPWD = new QLineEdit(this);
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    edtPWD->setMaxLength(20);
    label->setBuddy(edtPWD);
    BitBtn1 = new QPushButton(QStringLiteral("解锁"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("退出系统"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 16, 24, 16);
    lay->addWidget(label);
    lay->addWidget(edtPWD);
    lay->addStretch();
    lay->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmLockSys::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmLockSys::BitBtn2Click);
    edtPWD->setFocus();
}

// Returns true if any active row for the current operator code verifies against the typed text. It
// returns false when there are no rows. Database errors propagate to BitBtn1Click.
bool TfrmLockSys::PasswordIsRight(const QString &typed)
{
    // Checked as the login checks it: against the operator's stored hash.
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT USERPASSWORD FROM ZlUserInfo WHERE UserCode=:sCode AND UseState=1"),
                                {{QStringLiteral("sCode"), G().CurUserCode.trimmed()}});
    while (q.next())
        if (PasswordHash::verify(q.value(0).toString(), typed))
            return true;
    return false;
}

void TfrmLockSys::BitBtn1Click()
{
    bool right = false;
    try {
        right = PasswordIsRight(edtPWD->text().trimmed());
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        edtPWD->setFocus();
        return;
    }
    if (!right) {
        ShowWarnMsg(WrongText);
        edtPWD->setFocus();
        edtPWD->selectAll();
        return;
    }
    // Marks the dialog as closable, the state reject checks, before accepting.
    FIfLocal = 1;
    accept();
}

void TfrmLockSys::BitBtn2Click()
{
    if (!AskYesNo(QStringLiteral("退出系统吗？")))
        return;
    // The connection is closed here. The caller must read FExitSystem after exec returns.
    dm->fdCon->close();
    FIfLocal = 1;
    FExitSystem = true;
    accept();
}

void TfrmLockSys::reject()
{
    if (FIfLocal == 0) {
        ShowWarnMsg(RefuseText);
        edtPWD->setFocus();
        return;
    }
    TfrmBase::reject();
}
