#pragma once
#include "DbConnection.h"
#include "core/AppError.h"

// Schema versions of the account sets and the register, kept in the one-row table LHSCHEMA.
// Files made before the table existed count as version 0.
namespace SchemaUpgrade {
enum Kind { AccountSet, Register };

// Raised for a file written by a later version of the program; nothing was changed.
class TooNew : public AppError
{
public:
    TooNew();
};

int CurrentVersion(Kind kind);
int FileVersion(DbConnection &conn);
// Brings an older file to the current version in one transaction; raises TooNew for a newer one.
void Upgrade(DbConnection &conn, Kind kind);

// Sets IMCODE2 of every goods item, customer and employee from its name and IMCODE, in the
// caller's transaction. Returns the number of rows given a second code (the others keep NULL).
int FillIMCode2(DbConnection &conn);
}
