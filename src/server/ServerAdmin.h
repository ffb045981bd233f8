#pragma once
#include "ServerConfig.h"
#include <QStringList>

// The administrator's commands on the server machine (run as the user that owns the data folder).
// Each raises AppError with the reason.
namespace ServerAdmin {
// The register and the template in the data folder, when missing (the server must not be using them).
void Init(const ServerConfig &c);
// "name<TAB>date<TAB>subscriber<TAB>note" per account set.
QStringList ListSets(const ServerConfig &c);
// A new account set (file and register row); subscriber 0: for the network kind only.
void CreateSet(const ServerConfig &c, const QString &name, const QString &note, int subscriber);
// A new account set from a database file or a backup (".fbz") of this program, checked first,
// brought to this program's version.
void ImportSet(const ServerConfig &c, const QString &name, const QString &source, int subscriber);
// The registered set replaced by a database file or backup, checked first; the set as it was is
// backed up into the backup folder before. Refused while a workstation is attached. Returns lines to show.
QStringList RestoreSet(const ServerConfig &c, const QString &name, const QString &source);
// Refused while a workstation is attached to the set.
void DeleteSet(const ServerConfig &c, const QString &name);
QStringList ListSubscribers(const ServerConfig &c);
// The key must pass KeyProblem; the subscriber's own database user is created with its password.
void AddSubscriber(const ServerConfig &c, int id, const QString &key);
// A generated key for host ("name-or-address[/database port]"): a new subscriber, or a new key
// and password for an existing one (its old key stops working). Returns the key.
QString NewKey(const ServerConfig &c, int id, const QString &host);
// Why a key may not be used (empty: it may): a key without its own database user would connect
// as SYSDBA; the password must be long and varied. The folder service refuses such keys.
QString KeyProblem(const QString &key);
// Refused while the subscriber still owns account sets.
void DeleteSubscriber(const ServerConfig &c, int id);
// Brings the register, the template and every registered account set to this program's schema
// version (a subscriber's own database user may not), and gives each subscriber's user the
// objects of its sets anew. One line per file: "name<TAB>from -> to", "name<TAB>已是最新版本" or
// "name<TAB>失败：reason"; *failed tells whether any file failed (the others are done).
QStringList Upgrade(const ServerConfig &c, bool *failed);
}
