/*
 * Provides database test fixtures: a prompter that answers the program's dialogs from a scripted
 * queue, a temporary program folder copied from a data folder built once per process, and helpers
 * that open a data module and extra connections on it. Tests queue prompts with the expect
 * methods, the overridden prompt calls consume them in order, and done checks the queue is empty.
 * OpenTestDm relies on the program folder and globals that TempHome has just set.
 */
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include <QDir>
#include <QFile>
#include <QTest>

// install returns the prompter it replaces, and the destructor puts it back, so nested prompters
// must be destroyed in reverse order.
ScriptedPrompter::ScriptedPrompter() : m_previous(Prompter::install(this)) {}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::install(m_previous);
}

ScriptedPrompter &ScriptedPrompter::expect(Kind kind, const QString &text, bool answer)
{
    m_queue.append({Message, kind, text, answer, {}});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectStart(Kind kind, const QString &text)
{
    m_queue.append({MessageStart, kind, text, true, {}});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectInput(const QString &prompt, const QString &value, bool ok)
{
    m_queue.append({Input, Info, prompt, ok, value});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectSaveFile(const QString &fileName)
{
    m_queue.append({SaveFile, Info, {}, true, fileName});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectChoice(const QString &text, int answer)
{
    // The button index travels in the value string and choose turns it back with toInt, so an
    // answer of -1 comes back as -1.
    m_queue.append({Choice, Ask, text, true, QString::number(answer)});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectOpenFile(const QString &fileName)
{
    m_queue.append({OpenFile, Info, {}, true, fileName});
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectFolder(const QString &title, const QString &folder)
{
    m_queue.append({Folder, Info, title, true, folder});
    return *this;
}

bool ScriptedPrompter::done()
{
    if (m_queue.isEmpty())
        return true;
    // Only the first pending prompt is named, though more may remain queued.
    QTest::qFail(qPrintable(QStringLiteral("expected prompt never came: ") + m_queue.first().text), __FILE__, __LINE__);
    return false;
}

void ScriptedPrompter::clear()
{
    m_queue.clear();
    m_seen.clear();
}

ScriptedPrompter::Expected ScriptedPrompter::next(const QString &seen)
{
    if (m_queue.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected prompt: ") + seen), __FILE__, __LINE__);
        // After failing, a dummy Message with answer false lets the caller go on with a refused or
        // empty result.
        return {Message, Info, {}, false, {}};
    }
    return m_queue.takeFirst();
}

bool ScriptedPrompter::message(Kind kind, const QString &text, const QString &title)
{
    m_seen.append({kind, text, title});
    const Expected e = next(text);
    // A MessageStart entry matches by prefix, so expectStart("Cannot open") accepts "Cannot open:
    // disk full".
    const bool match = (e.what == Message && e.text == text) || (e.what == MessageStart && text.startsWith(e.text));
    if (!match || e.kind != kind)
        QTest::qFail(qPrintable(QStringLiteral("prompt differs: got [%1] %2, expected [%3] %4")
                                    .arg(int(kind)).arg(text).arg(int(e.kind)).arg(e.text)), __FILE__, __LINE__);
    // Only questions return the scripted answer; every other kind returns false whatever was
    // queued.
    return kind == Ask && e.answer;
}

bool ScriptedPrompter::inputText(const QString &title, const QString &prompt, QString &value, bool)
{
    m_seen.append({Info, prompt, title});
    const Expected e = next(prompt);
    if (e.what != Input || e.text != prompt)
        QTest::qFail(qPrintable(QStringLiteral("input box differs: got %1, expected %2").arg(prompt, e.text)), __FILE__, __LINE__);
    // On a cancelled entry the caller's value is left as it was.
    if (e.answer)
        value = e.value;
    return e.answer;
}

QString ScriptedPrompter::openFileName(const QString &title, const QString &, const QString &)
{
    // File and folder dialogs have no text, so the title is recorded in both fields.
    m_seen.append({Info, title, title});
    const Expected e = next(QStringLiteral("open file: ") + title);
    if (e.what != OpenFile)
        QTest::qFail("an open-file dialog was not expected", __FILE__, __LINE__);
    return e.value;
}

QString ScriptedPrompter::saveFileName(const QString &title, const QString &, const QString &)
{
    m_seen.append({Info, title, title});
    const Expected e = next(QStringLiteral("save file: ") + title);
    if (e.what != SaveFile)
        QTest::qFail("a save-file dialog was not expected", __FILE__, __LINE__);
    return e.value;
}

int ScriptedPrompter::choose(const QString &text, const QString &title, const QStringList &)
{
    m_seen.append({Ask, text, title});
    const Expected e = next(text);
    if (e.what != Choice || e.text != text)
        QTest::qFail(qPrintable(QStringLiteral("question differs: got %1, expected %2").arg(text, e.text)), __FILE__, __LINE__);
    return e.value.toInt();
}

QString ScriptedPrompter::folderName(const QString &title, const QString &)
{
    m_seen.append({Info, title, title});
    const Expected e = next(QStringLiteral("folder: ") + title);
    if (e.what != Folder || e.text != title)
        QTest::qFail(qPrintable(QStringLiteral("folder dialog differs: got %1, expected %2").arg(title, e.text)), __FILE__, __LINE__);
    return e.value;
}

namespace {
// The data folder of a first start, built once per test process.
QString cachedDataDir()
{
    // The directory lives until the process exits, and every TempHome copies from it instead of
    // rebuilding the data folder.
    static QTemporaryDir cache;
    static bool built = false;
    if (!built) {
        // ProgramDir is pointed at the cache only while it is built, so EnsureDataFolder writes
        // there. An empty previous value leaves the cache as the program folder.
        const QString saved = ProgramDir();
        SetProgramDir(cache.path());
        AccountSets::EnsureDataFolder();
        // The fixtures start with empty class trees, as a new set does; the classes a first start
        // puts into its ready set are checked on a real first start (tst_walk).
        {
            DbConnection c(QStringLiteral("fixture-classes"));
            c.setParams(AccountSets::LocalParams(AccountSets::LocalPath(QStringLiteral("001"))));
            c.open();
            // Each table is emptied in its own transaction, and its ID counter is restarted at 0.
            for (const char *table : {"ZLSPCLASS", "ZLCUSTOMCLASS", "ZLEMPLOYEECLASS"}) {
                TransactionGuard tx(c);
                c.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
                c.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN ID RESTART WITH 0").arg(QLatin1String(table)));
                tx.commit();
            }
            c.close();
        }
        SetProgramDir(saved.isEmpty() ? cache.path() : saved);
        built = true;
    }
    return cache.path() + QStringLiteral("/data/");
}
}

TempHome::TempHome()
{
    const QString source = cachedDataDir();
    QDir().mkpath(m_dir.path() + QStringLiteral("/data"));
    // Only top-level files are copied; subfolders of the data folder are not. The target is fresh,
    // so QFile::copy never meets an existing file.
    for (const QString &f : QDir(source).entryList(QDir::Files))
        QFile::copy(source + f, m_dir.path() + QStringLiteral("/data/") + f);
    SetProgramDir(m_dir.path());
    AppGlobals &g = G();
    const QString dir = g.programDir;
    // Resetting the globals drops state left by an earlier fixture, but the program folder set
    // just above is kept.
    g = AppGlobals();
    g.programDir = dir;
}

TempHome::~TempHome() = default;

QString TempHome::path() const
{
    return ProgramDir();
}

std::unique_ptr<Tdm> OpenTestDm(const QString &setName)
{
    G().CurDBName = setName;
    G().DBType = DbLocal;
    auto d = std::make_unique<Tdm>();
    // A failed DataModuleCreate gives nullptr, and the module is destroyed.
    if (!d->DataModuleCreate())
        return nullptr;
    return d;
}

std::unique_ptr<DbConnection> PeerConnection(Tdm *d)
{
    auto c = std::make_unique<DbConnection>(QStringLiteral("peer"));
    // The parameters are copied from the module's connection, so this opens a separate session on
    // the same account set.
    c->setParams(d->fdCon->params());
    c->open();
    return c;
}

QVariant Scalar(const QString &sql)
{
    // Uses the global dm, not a module passed in, so a data module must be current. A query with
    // no row gives a null QVariant.
    DbQuery q = dm->fdCon->exec(sql);
    return q.next() ? q.value(0) : QVariant();
}
