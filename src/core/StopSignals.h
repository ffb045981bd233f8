#pragma once
#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP (a desktop logout, kill, Ctrl+C) into an orderly stop on the
// event loop: the handler only writes a byte to a socket; onStop runs in the normal flow.
namespace StopSignals {
// Needs a running QCoreApplication for the stop to be delivered.
void install(std::function<void()> onStop);
// Puts the handlers back after a library replaced them (the database client does on attach).
void reassert();
bool requested();
}
