#pragma once
#include <QObject>
#include <functional>

// Test classes register themselves; one main per test program runs them all.
//   class TestX : public QObject { ... };
//   LANHE_TEST_CLASS(TestX)
int RegisterTestClass(const char *name, std::function<QObject *()> make);

#define LANHE_TEST_CLASS(Class) \
    static const int lanheRegistered##Class = RegisterTestClass(#Class, [] { return new Class; });
