#pragma once
#include "UnitBase.h"

class QLabel;
class QPushButton;
class QToolButton;
class QFrame;

// The program's own borderless message dialog.
class TfrmMsgDialog : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmMsgDialog(QWidget *parent = nullptr);

    // Sets title and text, sizes the window, beeps, shows modally and returns the answer.
    bool ShowMessage(const QString &sTitle, const QString &sMsg);
    // The one-button form: "否" hidden, "是" becomes "关闭" at the right edge.
    void setSingleButton();
    // Title and text applied and the window sized, without showing it.
    void prepare(const QString &sTitle, const QString &sMsg);

    QFrame *Panel1 = nullptr;
    QLabel *lbTitle = nullptr;
    QLabel *lbMsg = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    bool bFlag = false;

protected:
    bool FormKeyPress(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void layoutButtons();
    bool m_single = false;
    QPoint m_dragOffset;
};
