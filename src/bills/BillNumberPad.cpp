/*
 * Provides an on-screen number pad as a floating frame. Each key sends a synthetic key press and
 * release to whatever widget has the focus in the window. Because every button is NoFocus, that
 * target stays the cell editor or field the user was typing in. The pad can be dragged with the
 * mouse. AttachSwitch ties the pad to a check box in both directions: toggling the box shows or
 * hides the pad, and closing the pad unchecks the box.
 */
#include "BillNumberPad.h"
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

BillNumberPad::BillNumberPad(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlKeyBorad"));
    setFixedSize(235, 225);
    setFrameShape(QFrame::Panel);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QFrame#pnlKeyBorad { background: #C0C0C0; }"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("X"));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    auto *pad = new QGridLayout(this);
    pad->setContentsMargins(6, 4, 6, 6);
    pad->addWidget(SpeedButton1, 0, 3, Qt::AlignRight);
    const QStringList keys = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("←"),
                              QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("-"),
                              QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("."),
                              QStringLiteral("0"), QStringLiteral("回车")};
    // The keys fill four columns, starting from layout row 1, with row 0 holding the close button.
    // Key 12, "0", goes to row 4 column 0. The last key spans the three columns after it.
    for (int i = 0; i < keys.size(); ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("MyKeyBorad%1").arg(i));
        b->setText(keys[i]);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(48, 40);
        pad->addWidget(b, 1 + i / 4, i % 4, 1, keys[i] == QStringLiteral("回车") ? 3 : 1);
        connect(b, &QToolButton::clicked, this, [this, k = keys[i]] { sendKey(k); });
    }
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    hide();
}

void BillNumberPad::sendKey(const QString &key)
{
    // Keys go to the window's focus widget, not to the pad. A window with no focus widget gets
    // nothing.
    QWidget *target = window()->focusWidget();
    if (!target)
        return;
    int code = 0;
    QString text = key;
    // Backspace carries no text, so the editor handles it as a key and does not insert anything.
    if (key == QStringLiteral("←")) {
        code = Qt::Key_Backspace;
        text.clear();
    } else if (key == QStringLiteral("回车")) {
        code = Qt::Key_Return;
        text = QStringLiteral("\r");
    } else if (key == QStringLiteral("-")) {
        code = Qt::Key_Minus;
    } else if (key == QStringLiteral(".")) {
        code = Qt::Key_Period;
    } else {
        // Only digits reach this branch. For example, "7" becomes Qt::Key_0 + 7.
        code = Qt::Key_0 + key.toInt();
    }
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void BillNumberPad::mousePressEvent(QMouseEvent *e)
{
    // The cursor's offset from the frame's position is kept, so the frame follows the drag without
    // jumping.
    m_dragFrom = e->globalPosition().toPoint() - pos();
}

void BillNumberPad::mouseMoveEvent(QMouseEvent *e)
{
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - m_dragFrom);
}

void BillNumberPad::AttachSwitch(QCheckBox *box, QWidget *target)
{
    // Closing through the X button unchecks the box. That fires toggled(false), which hides the
    // pad again and returns the focus to the target.
    connect(this, &BillNumberPad::closed, box, [box] { box->setChecked(false); });
    connect(box, &QCheckBox::toggled, this, [this, target](bool on) {
        setVisible(on);
        if (on) {
            // The pad is placed 20 pixels in from the parent's right edge and 60 pixels up from
            // its bottom edge.
            move(parentWidget()->width() - width() - 20, parentWidget()->height() - height() - 60);
            raise();
        }
        // The focus goes back to the target whether the pad was shown or hidden, so typing can go
        // on there.
        target->setFocus();
    });
}
