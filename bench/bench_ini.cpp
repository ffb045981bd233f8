// Reading a settings file of 20,000 keys (ten sections of 2,000): the first read, which parses,
// and the reads that follow through the same object.
#include "core/IniFile.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Reading a settings file of 20,000 keys (ten sections of 2,000): the first read, which parses,\nand the reads that follow through the same object."));
    p.addHelpOption();
    p.process(app);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/SysSet.ini");
    QByteArray text;
    // Ten sections of 2000 keys each. Key k of Section s holds s * 2000 + k, so Section9/Key1999
    // holds 19999.
    for (int s = 0; s < 10; ++s) {
        text += "[Section" + QByteArray::number(s) + "]\n";
        for (int k = 0; k < 2000; ++k)
            text += "Key" + QByteArray::number(k) + '=' + QByteArray::number(s * 2000 + k) + '\n';
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return 1;
    f.close();

    for (int round = 0; round < 3; ++round) {
        // A new object each round, so the first read parses the file again.
        IniFile ini(path);
        QElapsedTimer t;
        t.start();
        // Asked in lower case, while the file spells Section9 and Key1999. The printed check sum
        // shows what came back.
        int sum = ini.readInteger(QStringLiteral("section9"), QStringLiteral("key1999"), 0);
        const double first = t.nsecsElapsed() / 1e6;
        // Further reads until 20,000 are done or two seconds have passed.
        t.restart();
        int reads = 0;
        // Stops at 20,000 reads or 2000 ms, whichever comes first.
        while (reads < 20000 && t.elapsed() < 2000) {
            // The key name is asked in upper case, while the file writes Key.
            sum += ini.readInteger(QStringLiteral("Section%1").arg(reads % 10), QStringLiteral("KEY%1").arg(reads % 2000), 0);
            ++reads;
        }
        // Microseconds per read. For example, 20,000 reads in 10 ms give 0.5 us.
        const double each = t.nsecsElapsed() / 1e3 / reads;
        std::printf("20,000 keys: first read %9.3f ms, then %10.3f us per read (%d reads, check %d)\n", first, each, reads, sum);
    }
    return 0;
}
