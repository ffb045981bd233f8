#pragma once
#include <QString>

class Dataset;
class DbConnection;

// Regenerates the input codes of the rows loaded in a list's dataset (one page): both input
// codes of each row's name (IMCODE, and IMCODE2 read phrase by phrase) are written to the table
// row with the row's key, by one prepared statement executed for all rows inside one
// transaction. Returns the number of rows sent; raises AppError and writes nothing when the
// database refuses.
int RegenerateIMCodes(Dataset *rows, const QString &table, const QString &nameField, const QString &keyField);
