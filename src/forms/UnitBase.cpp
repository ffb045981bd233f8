#include "UnitBase.h"
#include "UnitHelp.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// Sees every key press before the focused control does (the key preview of the original forms)
// and hands it to the form the control belongs to.
class EnterKeyFilter : public QObject
{
public:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() != QEvent::KeyPress)
            return false;
        auto *w = qobject_cast<QWidget *>(obj);
        // Keys reach the focused control, or the form itself when nothing inside has the focus.
        // The window's own focus is asked, not the application's: without a window manager a
        // window gets keys without ever becoming the active one.
        if (!w || (w != w->window()->focusWidget() && !qobject_cast<TfrmBase *>(w)))
            return false;
        for (QWidget *p = w; p; p = p->parentWidget()) {
            if (auto *form = qobject_cast<TfrmBase *>(p)) {
                // F1 on any form: the manual at the form's own subject.
                if (static_cast<QKeyEvent *>(ev)->key() == Qt::Key_F1) {
                    TfrmHelp::ShowFor(form);
                    return true;
                }
                if (!form->m_keyPreview)
                    return false;
                return form->FormKeyPress(static_cast<QKeyEvent *>(ev));
            }
            if (p->isWindow())
                break;
        }
        // F1 in a dialog not built on the base form (the login, the operator editor).
        if (static_cast<QKeyEvent *>(ev)->key() == Qt::Key_F1 && qobject_cast<QDialog *>(w->window())) {
            TfrmHelp::ShowFor(w->window());
            return true;
        }
        return false;
    }
};

TfrmBase::TfrmBase(QWidget *parent) : QDialog(parent)
{
    static EnterKeyFilter *filter = nullptr;
    if (!filter) {
        filter = new EnterKeyFilter;
        qApp->installEventFilter(filter);
    }
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TfrmBase::SetEnterAction(QWidget *w, bool on)
{
    w->setProperty("lanheEnterAction", on);
}

void TfrmBase::embedAsPage()
{
    m_page = true;
    setWindowFlags(Qt::Widget);
}

bool TfrmBase::FormKeyPress(QKeyEvent *e)
{
    return moveFocusOnEnter(e);
}

bool TfrmBase::moveFocusOnEnter(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    QWidget *focus = FocusedControl();
    if (!focus || focus->property("lanheEnterAction").toBool())
        return false;
    // Enter on a focused button presses it; check boxes and radio buttons just move on.
    auto *button = qobject_cast<QAbstractButton *>(focus);
    if (button && !qobject_cast<QCheckBox *>(button) && !qobject_cast<QRadioButton *>(button)) {
        auto *tool = qobject_cast<QToolButton *>(button);
        if (!button->isEnabled())
            return true;
        if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
            tool->showMenu(); // a button that only drops down its menu ("更多")
        else
            button->click();
        return true;
    }
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->isDefault() && b->isVisible() && b->isEnabled())
            return false; // the default button takes Enter
    focusNextChild();
    return true;
}

QWidget *TfrmBase::FocusedControl() const
{
    return window()->focusWidget();
}

void TfrmBase::keyPressEvent(QKeyEvent *e)
{
    // A work page must not close itself on Esc the way a dialog does.
    if (m_page && e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmBase::showEvent(QShowEvent *e)
{
    for (QDateEdit *d : findChildren<QDateEdit *>())
        d->setDisplayFormat(Fmt::Date);
    QDialog::showEvent(e);
}

bool TfrmBase::AskSaveChanges()
{
    if (!HasUnsavedChanges())
        return true;
    switch (AskChoice(UnsavedQuestion(), {QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")})) {
    case 0:
        return SaveChanges() && !HasUnsavedChanges();
    case 1:
        return true;
    default:
        return false;
    }
}

bool TfrmBase::AskSaveOpenForms(QWidget *root)
{
    QList<TfrmBase *> forms = root ? root->findChildren<TfrmBase *>() : QList<TfrmBase *>();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TfrmBase *>(w); f && !forms.contains(f))
            forms << f;
    // The form opened last (the one in front) is asked first.
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        QPointer<TfrmBase> f = *it;
        if (f && f->isVisible() && !f->AskSaveChanges())
            return false;
    }
    return true;
}

void TfrmBase::done(int r)
{
    const bool shown = isVisible();
    if (!AskSaveChanges())
        return;
    if (shown && !isVisible())
        return; // saving closed the form itself
    FormClosing();
    QDialog::done(r);
}
