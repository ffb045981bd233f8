#include <QApplication>
#include <QTest>

// Runs every test class of this folder in one executable.
int runCoreTests(int argc, char **argv);
int runShellTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    failed += runCoreTests(argc, argv);
    failed += runShellTests(argc, argv);
    return failed;
}
