/*
 * Builds the support-information dialog: a heading, a hint, a selectable label holding the details
 * text, and buttons to copy that text or close. detailsText collects the program version, the
 * connection kind, the current account set, the program directory and the settings-file path from
 * the globals. It adds the company fields of the data module when one exists. The same text is
 * built once for the label at construction and again on each copy, so the clipboard gets the state
 * at the moment of the click.
 */
#include "UnitService.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmService::TfrmService(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmService"));
    setWindowTitle(QStringLiteral("软件咨询"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    resize(480, 340);

    auto *head = new QLabel(QStringLiteral("岚禾销售送货单软件"), this);
    QFont f = head->font();
    f.setPointSize(14);
    f.setBold(true);
    head->setFont(f);
    auto *hint = new QLabel(QStringLiteral("咨询或报告问题时，请把下面的软件信息一并提供给技术支持人员。"), this);
    hint->setWordWrap(true);
    // The label's text is computed only here. Later changes to the globals or company data show up
    // in copied text but not on screen until the dialog is rebuilt.
    m_details = new QLabel(detailsText(), this);
    m_details->setObjectName(QStringLiteral("lbDetails"));
    // The details can be selected with the mouse, so parts can be copied by hand as well as with
    // the copy button.
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_details->setStyleSheet(QStringLiteral("background: white; border: 1px solid #C0C0C0; padding: 6px;"));

    auto *btnCopy = new QPushButton(QStringLiteral("复制软件信息"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    auto *btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, a focused button does not become the default, so Enter does not copy
    // or close by accident.
    for (auto *b : {btnCopy, btnClose})
        b->setAutoDefault(false);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmService::btnCopyClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(head);
    lay->addWidget(hint);
    lay->addWidget(m_details, 1);
    lay->addLayout(buttons);
}

QString TfrmService::detailsText() const
{
    const AppGlobals &g = G();
    // This default covers every DBType other than the two server kinds tested below.
    QString kind = QStringLiteral("单机版");
    if (g.DBType == DbNetwork)
        kind = QStringLiteral("网络版（局域网服务器）");
    else if (g.DBType == DbInternet)
        kind = QStringLiteral("网络版（互联网服务器）");
    // Paths are shown with the platform's native separators, e.g. backslashes on Windows, as a
    // user would type them.
    QStringList lines{QStringLiteral("程序版本号：") + GetFileVersion4(),
                      QStringLiteral("连接方式：") + kind,
                      QStringLiteral("当前帐套：") + g.CurDBName,
                      QStringLiteral("程序目录：") + QDir::toNativeSeparators(g.programDir),
                      QStringLiteral("设置文件：") + QDir::toNativeSeparators(SysIni().path())};
    // The company of the set (系统参数设置 → 公司信息), so that support knows who asks.
    if (dm) {
        const SysVars &v = dm->vars;
        const QList<QPair<QString, QString>> company = {
            {QStringLiteral("单位名称："), v.CompanyName}, {QStringLiteral("联系人："), v.CompanyMan},
            {QStringLiteral("联系电话："), v.CompanyPhone}, {QStringLiteral("联系地址："), v.CompanyAddr},
            {QStringLiteral("电子邮箱："), v.CompanyEmail}, {QStringLiteral("公司网址："), v.CompanyURL}};
        // A blank or whitespace-only value is left out entirely rather than printed with an empty
        // label. Kept values are trimmed.
        for (const auto &[label, value] : company)
            if (!value.trimmed().isEmpty())
                lines << label + value.trimmed();
    }
    // Lines are separated by single newlines with no trailing newline, the same for the label and
    // the clipboard.
    return lines.join(QLatin1Char('\n'));
}

void TfrmService::btnCopyClick()
{
    // The text is rebuilt rather than read back from the label, so it reflects the current
    // globals.
    QApplication::clipboard()->setText(detailsText());
    ShowInfoMsg(QStringLiteral("软件信息已复制，在邮件或聊天窗口中直接右键粘贴即可。"));
}
