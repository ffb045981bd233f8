#pragma once
#include <QDialog>

class QKeyEvent;

// The base of nearly every form: Enter moves the focus to the next control in tab order, presses
// a focused button, presses the default button of a form that has one, and reaches the controls
// that take Enter themselves (SetEnterAction). Forms that need Enter otherwise override FormKeyPress.
class TfrmBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBase(QWidget *parent = nullptr);

    // Marks a control whose own Enter action must receive Enter.
    static void SetEnterAction(QWidget *w, bool on = true);
    // false turns the form-level handler off, so every key reaches the focused control.
    void setKeyPreview(bool on) { m_keyPreview = on; }
    bool keyPreview() const { return m_keyPreview; }

    // Work pages are forms shown inside the main window instead of as dialogs.
    void embedAsPage();
    bool isPage() const { return m_page; }

protected:
    // The control that has the keyboard focus in this form's window.
    QWidget *FocusedControl() const;
    // The form-level key handler; return true when the key was consumed.
    virtual bool FormKeyPress(QKeyEvent *e);
    bool moveFocusOnEnter(QKeyEvent *e);
    void keyPressEvent(QKeyEvent *e) override;
    // Date pickers show the program's fixed date format whatever the system's settings say.
    void showEvent(QShowEvent *e) override;

private:
    friend class EnterKeyFilter;
    bool m_keyPreview = true;
    bool m_page = false;
};
