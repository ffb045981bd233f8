#pragma once
#include "core/Prompter.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class Tdm;
class DbConnection;

// Answers every prompt of the program from a queue and records it. A prompt that was not
// expected, or whose text differs, fails the running test.
class ScriptedPrompter : public Prompter
{
public:
    struct Prompt { Kind kind; QString text; QString title; };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // Expects a message of the kind with exactly this text (answer: for questions).
    ScriptedPrompter &expect(Kind kind, const QString &text, bool answer = true);
    // Expects a message that starts with the text (for texts followed by an error message).
    ScriptedPrompter &expectStart(Kind kind, const QString &text);
    // Expects an input box with this prompt, answered with value (cancel: nullopt-like flag).
    ScriptedPrompter &expectInput(const QString &prompt, const QString &value, bool ok = true);
    ScriptedPrompter &expectSaveFile(const QString &fileName);
    // Expects a question with its own buttons, answered with the button's index (-1: closed).
    ScriptedPrompter &expectChoice(const QString &text, int answer);
    ScriptedPrompter &expectOpenFile(const QString &fileName);
    // Expects a folder dialog with this title, answered with the folder (empty: cancelled).
    ScriptedPrompter &expectFolder(const QString &title, const QString &folder);

    // True when every expected prompt came; fails the test otherwise.
    bool done();
    const QList<Prompt> &seen() const { return m_seen; }
    void clear();

    bool message(Kind kind, const QString &text, const QString &title) override;
    bool inputText(const QString &title, const QString &prompt, QString &value, bool password) override;
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString folderName(const QString &title, const QString &dir) override;
    int choose(const QString &text, const QString &title, const QStringList &buttons) override;

private:
    enum What { Message, MessageStart, Input, OpenFile, SaveFile, Choice, Folder };
    struct Expected { What what; Kind kind; QString text; bool answer; QString value; };
    Expected next(const QString &seen);

    QList<Expected> m_queue;
    QList<Prompt> m_seen;
    Prompter *m_previous;
};

// A fresh program folder with the data folder of a first start (template, register and one
// ready account set "001"), made once per test run and copied for each fixture.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const; // ends with '/'
    QString dataDir() const { return path() + QStringLiteral("data/"); }

private:
    QTemporaryDir m_dir;
};

// A data module connected to an account set of a TempHome, system variables loaded.
std::unique_ptr<Tdm> OpenTestDm(const QString &setName = QStringLiteral("001"));

// A second connection to the data module's account set, as another workstation would have.
std::unique_ptr<DbConnection> PeerConnection(Tdm *d);

// Runs a statement on the data module's connection and returns the first column of the first row.
QVariant Scalar(const QString &sql);
