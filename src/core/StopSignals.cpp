/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of a stop callback from the Qt event loop. The
 * handler only sets a flag and writes one byte into a socket pair. A QSocketNotifier on the other
 * end reads that byte in the event loop and runs the callback, where ordinary code may run.
 */
#include "StopSignals.h"
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
bool g_installed = false;
volatile sig_atomic_t g_requested = 0;
std::function<void()> g_onStop;

void onSignal(int)
{
    g_requested = 1;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_fds[0], &c, 1);
}

void setHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}
}

namespace StopSignals {

void install(std::function<void()> onStop)
{
    g_onStop = std::move(onStop);
    if (!g_installed) {
        // If the socket pair cannot be made, no handler is set and the signals keep their previous
        // behaviour.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
            return;
        auto *notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char c;
            [[maybe_unused]] auto n = ::read(g_fds[1], &c, 1);
            if (g_onStop)
                g_onStop();
        });
        g_installed = true;
    }
    setHandlers();
}

void reassert()
{
    if (g_installed)
        setHandlers();
}

bool requested() { return g_requested != 0; }

}
