/*
 * A frameless message box with a grey title strip, a plain-text message, and either the "是" and
 * "否" buttons or a single "关闭" button. The answer lives in bFlag: the buttons, the X, Enter and
 * Esc each set it before accepting or rejecting, and ShowMessage returns it after exec. prepare
 * sizes the window to the message, and resizeEvent then places the title strip, the X and the
 * buttons against the new width and height. Dragging the title strip moves the window through an
 * event filter.
 */
#include "UnitMsgDialog.h"
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

TfrmMsgDialog::TfrmMsgDialog(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmMsgDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral(
        "TfrmMsgDialog { background: #FDFDFD; border: 1px solid #838383; }"
        "#Panel1 { background: #E1E1E1; }"
        "#lbTitle { color: #282828; font-size: 12pt; }"
        "#lbMsg { color: #191919; font-size: 11pt; }"
        "QPushButton { color: white; font-weight: bold; font-size: 11pt; border: none; }"
        "#btnOK { background: #77B8F9; } #btnOK:hover { background: #238CF5; }"
        "#btnCancel { background: #D1D1D1; } #btnCancel:hover { background: #9C9C9C; }"
        "#SpeedButton1 { border: none; }"));
    resize(399, 187);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The dialog filters the strip's mouse events so the strip can drag a window that has no
    // system title bar.
    Panel1->installEventFilter(this);
    lbTitle = new QLabel(Panel1);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->move(12, 5);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("X"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->resize(23, 22);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { bFlag = false; reject(); });

    lbMsg = new QLabel(this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->move(36, 56);
    // Plain text, so the message is shown exactly as given and never read as rich text.
    lbMsg->setTextFormat(Qt::PlainText);

    btnOK = new QPushButton(QStringLiteral("是"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("否"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel}) {
        b->setFixedSize(85, 31);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        // The buttons never take the focus, so Enter and Esc reach FormKeyPress instead of
        // pressing a focused button.
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(btnOK, &QPushButton::clicked, this, [this] { bFlag = true; accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { bFlag = false; reject(); });
}

void TfrmMsgDialog::setSingleButton()
{
    m_single = true;
    btnCancel->hide();
    btnOK->setText(QStringLiteral("关闭"));
    layoutButtons();
}

void TfrmMsgDialog::prepare(const QString &sTitle, const QString &sMsg)
{
    lbTitle->setText(sTitle);
    lbTitle->adjustSize();
    lbMsg->setText(sMsg);
    lbMsg->adjustSize();
    // For example, a 300 by 40 message gives 420 by 140, which the minimum raises to 420 by 187.
    int h = lbMsg->height() + 100, w = lbMsg->width() + 120;
    resize(std::max(w, 399), std::max(h, 187));
}

bool TfrmMsgDialog::ShowMessage(const QString &sTitle, const QString &sMsg)
{
    prepare(sTitle, sMsg);
    QApplication::beep();
    // Reset first, so closing by any path other than "是" or Enter returns false.
    bFlag = false;
    exec();
    return bFlag;
}

bool TfrmMsgDialog::FormKeyPress(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        bFlag = true;
        accept();
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        bFlag = false;
        reject();
        return true;
    }
    // Other keys are left unhandled here and are not passed on to TfrmBase.
    return false;
}

void TfrmMsgDialog::layoutButtons()
{
    // The buttons are 31 high, so their tops sit 43 pixels above the bottom edge, leaving a
    // 12-pixel margin.
    const int y = height() - 43;
    if (m_single) {
        btnOK->move(width() - 20 - btnOK->width(), y);
    } else {
        // At width 399, "否" is placed at x 306 and "是" at x 213, each 8 pixels from its neighbour.
        btnCancel->move(width() - 8 - btnCancel->width(), y);
        btnOK->move(btnCancel->x() - 8 - btnOK->width(), y);
    }
}

void TfrmMsgDialog::resizeEvent(QResizeEvent *e)
{
    TfrmBase::resizeEvent(e);
    // The strip sits inside the 1-pixel border, 29 pixels high, and the X keeps 3 pixels from its
    // right end.
    Panel1->setGeometry(1, 1, width() - 2, 29);
    SpeedButton1->move(Panel1->width() - SpeedButton1->width() - 3, 3);
    layoutButtons();
}

bool TfrmMsgDialog::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == Panel1) {
        if (ev->type() == QEvent::MouseButtonPress) {
            // The offset from the window's corner to the cursor is kept at press, so each move
            // keeps the same point of the strip under the cursor; the events are consumed.
            m_dragOffset = static_cast<QMouseEvent *>(ev)->globalPosition().toPoint() - pos();
            return true;
        }
        if (ev->type() == QEvent::MouseMove) {
            move(static_cast<QMouseEvent *>(ev)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
    }
    return TfrmBase::eventFilter(obj, ev);
}
