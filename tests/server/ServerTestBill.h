#pragma once
#include "bills/BillCalc.h"
#include <QDate>

// A checked delivery bill of `lines` lines for customer K00001, as the entry form hands it over.
inline Bill ServerTestBill(int lines, const QString &qty = QStringLiteral("2.5"), const QString &price = QStringLiteral("10"))
{
    BillEntry e;
    e.head.handler = QStringLiteral("张伟");
    e.head.date = QDate::currentDate();
    e.customer = QStringLiteral("K00001)O'Brien 五金");
    e.getedMoney = QStringLiteral("0");
    for (int i = 0; i < lines; ++i) {
        BillRow r;
        r[ColSh] = QString::number(i + 1);
        r[ColCode] = QStringLiteral("S%1").arg(i);
        r[ColName] = QStringLiteral("螺丝 'A'");
        r[ColQty] = qty;
        r[ColPrice] = price;
        r[ColRate] = QStringLiteral("1");
        RecalcRow(r, BillFormats());
        e.rows.append(r);
    }
    Bill b;
    const BillCheck c = CheckBill(e, &b);
    if (!c.ok())
        qFatal("bad test bill: %s", qPrintable(c.message));
    return b;
}
