#pragma once
#include <QString>
#include <QStringList>

// The one seam through which every message, question, input box and file or folder dialog of
// the program passes. The program installs the widget implementation; tests install a scripted
// one that answers from a queue and records every prompt.
class Prompter
{
public:
    enum Kind { Info, Warn, Error, Ask, Notice };
    virtual ~Prompter() = default;

    // Shows a message; the result is the answer to a question (true for "是").
    virtual bool message(Kind kind, const QString &text, const QString &title) = 0;
    // An input box; false when cancelled. value holds the default on entry, the answer on exit.
    virtual bool inputText(const QString &title, const QString &prompt, QString &value, bool password) = 0;
    // File and folder dialogs; an empty text when cancelled.
    virtual QString openFileName(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString folderName(const QString &title, const QString &dir) = 0;
    // A question with buttons of its own, in their order: the index of the one chosen, -1 when
    // the box was closed without a choice.
    virtual int choose(const QString &text, const QString &title, const QStringList &buttons);

    static Prompter *instance();
    // Installs p (not owned); returns the one installed before.
    static Prompter *install(Prompter *p);
};

void ShowInfoMsg(const QString &msg, const QString &title = QStringLiteral("友情提示"));
void ShowWarnMsg(const QString &msg, const QString &title = QStringLiteral("系统警告"));
void ShowErrorMsg(const QString &msg, const QString &title = QStringLiteral("错误提示"));
bool AskYesNo(const QString &msg, const QString &title = QStringLiteral("系统询问"));
// True when no file of that name exists, or the user agrees to replace the ones there (asked
// once for all the files named).
bool AskReplaceFiles(const QStringList &fileNames);
// A question with its own buttons ("保存", "不保存", "取消"): the index chosen, -1 when closed.
int AskChoice(const QString &msg, const QStringList &buttons, const QString &title = QStringLiteral("系统询问"));
void ShowNoticeMsg(const QString &msg, const QString &title = QStringLiteral("友情提示"));
// An input box: the answer, or an empty text when cancelled (as the original input boxes give).
QString InputBox(const QString &title, const QString &prompt, const QString &def = QString(),
                 bool password = false);
// Like InputBox, but tells a cancel apart: false when cancelled.
bool InputQuery(const QString &title, const QString &prompt, QString &value, bool password = false);
