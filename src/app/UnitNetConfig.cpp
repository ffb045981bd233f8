/*
 * A fixed-width dialog that edits the network-server settings kept in the Servercfg section of
 * SysIni. The server address is always visible; the port, database user, password,
 * directory-service port and secret sit in pnlMore, which starts hidden. FormShow runs from the
 * constructor: it collapses the panel and fills every field from the INI, using defaults for
 * missing keys. btnMoreClick toggles the panel together with the dialog height. btnYesClick checks
 * the required fields, opening the panel when a field inside it is missing, then writes all values
 * back and accepts. The password and the secret are stored as base64 of their UTF-8 bytes.
 */
#include "UnitNetConfig.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "db/FolderClient.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The only two heights the dialog takes: ShortHeight while pnlMore is hidden, TallHeight while it
// is shown.
constexpr int ShortHeight = 285, TallHeight = 446;
// The INI section that FormShow reads and btnYesClick writes; both use this one name, so they
// always agree.
const QString Sec = QStringLiteral("Servercfg");

// Creates a line edit owned by parent and gives it an object name, so it can be found by name.
QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
}

TfrmNetConfig::TfrmNetConfig(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmNetConfig"));
    setWindowTitle(QStringLiteral("服务器配置程序"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    btnLan = new QRadioButton(QStringLiteral("局域网服务器"), this);
    btnLan->setObjectName(QStringLiteral("btnLan"));
    // The LAN kind is preselected; btnYesClick saves nothing unless this button is checked.
    btnLan->setChecked(true);
    edtIP = edit(this, "edtIP");
    auto *ipLabel = new QLabel(QStringLiteral("请输入服务器端电脑的IP地址或计算机名称"), this);
    ipLabel->setBuddy(edtIP);

    pnlMore = new QWidget(this);
    pnlMore->setObjectName(QStringLiteral("pnlMore"));
    edtPort = edit(pnlMore, "edtPort");
    // The validator limits typed ports to 1..65535, but an empty field is still accepted while
    // typing, so btnYesClick checks for emptiness itself.
    edtPort->setValidator(new QIntValidator(1, 65535, edtPort));
    edtName = edit(pnlMore, "edtName");
    edtPwd = edit(pnlMore, "edtPwd");
    edtPwd->setEchoMode(QLineEdit::Password);
    edtServicePort = edit(pnlMore, "edtServicePort");
    edtServicePort->setValidator(new QIntValidator(1, 65535, edtServicePort));
    edtSecret = edit(pnlMore, "edtSecret");
    edtSecret->setEchoMode(QLineEdit::Password);
    auto *more = new QFormLayout(pnlMore);
    more->setContentsMargins(0, 0, 0, 0);
    more->addRow(QStringLiteral("服务器端口号："), edtPort);
    more->addRow(QStringLiteral("数据库用户名："), edtName);
    more->addRow(QStringLiteral("SA用户密码："), edtPwd);
    more->addRow(QStringLiteral("目录服务端口："), edtServicePort);
    more->addRow(QStringLiteral("目录服务密钥："), edtSecret);

    btnYes = new QPushButton(QStringLiteral("保存(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnMore = new QPushButton(QStringLiteral("更多(&M)..."), this);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    // No button takes Enter by default, so pressing Enter in a field neither saves nor cancels.
    for (auto *b : {btnYes, btnClose, btnMore})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnMore);
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnClose);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 16, 24, 16);
    lay->addWidget(btnLan);
    lay->addSpacing(8);
    lay->addWidget(ipLabel);
    lay->addWidget(edtIP);
    lay->addSpacing(12);
    lay->addLayout(buttons);
    lay->addSpacing(12);
    lay->addWidget(pnlMore);
    lay->addStretch();

    connect(btnYes, &QPushButton::clicked, this, &TfrmNetConfig::btnYesClick);
    // Cancel rejects without writing anything, so the INI keeps its old values.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnMore, &QPushButton::clicked, this, &TfrmNetConfig::btnMoreClick);
    // Only the width is fixed here; FormShow and btnMoreClick set the height.
    setFixedWidth(420);
    // Called here so the dialog opens already filled and collapsed.
    FormShow();
}

void TfrmNetConfig::FormShow()
{
    // Each call collapses the panel and goes back to the short height, so the dialog starts
    // collapsed whenever FormShow runs.
    pnlMore->hide();
    setFixedHeight(ShortHeight);
    const IniFile ini = SysIni();
    // The defaults are those the connection itself uses, so saving them unchanged still connects.
    edtPort->setText(ini.readString(Sec, QStringLiteral("ServerPort"), QStringLiteral("9291")));
    edtName->setText(ini.readString(Sec, QStringLiteral("LoginNetName"), QStringLiteral("SYSDBA")));
    // A missing PWD key reads as empty, decodes to an empty byte array and so gives an empty
    // password.
    edtPwd->setText(QString::fromUtf8(QByteArray::fromBase64(ini.readString(Sec, QStringLiteral("PWD"), QString()).toLatin1())));
    edtIP->setText(ini.readString(Sec, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")));
    edtServicePort->setText(QString::number(ini.readInteger(Sec, QStringLiteral("ServicePort"), FolderClient::DefaultPort)));
    edtSecret->setText(QString::fromUtf8(QByteArray::fromBase64(ini.readString(Sec, QStringLiteral("ServiceSecret"), QString()).toLatin1())));
}

void TfrmNetConfig::btnMoreClick()
{
    // Flips the panel: hidden becomes shown at TallHeight, shown becomes hidden at ShortHeight.
    const bool tall = !pnlMore->isVisible();
    pnlMore->setVisible(tall);
    setFixedHeight(tall ? TallHeight : ShortHeight);
}

void TfrmNetConfig::btnYesClick()
{
    // With btnLan unchecked the click does nothing: no message and no write.
    if (!btnLan->isChecked())
        return;
    // For fields inside pnlMore: the panel is expanded first because a hidden widget cannot take
    // focus.
    auto needMore = [this](QLineEdit *e) {
        if (!pnlMore->isVisible())
            btnMoreClick();
        e->setFocus();
    };
    // The checks run in order IP, port, user name, and the first empty one stops the save.
    // Example: an IP of "  " trims to empty, so the warning shows, edtIP gets focus and nothing is
    // written.
    if (edtIP->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("服务器名或IP地址不能为空。"));
        edtIP->setFocus();
        return;
    }
    if (edtPort->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请输入服务器端口号。"));
        needMore(edtPort);
        return;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("数据库用户名不能为空。默认为：SYSDBA"));
        needMore(edtName);
        return;
    }
    try {
        IniFile ini = SysIni();
        ini.writeString(Sec, QStringLiteral("ServerIP"), edtIP->text().trimmed());
        ini.writeString(Sec, QStringLiteral("ServerPort"), edtPort->text().trimmed());
        ini.writeString(Sec, QStringLiteral("LoginNetName"), edtName->text().trimmed());
        // The trimmed password is written as base64 of its UTF-8 bytes, the form FormShow decodes;
        // leading and trailing spaces are dropped.
        ini.writeString(Sec, QStringLiteral("PWD"), QString::fromLatin1(edtPwd->text().trimmed().toUtf8().toBase64()));
        const QString servicePort = edtServicePort->text().trimmed();
        // An empty service port is saved as FolderClient::DefaultPort, so this key is never left
        // blank.
        ini.writeString(Sec, QStringLiteral("ServicePort"), servicePort.isEmpty() ? QString::number(FolderClient::DefaultPort) : servicePort);
        ini.writeString(Sec, QStringLiteral("ServiceSecret"), QString::fromLatin1(edtSecret->text().trimmed().toUtf8().toBase64()));
        ShowInfoMsg(QStringLiteral("服务器配置信息保存成功，请重新启动本软件。"));
        // Accepting tells the caller that the values were saved; connectServer in UnitSelectDB
        // then records the server kind.
        accept();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}
