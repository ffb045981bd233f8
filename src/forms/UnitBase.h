#pragma once
#include <QDialog>

class QKeyEvent;

// The base of nearly every form: Enter moves the focus to the next control in tab order, presses
// a focused button, presses the default button of a form that has one, and reaches the controls
// that take Enter themselves (SetEnterAction). Forms that need Enter otherwise override FormKeyPress.
// F1 on any form opens the manual at the form's subject (TfrmHelp).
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

    // Something on screen differs from what is stored.
    virtual bool HasUnsavedChanges() const { return false; }
    // With unsaved changes, asks whether to save them: 保存 (true once they are stored), 不保存
    // (true), 取消 or Escape (false). True at once when there is nothing to save.
    bool AskSaveChanges();
    // Asks every visible form under root, and every other visible top-level form, that has unsaved
    // changes; false as soon as one answer keeps the operator where he is.
    static bool AskSaveOpenForms(QWidget *root);
    // Closing with unsaved changes asks first; 取消 keeps the form open.
    void done(int r) override;

protected:
    // The question AskSaveChanges puts.
    virtual QString UnsavedQuestion() const { return QStringLiteral("单据已修改，是否保存？"); }
    // Stores what is on screen; true once it is stored (a failed check or save has said why).
    virtual bool SaveChanges() { return false; }
    // The form is about to close (after any question about unsaved changes).
    virtual void FormClosing() {}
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
