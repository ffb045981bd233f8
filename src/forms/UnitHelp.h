#pragma once
#include "UnitBase.h"

class QPushButton;
class QTextBrowser;

// "操作手册": the manual's pages shown inside the program, so it opens without a network or a
// browser. One window at a time; F1 on any form opens it at the form's own subject.
class TfrmHelp : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget *parent = nullptr);

    // Opens the manual at page ("index.html", "bill.html#scan") over the window of from.
    // Null (after saying so) when the manual is not installed.
    static TfrmHelp *ShowPage(const QString &page, QWidget *from = nullptr);
    // The page that describes the form: its class's or its nearest base class's subject, else
    // the contents.
    static QString SubjectOf(const QWidget *form);
    static TfrmHelp *ShowFor(QWidget *form) { return ShowPage(SubjectOf(form), form); }
    // Every page named as some form's subject.
    static QStringList AllSubjects();
    // The window open now, or null.
    static TfrmHelp *Current();

    void Open(const QString &page);
    // The page shown, relative to the manual's folder, with its anchor.
    QString CurrentPage() const;

    QTextBrowser *Browser = nullptr;
    QPushButton *btnBack = nullptr, *btnForward = nullptr, *btnHome = nullptr, *btnClose = nullptr;

private:
    QString m_dir;
};
