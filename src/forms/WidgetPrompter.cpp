#include "WidgetPrompter.h"
#include "UnitMsgDialog.h"
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>

bool WidgetPrompter::message(Kind kind, const QString &text, const QString &title)
{
    TfrmMsgDialog dlg(QApplication::activeWindow());
    if (kind == Info || kind == Warn || kind == Error)
        dlg.setSingleButton();
    const bool answer = dlg.ShowMessage(title, text);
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
    // Overwriting is decided by the callers, which refuse existing files themselves.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString WidgetPrompter::folderName(const QString &title, const QString &dir)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dir);
}
