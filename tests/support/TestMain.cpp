/*
 * Keeps a process-wide list of test-class factories that LANHE_TEST_CLASS fills during static
 * initialization. main then runs each registered class through QTest, in registration order, under
 * one QApplication.
 */
#include "TestMain.h"
#include <QApplication>
#include <QTest>
#include <memory>
#include <vector>

namespace {
std::vector<std::pair<const char *, std::function<QObject *()>>> &registry()
{
    // A function-local static is built on first use, so registrations from other files' static
    // initializers never reach an unconstructed list.
    static std::vector<std::pair<const char *, std::function<QObject *()>>> r;
    return r;
}
}

int RegisterTestClass(const char *name, std::function<QObject *()> make)
{
    registry().emplace_back(name, std::move(make));
    return int(registry().size());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    // LANHE_TEST_ONLY=TestDb runs one class of the program.
    const QByteArray only = qgetenv("LANHE_TEST_ONLY");
    for (auto &[name, make] : registry()) {
        if (!only.isEmpty() && only != name)
            continue;
        std::unique_ptr<QObject> t(make());
        failed += QTest::qExec(t.get(), argc, argv);
    }
    // Any nonzero failure total gives exit code 1.
    return failed == 0 ? 0 : 1;
}
