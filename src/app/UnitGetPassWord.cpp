/*
 * Lets an operator set a new password by answering the hint question. When the name field loses
 * focus, the event filter looks up that operator's stored question and puts it in edtWen. Enter in
 * the name field jumps to the answer field, which causes that lookup, and Enter in the answer
 * field submits. Submitting finds the rows that match the name and question and checks the answer
 * against each stored salted hash. It then asks twice for the new password and writes its hash by
 * user code inside a transaction.
 */
#include "UnitGetPassWord.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmGetPassWord::TfrmGetPassWord(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmGetPassWord"));
    setWindowTitle(QStringLiteral("找回密码"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(327, 155);

    edtUserCode = new QLineEdit(this);
    edtUserCode->setObjectName(QStringLiteral("edtUserCode"));
    edtWen = new QLineEdit(this);
    edtWen->setObjectName(QStringLiteral("edtWen"));
    edtTi = new QLineEdit(this);
    edtTi->setObjectName(QStringLiteral("edtTi"));
    SetEnterAction(edtUserCode);
    SetEnterAction(edtTi);
    // Only the name field is filtered. Its FocusOut triggers edtUserCodeExit, however the focus
    // leaves it (Tab, Enter or the mouse).
    edtUserCode->installEventFilter(this);
    btnYes = new QPushButton(QStringLiteral("提交(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (auto *b : {btnYes, btnClose})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("操作员名称"), this), 0, 0);
    grid->addWidget(edtUserCode, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码提示问题"), this), 1, 0);
    grid->addWidget(edtWen, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码提示答案"), this), 2, 0);
    grid->addWidget(edtTi, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);

    connect(btnYes, &QPushButton::clicked, this, &TfrmGetPassWord::btnYesClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    edtUserCode->setFocus();
}

bool TfrmGetPassWord::FormKeyPress(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter skips edtWen: moving focus to edtTi makes edtUserCode lose focus, which fills the
    // question in through eventFilter.
    if (enter && FocusedControl() == edtUserCode) {
        edtTi->setFocus(); // leaving the name fills the question
        return true;
    }
    if (enter && FocusedControl() == edtTi) {
        btnYesClick();
        return true;
    }
    return TfrmBase::FormKeyPress(e);
}

bool TfrmGetPassWord::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == edtUserCode && ev->type() == QEvent::FocusOut)
        edtUserCodeExit();
    return TfrmBase::eventFilter(obj, ev);
}

void TfrmGetPassWord::edtUserCodeExit()
{
    // An empty or blank name does no lookup and leaves edtWen as it is.
    const QString name = edtUserCode->text().trimmed();
    if (name.isEmpty())
        return;
    try {
        DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT UserWenTi FROM ZlUserInfo WHERE UserName=:sCode"),
                                      {{QStringLiteral("sCode"), name}});
        // Only the first matching row's question is used. An unknown name leaves edtWen unchanged,
        // and the operator can type a question there by hand.
        if (q.next())
            edtWen->setText(q.value(0).toString().trimmed());
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmGetPassWord::btnYesClick()
{
    const QString name = edtUserCode->text().trimmed();
    const QString question = edtWen->text().trimmed();
    const QString answer = edtTi->text().trimmed();
    if (name.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请输入操作员。"));
        edtUserCode->setFocus();
        return;
    }
    if (question.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请输入密码提示问题。"));
        edtWen->setFocus();
        return;
    }
    if (answer.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请输入密码提示答案。"));
        edtTi->setFocus();
        return;
    }
    try {
        // Answers are stored as salted hashes and checked here; the password cannot be shown,
        // so a recognised operator sets a new one.
        DbQuery q = dm->fdCon->exec(
            QStringLiteral("SELECT USERCODE, USERDAAN FROM ZlUserInfo WHERE UserName=:sCode AND UserWenTi=:sWenTi"),
            {{QStringLiteral("sCode"), name}, {QStringLiteral("sWenTi"), question}});
        // Several rows can share a name and question. The loop stops at the first row whose stored
        // hash verifies against the answer, and that row's USERCODE is the one updated.
        QString code;
        while (code.isEmpty() && q.next())
            if (PasswordHash::verify(q.value(1).toString(), answer))
                code = q.value(0).toString();
        if (code.isEmpty()) {
            ShowWarnMsg(QStringLiteral("密码找回失败，请正确填入您的信息。"));
            return;
        }
        const QString title = QStringLiteral("找回密码");
        QString first, second;
        if (!InputQuery(title, QStringLiteral("身份验证成功，请输入新的登陆密码："), first, true))
            return;
        if (!InputQuery(title, QStringLiteral("请再次输入新的登陆密码："), second, true))
            return;
        // Both entries are trimmed before they are compared and before hashing. Two empty entries
        // match, so an empty password can be stored.
        if (first.trimmed() != second.trimmed()) {
            ShowWarnMsg(QStringLiteral("两次输入的新密码不一致，请重新输入。"));
            return;
        }
        // The UPDATE targets the verified user code, not the name. The guard is committed only
        // after the UPDATE returns, so an exception skips the commit and falls to the catch below.
        TransactionGuard tx(*dm->fdCon);
        dm->fdCon->exec(QStringLiteral("UPDATE ZlUserInfo SET UserPassWord=:sPWD WHERE UserCode=:sCode"),
                        {{QStringLiteral("sPWD"), PasswordHash::make(first.trimmed())}, {QStringLiteral("sCode"), code}});
        tx.commit();
        ShowInfoMsg(QStringLiteral("恭喜您！密码已找回成功，新的登陆密码已经生效，请记住新密码。"));
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("找回失败：") + ErrorText(e));
    }
}
