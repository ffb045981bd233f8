/*
 * Holds the current Prompter and the free functions that send every prompt through it. Until
 * install() sets one, instance() hands out a console fallback that prints messages to stderr and
 * treats every question, input box and dialog as declined or cancelled. The free helpers only pick
 * the message kind and turn the answers into the forms their callers expect.
 */
#include "Prompter.h"
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
// Used when nothing is installed (a tool run without a screen): messages go to stderr.
class ConsolePrompter : public Prompter
{
public:
    bool message(Kind, const QString &text, const QString &title) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        // No one can answer at a console, so a question counts as "no".
        return false;
    }
    bool inputText(const QString &, const QString &, QString &, bool) override { return false; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(const QString &, const QString &) override { return {}; }
};

Prompter *g_prompter = nullptr;
}

int Prompter::choose(const QString &text, const QString &title, const QStringList &)
{
    // The default has no buttons of its own: it shows the text as a question and reports the box
    // as closed, whatever message() answered.
    message(Ask, text, title);
    return -1;
}

Prompter *Prompter::instance()
{
    // A function-local static built on first use, so instance() never returns null.
    static ConsolePrompter console;
    return g_prompter ? g_prompter : &console;
}

Prompter *Prompter::install(Prompter *p)
{
    Prompter *old = g_prompter;
    g_prompter = p;
    // Returning the previous one lets a caller put it back afterwards.
    return old;
}

void ShowInfoMsg(const QString &msg, const QString &title) { Prompter::instance()->message(Prompter::Info, msg, title); }
void ShowWarnMsg(const QString &msg, const QString &title) { Prompter::instance()->message(Prompter::Warn, msg, title); }
void ShowErrorMsg(const QString &msg, const QString &title) { Prompter::instance()->message(Prompter::Error, msg, title); }
bool AskYesNo(const QString &msg, const QString &title) { return Prompter::instance()->message(Prompter::Ask, msg, title); }
int AskChoice(const QString &msg, const QStringList &buttons, const QString &title)
{
    return Prompter::instance()->choose(msg, title, buttons);
}
void ShowNoticeMsg(const QString &msg, const QString &title) { Prompter::instance()->message(Prompter::Notice, msg, title); }

QString InputBox(const QString &title, const QString &prompt, const QString &def, bool password)
{
    QString value = def;
    // The default comes back only when the user confirms; a cancel gives empty text even when def
    // was set.
    return Prompter::instance()->inputText(title, prompt, value, password) ? value : QString();
}

bool InputQuery(const QString &title, const QString &prompt, QString &value, bool password)
{
    return Prompter::instance()->inputText(title, prompt, value, password);
}

bool AskReplaceFiles(const QStringList &fileNames)
{
    QStringList existing;
    for (const QString &f : fileNames)
        if (QFileInfo::exists(f))
            existing << QDir::toNativeSeparators(f);
    if (existing.isEmpty())
        return true;
    // One question names every existing file, each in its own quotation marks within the sentence.
    return AskYesNo(QStringLiteral("文件“%1”已经存在，是否替换？").arg(existing.join(QStringLiteral("”、“"))));
}
