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
