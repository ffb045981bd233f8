/*
 * Changes the logged-in operator's password hint question and answer. Each time the dialog is
 * shown, FormShow loads the stored question. btnYesClick then requires the operator's password,
 * the old question and the old answer to match that row before it saves the new question and a
 * hash of the new answer. Both combo boxes offer the same preset questions but also accept typed
 * text.
 */
#include "UnitModWenTi.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Offered in both combo boxes. Any other typed question is accepted as well.
QStringList TfrmModWenTi::PresetQuestions()
{
    return {QStringLiteral("我最爱的人是谁"),     QStringLiteral("我爸爸的名字是什么"), QStringLiteral("我妈妈的名字是什么"),
            QStringLiteral("我的家乡在那里"),     QStringLiteral("我的生日是多少"),     QStringLiteral("我小学的名字是什么"),
            QStringLiteral("我大学的名字是什么"), QStringLiteral("我配偶的名字是什么"), QStringLiteral("我的小学老师是谁"),
            QStringLiteral("我的中学老师是谁")};
}

TfrmModWenTi::TfrmModWenTi(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmModWenTi"));
    setWindowTitle(QStringLiteral("修改当前操作员的密码提示问题"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(413, 228);

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    // NoInsert keeps typed questions out of the list. Index -1 leaves the box empty until a text
    // is set.
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(PresetQuestions());
        c->setCurrentIndex(-1);
        return c;
    };
    edtCode = edit("edtCode");
    edtCode->setReadOnly(true);
    edtPassword = edit("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    cbbOldWenTi = combo("cbbOldWenTi");
    edtOldDaan = edit("edtOldDaan");
    cbbNewWenTi = combo("cbbNewWenTi");
    edtNewDaan = edit("edtNewDaan");
    btnYes = new QPushButton(QStringLiteral("确定(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (auto *b : {btnYes, btnCancel})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("当前操作员"), edtCode},        {QStringLiteral("操作员密码"), edtPassword},
        {QStringLiteral("旧的密码问题"), cbbOldWenTi},  {QStringLiteral("旧的密码答案"), edtOldDaan},
        {QStringLiteral("新的密码问题 "), cbbNewWenTi}, {QStringLiteral("新的密码答案"), edtNewDaan},
    };
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    connect(btnYes, &QPushButton::clicked, this, &TfrmModWenTi::btnYesClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

// The stored question is reloaded on every show, not only the first.
void TfrmModWenTi::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    FormShow();
}

void TfrmModWenTi::FormShow()
{
    // The operator's name is shown, and btnYesClick matches it in its WHERE clause together with
    // the code.
    edtCode->setText(G().CurUserName);
    try {
        DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT UserWenTi FROM ZlUserInfo WHERE UserCode=:sCode"),
                                      {{QStringLiteral("sCode"), G().CurUserCode.trimmed()}});
        // With no row the old question stays empty. A database error is reported and the dialog
        // stays open.
        if (q.next())
            cbbOldWenTi->setEditText(q.value(0).toString().trimmed());
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
    edtPassword->setFocus();
}

void TfrmModWenTi::btnYesClick()
{
    const QString name = edtCode->text().trimmed();
    if (name.isEmpty()) {
        ShowWarnMsg(QStringLiteral("当前的操作员为空，不能操作，请关闭该窗口或退出软件重新登陆再重试。"));
        return;
    }
    try {
        // Password and answer are salted hashes: compare here. A question never set counts as empty.
        DbQuery q = dm->fdCon->exec(
            QStringLiteral("SELECT USERPASSWORD, USERWENTI, USERDAAN FROM ZlUserInfo WHERE USERCODE=:sCode AND USERNAME=:sName"),
            {{QStringLiteral("sCode"), G().CurUserCode.trimmed()}, {QStringLiteral("sName"), name}});
        // If no row is found, the check short-circuits to false. The question is compared as
        // trimmed plain text, while the password and the answer go through PasswordHash::verify.
        const bool match = q.next() && PasswordHash::verify(q.value(0).toString(), edtPassword->text().trimmed())
                           && q.value(1).toString().trimmed() == cbbOldWenTi->currentText().trimmed()
                           && PasswordHash::verify(q.value(2).toString(), edtOldDaan->text().trimmed());
        if (!match) {
            ShowWarnMsg(QStringLiteral("密码或密码提示问题错误，请重新输入。"));
            return;
        }
        TransactionGuard tx(*dm->fdCon);
        // The row is updated by code alone. The question is stored as plain text and the answer as
        // a new hash, committed only when the update does not throw.
        dm->fdCon->exec(QStringLiteral("UPDATE ZlUserInfo SET UserWenTi=:sWenTi, UserDaan=:sDaan WHERE USERCODE=:sCode"),
                        {{QStringLiteral("sWenTi"), cbbNewWenTi->currentText().trimmed()},
                         {QStringLiteral("sDaan"), PasswordHash::make(edtNewDaan->text().trimmed())},
                         {QStringLiteral("sCode"), G().CurUserCode.trimmed()}});
        tx.commit();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    ShowNoticeMsg(QStringLiteral("新的密码提示问题修改成功，请您记住新的内容。"));
    accept();
}
