#pragma once
#include <QString>

// Where the program folder is when --home and LANHE_HOME name none. A program run from the folder
// it was built in keeps its program folder there; an installed one (its folder is the install's
// bin folder or cannot be written) keeps it in the user's data folder: $XDG_DATA_HOME/lanhe,
// by default ~/.local/share/lanhe.
bool IsInstalledProgram(const QString &exeDir, const QString &installBinDir);
QString DefaultProgramDir(const QString &exeDir, const QString &installBinDir);

// The program folder of this run: the --home option, else LANHE_HOME, else DefaultProgramDir()
// for the running executable.
QString ChooseProgramDir(const QString &homeOption);

// The folder of the operating manual (index.html and its pages), or an empty text when it is
// not there: LANHE_MANUAL when set, else the installed manual for an installed program, else the
// manual of the source tree the program was built from (then the installed one).
QString ManualDir();

// The embedded engine keeps its lock files in one folder per machine (/tmp/firebird), made with
// the owner and modes of whichever account used it first; another account then cannot open any
// database. The program gives its engine a lock folder of the user's own, unless FIREBIRD_LOCK
// already names one: $XDG_RUNTIME_DIR/lanhe/firebird, else <cache folder>/lanhe/firebird.
// Two engines with different lock folders still keep out of each other: the engine (in its
// default mode) locks the database file itself for the one process that opened it.
// Must run before the first database call. Returns the folder in use (empty: the engine's own).
QString UseOwnEngineLockDir();
