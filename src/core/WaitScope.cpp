/*
 * Forwards each wait call to one process-wide indicator that install swaps, returning the old one;
 * with none installed nothing happens and keepWaiting answers true.
 */
#include "WaitScope.h"

namespace {
WaitIndicator *g_indicator = nullptr;
}

WaitIndicator *WaitIndicator::instance() { return g_indicator; }

WaitIndicator *WaitIndicator::install(WaitIndicator *w)
{
    WaitIndicator *old = g_indicator;
    g_indicator = w;
    return old;
}

// Keeps the indicator present at construction, so end reaches the one that began.
WaitScope::WaitScope(const QString &text) : m_ind(g_indicator)
{
    if (m_ind)
        m_ind->begin(text, !text.trimmed().isEmpty());
}

WaitScope::~WaitScope()
{
    if (m_ind)
        m_ind->end();
}

void WaitScope::progress(const QString &text)
{
    if (m_ind)
        m_ind->progress(text);
}

void WaitScope::tick()
{
    if (g_indicator)
        g_indicator->tick();
}

bool WaitScope::keepWaiting(const QString &text)
{
    return g_indicator ? g_indicator->keepWaiting(text) : true;
}
