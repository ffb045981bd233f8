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
// Refused while a workstation is attached to the set.
void DeleteSet(const ServerConfig &c, const QString &name);
QStringList ListSubscribers(const ServerConfig &c);
void AddSubscriber(const ServerConfig &c, int id, const QString &key);
// Refused while the subscriber still owns account sets.
void DeleteSubscriber(const ServerConfig &c, int id);
}
