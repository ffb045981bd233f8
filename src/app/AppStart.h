#pragma once
#include <QString>

class QLockFile;
class QStyle;

// --version and --help print to stdout and return 0, before any window or display is needed;
// -1 for any other command line.
int PrintCommandLineInfo(int argc, char **argv);
// Anything but "--home DIR" left after Qt took its own options: a Chinese usage line on stderr
// and 2; -1 when the command line is fine.
int CheckCommandLine(int argc, char **argv);
// The start-up sequence of the program, from the single-instance check to the message loop.
int RunApplication(int argc, char **argv);

// One instance per machine: a lock file that a crashed process does not leave blocking.
// Returns null when another running instance holds it.
QLockFile *AcquireSingleInstance(const QString &lockPath = QString());
void ReleaseSingleInstance();
QString SingleInstanceLockPath();

// Fixed formats and look for the whole run (fonts, hints, password boxes, Qt's own texts).
void ApplyApplicationSettings();
// The program's style: the system's, with "*" in password boxes.
QStyle *NewAppStyle();
// Qt's own texts (file dialogs, the edit boxes' context menu) in Chinese; false when Qt's
// translations are not installed.
bool LoadQtTranslations();
// Warns on a screen below 1024 x 768; true when the warning was shown.
bool CheckScreenSize(int width, int height);
// Removes a left-over "MainAppOld" from the program folder; errors are ignored.
void RemoveOldProgram();
// DBType from SysSet.ini, 326 when the file or its SysSet section is missing.
int ReadDBType();
