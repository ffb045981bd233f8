/*
 * Implements the prompt interface with modal Qt dialogs, each parented to the application's active
 * window. message shows the program's own message dialog, with a single button for Info, Warn and
 * Error, and returns true only for Ask when ShowMessage returns true. inputText edits the caller's
 * string in place. The file and folder pickers return whatever QFileDialog returns, which is an
 * empty string on cancel. choose returns the index of the clicked button among the ones it added.
 */
#include "WidgetPrompter.h"
#include "UnitMsgDialog.h"
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

bool WidgetPrompter::message(Kind kind, const QString &text, const QString &title)
{
    TfrmMsgDialog dlg(QApplication::activeWindow());
    if (kind == Info || kind == Warn || kind == Error)
        dlg.setSingleButton();
    const bool answer = dlg.ShowMessage(title, text);
    // Info, Warn and Error always give false, whatever ShowMessage returned, so only Ask carries
    // an answer back.
    return kind == Ask && answer;
}

bool WidgetPrompter::inputText(const QString &title, const QString &prompt, QString &value, bool password)
{
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    dlg.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    // On cancel, value keeps exactly what the caller passed in.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

QString WidgetPrompter::openFileName(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
}

QString WidgetPrompter::saveFileName(const QString &title, const QString &dir, const QString &filter)
{
    // Replacing a file is decided by the callers: they ask (AskReplaceFiles) or refuse.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString WidgetPrompter::folderName(const QString &title, const QString &dir)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dir);
}

int WidgetPrompter::choose(const QString &text, const QString &title, const QStringList &buttons)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    QList<QAbstractButton *> added;
    for (const QString &b : buttons)
        added << box.addButton(b, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
    if (!added.isEmpty())
        box.setEscapeButton(added.last());
    box.exec();
    // Escape answers with the last button, the cancel of every caller.
    return int(added.indexOf(box.clickedButton()));
}
