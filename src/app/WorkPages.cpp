#include "WorkPages.h"
#include "UnitAbout.h"
#include "UnitModWenTi.h"
#include "db/UnitModPWD.h"
#include "db/UnitUserManager.h"
#include <QList>

namespace {
template <class T>
WorkPages::PageFactory page()
{
    return [] { return new T; };
}

template <class T>
WorkPages::Command dialog()
{
    return [](QWidget *mainWindow) {
        T form(mainWindow);
        form.exec();
    };
}

const QList<WorkPages::Entry> &table()
{
    // One line per built page or dialog.
    static const QList<WorkPages::Entry> entries = {
        {QStringLiteral("mmOperMan"), page<TfrmUserManager>(), {}},
        {QStringLiteral("mmModWenTi"), {}, dialog<TfrmModWenTi>()},
        {QStringLiteral("mmModPas"), {}, dialog<TfrmModPWD>()},
        {QStringLiteral("mmAbout"), {}, dialog<TfrmAbout>()},
    };
    return entries;
}
}

const WorkPages::Entry *WorkPages::Find(const QString &entryName)
{
    for (const Entry &e : table())
        if (e.name.compare(entryName, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}
