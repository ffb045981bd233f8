#pragma once
#include "DbConnection.h"
#include <QString>
#include <QStringList>

// Files and connections of the account sets: the template, the register and the sets themselves.
namespace AccountSets {
QString TemplatePath();              // data/lhSale.FDB
QString RegisterPath();              // data/MUTILDB.FDB
QString LocalPath(const QString &name);
// The password a new account set gets (the setting DBDefaultPwd, "938" unless changed).
QString DefaultPassword();

// Prepares the data folder at start: makes the template and the register when they are missing
// and brings the register in line with the set files after an interrupted run. Temporary files
// left behind are removed; a set file without a register row is registered with the default
// password; a missing register is rebuilt from the set files (a first start gets one ready set
// "001"). Raises AppError (SchemaUpgrade::TooNew for a register of a later program version).
// With `keepOpen`, the register stays open in that connection, so the caller need not attach again.
void EnsureDataFolder(DbConnection *keepOpen = nullptr);
// The names of the account-set files in the data folder (not the template, not the register).
QStringList SetFilesOnDisk();
// Forces a written file, or a folder's entries after a rename, onto the disk; AppError otherwise.
void SyncToDisk(const QString &path);
// Where a file is built before it gets its name: hidden, in the same folder, ".<name>.part".
QString PartPath(const QString &path);
// A new empty database from the schema scripts at path (written under a temporary name first).
void CreateAccountSetFile(const QString &path);
void CreateRegisterFile(const QString &path);
// Runs the statements of a script (separated by ";" at line ends) in one transaction.
void RunScript(DbConnection &conn, const QString &script);
// The statements of a script, without comments and terminators.
QStringList ScriptStatements(const QString &script);
QString Script(const QString &name); // the text of a script carried by the program
// Inserts the report templates a new set carries (data/reports, "<kind>/<name>"), skipping names
// the set already has.
void InsertDefaultReports(DbConnection &conn);
// The same for only these templates ("0/送货单"): a template added to the program reaches older
// sets without bringing back defaults their users deleted.
void InsertDefaultReportsOnly(DbConnection &conn, const QStringList &only);

// The connection kinds' parameters for the register and for an account set.
ConnectionParams LocalParams(const QString &path);
// Server kinds: host and port from SysSet.ini (network) or the access key (internet).
struct ServerAccess { QString host; int port = 9291; QString user; QString password; QString error; };
ServerAccess NetworkAccess();
ServerAccess InternetAccess(const QString &cloudKey);
ConnectionParams ServerParams(const ServerAccess &a, const QString &database);
// Attaches with params and reads the tables every account set has (ZLCOMPANY, BUSBILL, REPORTS);
// AppError when it is no account set of this program, or one of a newer version.
void CheckAccountSetFile(const ConnectionParams &params);

// Adds a register row for a new account set; the password is stored as a salted hash.
void AddRegisterRow(DbConnection &reg, const QString &name, const QString &note, const QString &password);
// A new account set from the template: copied under the temporary name, renamed when complete,
// then registered. A stop before the rename leaves only the temporary file, one after it a set
// file that EnsureDataFolder registers at the next start: never a half-made set under a name.
void CreateAccountSet(DbConnection &reg, const QString &name, const QString &note, const QString &password);
}
