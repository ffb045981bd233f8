/*
 * Runs the program's start-up in a fixed order: command-line handling, a single-instance lock, the
 * application-wide look and locale, the choice of program folder, then the account-set chooser,
 * the data module, the login and the main window. Any of these stages can end the run with 0. The
 * lock lives in g_lock between AcquireSingleInstance and ReleaseSingleInstance, and each return
 * after the lock is taken releases it first. A temporary message handler covers only the
 * construction of QApplication, and the stop-signal handler lets a logout or kill end any stage
 * without questions.
 */
#include "AppStart.h"
#include "baseinfo/ImportLayouts.h"
#include "core/AppGlobals.h"
#include "core/ProgramHome.h"
#include "core/Prompter.h"
#include "core/StopSignals.h"
#include "UnitLogin.h"
#include "admin/AutoBackupCommands.h"
#include "UnitMain.h"
#include "forms/FormRoutines.h"
#include "forms/UnitProcess.h"
#include "forms/WidgetPrompter.h"
#include "db/DbConnection.h"
#include "db/SaleSummary.h"
#include "db/UnitDm.h"
#include "app/UnitSelectDB.h"
#include "UnitNetConfig.h"
#include "UnitYunConfig.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLockFile>
#include <QPalette>
#include <QProxyStyle>
#include <QSaveFile>
#include <QScreen>
#include <QToolTip>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// The lock held by this process, owned here from AcquireSingleInstance until
// ReleaseSingleInstance; null while none is held.
QLockFile *g_lock = nullptr;

// Password boxes show a "*" for every character typed.
class AppStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        // Every other hint is answered by the wrapped system style unchanged.
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// After a failed connection of a server kind: its settings, to be corrected for the next start.
void ShowServerConfig()
{
    // For a local database type neither dialog opens and nothing is shown.
    if (G().DBType == DbNetwork) {
        TfrmNetConfig dlg;
        dlg.exec();
    } else if (G().DBType == DbInternet) {
        TfrmYunConfig dlg;
        dlg.exec();
    }
}

QString optionHome(int argc, char **argv)
{
    // Returns the value after the first "--home", or an empty string. A trailing "--home" with no
    // value is skipped because the loop stops one short of argc: for argv {"lanhe","--home"} the
    // test 2 < 2 fails at once.
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--home") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return QString();
}

const char *UsageLine = "用法：lanhe [--home 文件夹] [--version] [--help]\n";

const char *HelpText =
    "用法：lanhe [--home 文件夹] [--version] [--help]\n"
    "岚禾销售送货单软件：商品、客户、员工、销售送货单、收款单、查询、打印和备份。\n"
    "\n"
    "  --home 文件夹  程序文件夹（SysSet.ini、data/、GridDB/、Backup/、Excel/），不存在时建立；\n"
    "                 也可由环境变量 LANHE_HOME 指定\n"
    "  -v, --version  显示版本后退出\n"
    "  -h, --help     显示本说明后退出\n"
    "\n"
    "未指定程序文件夹时，安装的程序使用 $XDG_DATA_HOME/lanhe（默认 ~/.local/share/lanhe），\n"
    "从编译目录运行的程序使用它所在的文件夹。\n";

// With LANHE_READY_FILE set, the program folder is written into that file once the chooser is on
// screen, so that a script which started the program knows it is up.
void AnnounceWhenShown(QWidget *chooser)
{
    const QString path = qEnvironmentVariable("LANHE_READY_FILE");
    // An unset or empty variable means no file is written at all.
    if (path.isEmpty())
        return;
    // The zero-delay timer fires only once chooser.exec() has started the event loop. It is tied
    // to the chooser, so it is dropped if the chooser is destroyed first.
    QTimer::singleShot(0, chooser, [chooser, path] {
        if (!chooser->isVisible())
            return;
        // QSaveFile writes to a temporary file and renames it on commit, so a waiting script never
        // reads a half-written line.
        QSaveFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(ProgramDir().toUtf8() + '\n');
            f.commit();
        }
    });
}
}

int PrintCommandLineInfo(int argc, char **argv)
{
    // Runs before QApplication exists, so no display is needed and Qt's own options are passed
    // over. "--home" skips its value, so "lanhe --home -v" takes "-v" as the folder and returns
    // -1.
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (qstrcmp(a, "--home") == 0) {
            ++i;
        } else if (qstrcmp(a, "--version") == 0 || qstrcmp(a, "-v") == 0) {
            std::printf("lanhe %s\n", LANHE_VERSION);
            return 0;
        } else if (qstrcmp(a, "--help") == 0 || qstrcmp(a, "-h") == 0) {
            std::fputs(HelpText, stdout);
            return 0;
        }
    }
    return -1;
}

int CheckCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // A "--home" pair counts only with a non-empty folder. The first argument that is not such
        // a pair ends the check with 2, so only one bad option is ever reported.
        if (qstrcmp(argv[i], "--home") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            ++i;
            continue;
        }
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // This branch covers "--home" given last or followed by an empty string.
        if (arg == QLatin1String("--home"))
            std::fputs("lanhe：选项“--home”后面缺少程序文件夹。\n", stderr);
        else
            std::fprintf(stderr, "lanhe：无法识别的选项“%s”。\n", argv[i]);
        std::fputs(UsageLine, stderr);
        std::fputs("（lanhe --help 显示全部说明）\n", stderr);
        return 2;
    }
    return -1;
}

namespace {
// The handler that was active before StartupMessageHandler. Messages are chained to it, and it is
// put back once QApplication is built.
QtMessageHandler g_previousHandler = nullptr;

// Qt ends the process (abort, status 134) when no platform plugin can start, as without a
// display. While the application object is made, that end becomes a Chinese message and 1.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Every message is passed on first, so Qt's own fatal text is still logged before the Chinese
    // one.
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type == QtFatalMsg) {
        std::fputs("lanhe：无法打开程序窗口：找不到可用的图形显示（DISPLAY）。"
                   "请在图形桌面中启动本程序，或检查 DISPLAY 的设置。\n", stderr);
        std::fflush(stderr);
        // _Exit skips atexit handlers and static destructors and does not flush stdio, which is
        // why stderr is flushed just above.
        std::_Exit(1);
    }
}
}

QString SingleInstanceLockPath()
{
    const QString custom = qEnvironmentVariable("LANHE_LOCK_FILE");
    // LANHE_LOCK_FILE, when set and non-empty, replaces the default lock file in the system
    // temporary folder.
    return custom.isEmpty() ? QDir::tempPath() + QStringLiteral("/lanhe-MainApp.lock") : custom;
}

QLockFile *AcquireSingleInstance(const QString &lockPath)
{
    auto lock = std::make_unique<QLockFile>(lockPath.isEmpty() ? SingleInstanceLockPath() : lockPath);
    lock->setStaleLockTime(0); // stale only when the holding process is gone
    // tryLock(0) returns at once instead of waiting. On failure the unique_ptr deletes the lock
    // object and g_lock is left untouched.
    if (!lock->tryLock(0))
        return nullptr;
    g_lock = lock.release();
    return g_lock;
}

void ReleaseSingleInstance()
{
    // Does nothing when no lock is held, so every exit path may call it.
    if (g_lock) {
        g_lock->unlock();
        delete g_lock;
        g_lock = nullptr;
    }
}

QStyle *NewAppStyle()
{
    // QApplication::setStyle takes ownership of the returned style.
    return new AppStyle;
}

void ApplyApplicationSettings()
{
    QApplication::setApplicationName(QStringLiteral("lanhe"));
    QApplication::setApplicationVersion(QStringLiteral(LANHE_VERSION));
    // The style is set before any window is made, so every password box gets the "*" character.
    QApplication::setStyle(NewAppStyle());
    KeepWindowsOnScreen();
    // The installed program's icon (hicolor theme); a build tree has none.
    if (QIcon::hasThemeIcon(QStringLiteral("lanhe")))
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("lanhe")));
    LoadQtTranslations();
    // Numbers: "," groups thousands, "." separates decimals, whatever the system says. Dates and
    // times are always formatted with the fixed patterns of AppGlobals.
    QLocale locale(QLocale::Chinese, QLocale::China);
    // DefaultNumberOptions leaves group separators on, so 1234567.5 is formatted as "1,234,567.5".
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale::setDefault(locale);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    QApplication::setFont(font);
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipText, Qt::red);
    QToolTip::setPalette(tip);
}

bool LoadQtTranslations()
{
    // The static pointer makes each later call return true without installing a second translator.
    static QTranslator *qtbase = nullptr;
    if (qtbase)
        return true;
    // Parented to the application object, so a QCoreApplication must already exist; the translator
    // is freed along with it.
    auto *t = new QTranslator(QCoreApplication::instance());
    // Looks for "qtbase_" followed by the Chinese locale's name in Qt's installed translations
    // folder.
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qtbase = t;
    return true;
}

bool CheckScreenSize(int width, int height)
{
    // Both sizes must reach the limit: 1366 x 768 passes silently, while 1280 x 720 shows the
    // warning and returns true.
    if (width >= 1024 && height >= 768)
        return false;
    ShowInfoMsg(QStringLiteral("您的显示器分辨率较小,为了软件显示效果更佳，建议使用高于该分辨率的显示器"));
    return true;
}

void RemoveOldProgram()
{
    // Both the Windows and the plain file name are tried; QFile::remove simply fails when the file
    // is absent.
    for (const char *name : {"MainAppOld.exe", "MainAppOld"})
        QFile::remove(ProgramDir() + QLatin1String(name));
}

int ReadDBType()
{
    const IniFile ini = SysIni();
    // A missing section gives DbLocal; a missing DBType key inside the section also falls back to
    // DbLocal through the default.
    if (!ini.sectionExists(QStringLiteral("SysSet")))
        return DbLocal;
    return ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), DbLocal);
}

int RunApplication(int argc, char **argv)
{
    if (const int rc = PrintCommandLineInfo(argc, argv); rc >= 0)
        return rc;
    UseOwnEngineLockDir();
    // Installed only for the construction of QApplication, where a missing display would abort;
    // the next line restores the previous handler.
    g_previousHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication app(argc, argv); // takes Qt's own options (-style, -platform ...) out of argv
    qInstallMessageHandler(g_previousHandler);
    if (const int rc = CheckCommandLine(argc, argv); rc >= 0)
        return rc;
    WidgetPrompter prompter;
    Prompter::install(&prompter);
    ProcessIndicator waitWindow;
    WaitIndicator::install(&waitWindow);
    // A logout or kill: undo what is open, leave every window without questions, exit with 0.
    StopSignals::install([] {
        DbConnection::shutdownAll();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<QDialog *>(w); dlg && dlg->isVisible())
                dlg->reject();
        QCoreApplication::exit(0);
    });

    // Taken after QApplication exists, so the "already running" box can be shown; the second
    // instance leaves with 0.
    if (!AcquireSingleInstance()) {
        ShowInfoMsg(QStringLiteral("应用程序已经运行。 "));
        return 0;
    }
    // Applied only once this process holds the lock, so a second instance changes nothing.
    ApplyApplicationSettings();
    if (QScreen *s = QGuiApplication::primaryScreen())
        CheckScreenSize(s->size().width(), s->size().height());

    // ChooseProgramDir gets an empty string when no "--home" was given. The folder is set before
    // SysSet.ini is read, so ReadDBType sees the chosen folder's file.
    const QString home = ChooseProgramDir(optionHome(argc, argv));
    QDir().mkpath(home);
    SetProgramDir(home);
    RemoveOldProgram();
    EnsureImportTemplates();
    G().DBType = ReadDBType();

    int rc = 0;
    {
        DbConnection *reg = nullptr;
        {
            // Scoped so the chooser is destroyed before the data module opens. The register
            // connection is taken out of it first and handed to Tdm.
            TfrmSelectDB chooser;
            if (chooser.FormCreate()) {
                AnnounceWhenShown(&chooser);
                chooser.exec();
            } else {
                ShowServerConfig();
            }
            if (!chooser.CanLogin || StopSignals::requested()) {
                ReleaseSingleInstance();
                return 0;
            }
            reg = chooser.takeRegister();
        }
        Tdm data(reg);
        // When a stop was requested, DataModuleCreate is never called because of the
        // short-circuit.
        if (StopSignals::requested() || !data.DataModuleCreate()) {
            if (data.ConnectFailed)
                ShowServerConfig();
            ReleaseSingleInstance();
            return 0;
        }
        {
            TfrmLogin login;
            login.exec();
            if (!login.CanLogin() || StopSignals::requested()) {
                ReleaseSingleInstance();
                return 0;
            }
        }
        AutoBackupCommands::AtStart();
        data.RefreshStatisticsIfOld();
        SaleSummary::StartKeeper(data.fdCon->params());
        TfrmMain main;
        main.FormCreate();
        main.ShowHomePage();
        if (QScreen *s = QGuiApplication::primaryScreen())
            main.setGeometry(s->availableGeometry()); // where no window manager maximizes
        main.showMaximized();
        // A stop requested while the main window was being built skips the message loop and
        // returns 0.
        rc = StopSignals::requested() ? 0 : app.exec();
    }
    // TfrmMain and Tdm are destroyed when the block above ends, before the lock is released.
    ReleaseSingleInstance();
    return rc;
}
