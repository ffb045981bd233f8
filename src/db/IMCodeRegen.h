#pragma once
#include <QString>

class Dataset;

// Regenerates the input codes of the rows loaded in a list's dataset (one page): the input code
// of each row's name is written to IMCODE of the table row with the row's key, by one prepared
// statement executed for all rows inside one transaction. Returns the number of rows sent;
// raises AppError and writes nothing when the database refuses.
int RegenerateIMCodes(Dataset *rows, const QString &table, const QString &nameField, const QString &keyField);
