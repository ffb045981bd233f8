/*
 * Builds the fixed-size borderless "about" box in its constructor. It shows the program title, a
 * version label made of "v" followed by GetFileVersion4(), one line of description, and two
 * buttons. Both buttons accept the dialog, so it closes the same way either way.
 */
#include "UnitAbout.h"
#include "core/CommonRoutines.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    // Without a title bar there is no close box, so the "X" tool button stands in for it.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(420, 220);
    // The type selector confines the white background and the border to the dialog itself, not its
    // child widgets.
    setStyleSheet(QStringLiteral("TfrmAbout { background: white; border: 1px solid #7A9CC6; }"));

    auto *btnX = new QToolButton(this);
    btnX->setObjectName(QStringLiteral("SpeedButton1"));
    btnX->setText(QStringLiteral("X"));
    btnX->setAutoRaise(true);
    auto *title = new QLabel(QStringLiteral("岚禾销售送货单软件"), this);
    QFont f = title->font();
    f.setPointSize(16);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #1F4E8C;"));
    lbVersion = new QLabel(QStringLiteral("v") + GetFileVersion4(), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    auto *about = new QLabel(QStringLiteral("送货单、收款单、应收款与统计报表的管理软件。"), this);
    auto *btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // The default button, so Enter accepts the box.
    btnOK->setDefault(true);
    connect(btnX, &QToolButton::clicked, this, &QDialog::accept);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(btnX);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 4, 20, 16);
    lay->addLayout(top);
    lay->addWidget(title);
    lay->addWidget(lbVersion);
    lay->addWidget(about);
    lay->addStretch();
    lay->addLayout(bottom);
}
