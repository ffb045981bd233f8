/*
 * Keeps the access key of the internet server kind. A dialog shows the stored UKEY value from the
 * Servercfg section of the settings in a text edit. Saving removes every line break and the
 * surrounding whitespace, refuses an empty key, writes the key back and closes with accept. A
 * failed write reports the error and leaves the dialog open.
 */
#include "UnitYunConfig.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmYunConfig::TfrmYunConfig(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmYunConfig"));
    setWindowTitle(QStringLiteral("云端服务器配置"));
    setFixedSize(522, 181);
    auto *label = new QLabel(QStringLiteral("请输入岚禾软件云端身份验证密匙："), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus out of the edit instead of inserting a tab into the key.
    Memo1->setTabChangesFocus(true);
    label->setBuddy(Memo1);
    BitBtn1 = new QPushButton(QStringLiteral("保存配置"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(label);
    lay->addWidget(Memo1);
    lay->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmYunConfig::BitBtn1Click);
    // The edit is prefilled with the stored key, or left empty when none is stored.
    Memo1->setPlainText(SysIni().readString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), QString()));
}

void TfrmYunConfig::BitBtn1Click()
{
    // Every line break goes, however the key was pasted (CR LF, bare LF or bare CR).
    QString key = Memo1->toPlainText();
    // E.g. a pasted "AB12\r\nCD34\n" becomes "AB12CD34". Spaces inside the key are kept; only the
    // ends are trimmed next.
    key.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    key = key.trimmed();
    if (key.isEmpty()) {
        ShowInfoMsg(QStringLiteral("请输入密匙。"));
        return;
    }
    // accept runs only after a successful write. On an exception the dialog stays open so that
    // saving can be tried again.
    try {
        SysIni().writeString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), key);
        ShowInfoMsg(QStringLiteral("服务器配置信息保存成功，请重新启动本软件。"));
        accept();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}
