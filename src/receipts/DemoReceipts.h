#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class DbConnection;

// Later payments for the demo data: approved receipts against some of the approved delivery
// bills with money outstanding, paying the rest or a part of it, written through the receipt
// postings. Returns the number of receipts written.
qint64 FillDemoReceipts(DbConnection &conn, int share, quint32 randomStart,
                        const std::function<void(const QString &)> &progress = {});
