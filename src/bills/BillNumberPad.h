#pragma once
#include <QFrame>

class QCheckBox;
class QToolButton;

// The on-screen number pad of the bill forms: its keys go to the control that has the focus in
// the pad's window and never take the focus themselves; "X" hides it; dragging moves it.
class BillNumberPad : public QFrame
{
    Q_OBJECT
public:
    explicit BillNumberPad(QWidget *parent);
    QToolButton *SpeedButton1;

    // The check box shows and hides the pad (near the parent's bottom-right corner), then the
    // focus goes to target; "X" clears the box.
    void AttachSwitch(QCheckBox *box, QWidget *target);

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void sendKey(const QString &key);
    QPoint m_dragFrom;
};
