#include "AppStart.h"
#include "baseinfo/ImportLayouts.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "core/StopSignals.h"
#include "UnitLogin.h"
#include "admin/AutoBackupCommands.h"
#include "UnitMain.h"
#include "forms/UnitProcess.h"
#include "forms/WidgetPrompter.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "app/UnitSelectDB.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QLockFile>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QToolTip>
#include <QTranslator>
#include <memory>

namespace {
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
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString optionHome(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--home") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return QString();
}
}

QString SingleInstanceLockPath()
{
    const QString custom = qEnvironmentVariable("LANHE_LOCK_FILE");
    return custom.isEmpty() ? QDir::tempPath() + QStringLiteral("/lanhe-MainApp.lock") : custom;
}

QLockFile *AcquireSingleInstance(const QString &lockPath)
{
    auto lock = std::make_unique<QLockFile>(lockPath.isEmpty() ? SingleInstanceLockPath() : lockPath);
    lock->setStaleLockTime(0); // stale only when the holding process is gone
    if (!lock->tryLock(0))
        return nullptr;
    g_lock = lock.release();
    return g_lock;
}

void ReleaseSingleInstance()
{
    if (g_lock) {
        g_lock->unlock();
        delete g_lock;
        g_lock = nullptr;
    }
}

QStyle *NewAppStyle()
{
    return new AppStyle;
}

void ApplyApplicationSettings()
{
    QApplication::setApplicationName(QStringLiteral("lanhe"));
    QApplication::setApplicationVersion(QStringLiteral(LANHE_VERSION));
    QApplication::setStyle(NewAppStyle());
    LoadQtTranslations();
    // Numbers: "," groups thousands, "." separates decimals, whatever the system says. Dates and
    // times are always formatted with the fixed patterns of AppGlobals.
    QLocale locale(QLocale::Chinese, QLocale::China);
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
    static QTranslator *qtbase = nullptr;
    if (qtbase)
        return true;
    auto *t = new QTranslator(qApp);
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
    if (width >= 1024 && height >= 768)
        return false;
    ShowInfoMsg(QStringLiteral("您的显示器分辨率较小,为了软件显示效果更佳，建议使用高于该分辨率的显示器"));
    return true;
}

void RemoveOldProgram()
{
    for (const char *name : {"MainAppOld.exe", "MainAppOld"})
        QFile::remove(ProgramDir() + QLatin1String(name));
}

int ReadDBType()
{
    const IniFile ini = SysIni();
    if (!ini.sectionExists(QStringLiteral("SysSet")))
        return DbLocal;
    return ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), DbLocal);
}

int RunApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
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

    if (!AcquireSingleInstance()) {
        ShowInfoMsg(QStringLiteral("应用程序已经运行。 "));
        return 0;
    }
    ApplyApplicationSettings();
    if (QScreen *s = QGuiApplication::primaryScreen())
        CheckScreenSize(s->size().width(), s->size().height());

    QString home = qEnvironmentVariable("LANHE_HOME");
    if (home.isEmpty())
        home = optionHome(argc, argv);
    if (home.isEmpty())
        home = QCoreApplication::applicationDirPath();
    QDir().mkpath(home);
    SetProgramDir(home);
    RemoveOldProgram();
    EnsureImportTemplates();
    G().DBType = ReadDBType();

    int rc = 0;
    {
        DbConnection *reg = nullptr;
        {
            TfrmSelectDB chooser;
            if (chooser.FormCreate())
                chooser.exec();
            if (!chooser.CanLogin || StopSignals::requested()) {
                ReleaseSingleInstance();
                return 0;
            }
            reg = chooser.takeRegister();
        }
        Tdm data(reg);
        if (StopSignals::requested() || !data.DataModuleCreate()) {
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
        TfrmMain main;
        main.FormCreate();
        main.ShowHomePage();
        if (QScreen *s = QGuiApplication::primaryScreen())
            main.setGeometry(s->availableGeometry()); // where no window manager maximizes
        main.showMaximized();
        rc = StopSignals::requested() ? 0 : app.exec();
    }
    ReleaseSingleInstance();
    return rc;
}
