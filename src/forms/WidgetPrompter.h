/*
 * Declares the widget-based Prompter. Each override of the prompt interface opens a modal dialog
 * on the active window, so code that asks through Prompter gets real dialogs when this
 * implementation is the one in use.
 */
#pragma once
#include "core/Prompter.h"

// The program's real dialogs behind the prompt seam.
class WidgetPrompter : public Prompter
{
public:
    bool message(Kind kind, const QString &text, const QString &title) override;
    bool inputText(const QString &title, const QString &prompt, QString &value, bool password) override;
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString folderName(const QString &title, const QString &dir) override;
    int choose(const QString &text, const QString &title, const QStringList &buttons) override;
};
