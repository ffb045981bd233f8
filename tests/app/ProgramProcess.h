#pragma once
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The environment for starting the program itself offscreen: a screen of a usual size (so that
// the start shows no warning about a small one) and a single-instance lock of its own.
inline QProcessEnvironment ProgramEnvironment(const QTemporaryDir &dir)
{
    QFile screens(dir.filePath(QStringLiteral("screens.json")));
    if (screens.open(QIODevice::WriteOnly))
        screens.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1600,"height":1000,"logicalDpi":96}]})");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
    env.insert(QStringLiteral("LANHE_LOCK_FILE"), dir.filePath(QStringLiteral("MainApp.lock")));
    return env;
}
