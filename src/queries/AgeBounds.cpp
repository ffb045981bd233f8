/*
 * Stores the three ageing bounds as one comma-separated value in the system ini, and derives the
 * bucket titles and the start dates from them.
 */
#include "AgeBounds.h"
#include "core/AppGlobals.h"
#include "core/IniFile.h"

namespace {
const QString Section = QStringLiteral("SysSet"), Key = QStringLiteral("AgeDays");
}

QStringList AgeBounds::Titles() const
{
    return {QStringLiteral("0-%1天").arg(d1), QStringLiteral("%1-%2天").arg(d1 + 1).arg(d2),
            QStringLiteral("%1-%2天").arg(d2 + 1).arg(d3), QStringLiteral("%1天以上").arg(d3)};
}

QDate AgeBounds::Start(int bucket, const QDate &asOf) const
{
    // Bucket 0 uses d1, bucket 1 d2, and any other number d3; with the defaults bucket 1 starts 60
    // days before asOf.
    const int days = bucket == 0 ? d1 : bucket == 1 ? d2 : d3;
    return asOf.addDays(-days);
}

AgeBounds AgeBounds::Load()
{
    const QStringList parts = SysIni().readString(Section, Key, QString()).split(QLatin1Char(','));
    AgeBounds b;
    // A missing key reads as an empty string, which splits into one part and gives the defaults.
    if (parts.size() != 3)
        return b;
    bool ok[3] = {};
    AgeBounds read{parts[0].trimmed().toInt(&ok[0]), parts[1].trimmed().toInt(&ok[1]), parts[2].trimmed().toInt(&ok[2])};
    // Any part that is not an integer, or bounds such as "60,30,90" that fail IsValid, give the
    // defaults.
    return ok[0] && ok[1] && ok[2] && read.IsValid() ? read : b;
}

void AgeBounds::Save() const
{
    SysIni().writeString(Section, Key, QStringLiteral("%1,%2,%3").arg(d1).arg(d2).arg(d3));
}
