#pragma once
#include "DbConnection.h"
#include <QString>

// Files and connections of the account sets: the template, the register and the sets themselves.
namespace AccountSets {
QString TemplatePath();              // data/lhSale.FDB
QString RegisterPath();              // data/MUTILDB.FDB
QString LocalPath(const QString &name);
// The password a new account set gets (the setting DBDefaultPwd, "938" unless changed).
QString DefaultPassword();

// Creates the data folder, the template and the register when they are missing. A register made
// here lists one ready account set. Raises AppError; a file that could not be completed is removed.
void EnsureDataFolder();
// A new empty database from the schema scripts at path (written under a temporary name first).
void CreateAccountSetFile(const QString &path);
void CreateRegisterFile(const QString &path);
// Runs the statements of a script (separated by ";" at line ends) in one transaction.
void RunScript(DbConnection &conn, const QString &script);
QString Script(const QString &name); // the text of a script carried by the program

// The connection kinds' parameters for the register and for an account set.
ConnectionParams LocalParams(const QString &path);
// Server kinds: host and port from SysSet.ini (network) or the access key (internet).
struct ServerAccess { QString host; int port = 9291; QString user; QString password; QString error; };
ServerAccess NetworkAccess();
ServerAccess InternetAccess(const QString &cloudKey);
// The server's data folder from its folder service on port 9290 (one line after "dir").
QString AskServerDataDir(const QString &host, int timeoutMs = 10000);
ConnectionParams ServerParams(const ServerAccess &a, const QString &database);

// Adds a register row for a new account set; the password is stored as a salted hash.
void AddRegisterRow(DbConnection &reg, const QString &name, const QString &note, const QString &password);
}
