#include "ReportHook.h"

namespace {
ReportHook::ShowFn &registered()
{
    static ReportHook::ShowFn fn;
    return fn;
}
}

void ReportHook::Set(ShowFn show)
{
    registered() = std::move(show);
}

bool ReportHook::IsSet()
{
    return bool(registered());
}

void ReportHook::ShowReport(QWidget *parent, const ReportRequest &request)
{
    if (registered())
        registered()(parent, request);
}
