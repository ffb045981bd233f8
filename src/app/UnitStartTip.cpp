/*
 * Shows the start tip, a fixed-size dialog listing four working steps as bold headings with
 * wrapped explanations. Below them are a "don't show again" checkbox, a tutorial button that
 * triggers the help action passed in, and a close button. Every way of closing passes through
 * done. When the box is checked, done writes HelpTip = 0 to the SysSet section of the settings
 * before the dialog ends.
 */
#include "UnitStartTip.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmStartTip::TfrmStartTip(QAction *help, QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmStartTip"));
    setWindowTitle(QStringLiteral("提示"));
    // The size is fixed, so the wrapped step texts must fit 822 × 492 at the 11-point font set
    // below.
    setFixedSize(822, 492);

    auto *head = new QLabel(QStringLiteral("操作流程："), this);
    QFont hf = head->font();
    hf.setPointSize(16);
    hf.setBold(true);
    head->setFont(hf);

    const QList<QPair<QString, QString>> steps = {
        {QStringLiteral("第一步：设置好 基础资料"),
         QStringLiteral("（点击主页面的基础资料选项卡，设置好 商品资料、客户供应商资料、职员仓库等基础数据即可。）")},
        {QStringLiteral("第二步：录出入库单据"),
         QStringLiteral("（建好以上的基础资料后就可以点击进货管理、销售管理、仓库管理等选项卡进行进货单、销售单或其它出入库单的录入了）")},
        {QStringLiteral("第三步：自动生成统计表"),
         QStringLiteral("（软件会自动根据录好的出入库单据生成库存报表、进出明细报表、汇总表等相关的明细表与汇总统计表，不需要手工计算）")},
        {QStringLiteral("第四步：其它项设置"),
         QStringLiteral("（点击 系统管理选项卡 可以对软件的全局设置，如操作中权限、打印参数设置、一些控制选项等）")},
    };
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 20, 30, 16);
    lay->addWidget(head);
    // Each step adds a bold blue 12-point heading, its wrapped 11-point text and 6 pixels of
    // spacing. The stretch after the loop pushes the bottom row down.
    for (const auto &[step, text] : steps) {
        auto *s = new QLabel(step, this);
        QFont sf = s->font();
        sf.setPointSize(12);
        sf.setBold(true);
        s->setFont(sf);
        s->setStyleSheet(QStringLiteral("color: #1F4E8C;"));
        auto *t = new QLabel(text, this);
        t->setWordWrap(true);
        QFont tf = t->font();
        tf.setPointSize(11);
        t->setFont(tf);
        lay->addWidget(s);
        lay->addWidget(t);
        lay->addSpacing(6);
    }
    lay->addStretch();

    auto *tutorial = new QPushButton(QStringLiteral("点击查看使用教程"), this);
    tutorial->setObjectName(QStringLiteral("Panel1"));
    tutorial->setAutoDefault(false);
    // The button is enabled only if an action was given and that action was enabled when the
    // dialog was built. Later changes to the action are not followed.
    tutorial->setEnabled(help && help->isEnabled());
    // The pointer is captured and checked again at click time, so a null action never gets
    // triggered.
    connect(tutorial, &QPushButton::clicked, this, [help] {
        if (help)
            help->trigger();
    });
    CheckBox1 = new QCheckBox(QStringLiteral("以后不再提示这个窗口"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto *btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // As the default button, close answers Enter. It accepts the dialog, which leads to done.
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    bottom->addWidget(tutorial);
    bottom->addWidget(btnClose);
    lay->addLayout(bottom);
}

void TfrmStartTip::done(int r)
{
    // An unchecked box writes nothing, so an earlier 0 stays stored. This dialog never sets the
    // tip back on.
    if (CheckBox1->isChecked()) {
        try {
            SysIni().writeInteger(QStringLiteral("SysSet"), QStringLiteral("HelpTip"), 0);
        } catch (const std::exception &e) {
            // A failed write is reported, but the dialog still closes through the base done below.
            ShowErrorMsg(ErrorText(e));
        }
    }
    TfrmBase::done(r);
}
