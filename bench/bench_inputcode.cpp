// Input codes of a million typical names (2 to 12 characters, Chinese mixed with letters and
// digits), as the forms make them: Unicode to GBK, then flags 2 and at most 255 characters; and
// the second code, read phrase by phrase.
#include "baseinfo/InputCode.h"
#include <QStringList>
#include <chrono>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <random>

// The fixed seed gives the same names on every run. Each name is 2 to 12 characters long. Each
// character comes from the Chinese set when kind < 75, about 75 times in 100, and from the letters
// and digits otherwise.
static QStringList makeNames(int count)
{
    const QString chinese = QStringLiteral(
        "银行存款现金应收账款商品库存北京上海广州深圳天津重庆有限公司贸易科技发展电子电器五金"
        "建材服装鞋帽食品饮料烟酒日用百货家具文具办公用品汽车配件钢材水泥玻璃油漆塑料化工医药"
        "器械张王李赵刘陈杨黄周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡"
        "余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史"
        "红黄蓝绿黑白大中小号型规格米克千升箱包袋瓶盒只台套件");
    const QString ascii = QStringLiteral("ABCDEFGHJKLMNPRSTUVWXYZabcdefghkmnpstxyz0123456789");
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> length(2, 12), kind(0, 99);
    std::uniform_int_distribution<int> pickChinese(0, int(chinese.size()) - 1);
    std::uniform_int_distribution<int> pickAscii(0, int(ascii.size()) - 1);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int n = length(rng); n > 0; --n)
            name += kind(rng) < 75 ? chinese[pickChinese(rng)] : ascii[pickAscii(rng)];
        names << name;
    }
    return names;
}

// Best of five runs, in names per second.
static double namesPerSecond(qsizetype count, const std::function<qsizetype()> &run)
{
    double best = 0;
    qsizetype check = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        check += run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // For example, 1,000,000 names in 0.25 s gives 4,000,000 names per second.
        best = std::max(best, count / took.count());
    }
    if (check == 0)
        std::printf("(no output)\n");
    return best;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Input codes of a million typical names (2 to 12 characters, Chinese mixed with letters and\ndigits), as the forms make them: Unicode to GBK, then flags 2 and at most 255 characters; and\nthe second code, read phrase by phrase."));
    p.addHelpOption();
    p.process(app);
    const QStringList names = makeNames(1000000);
    const qsizetype count = names.size();

    // One buffer is reused by every ToGbk call, both in the timed loop and in the conversion
    // below.
    QByteArray buffer;
    const double convert = namesPerSecond(count, [&] {
        qsizetype bytes = 0;
        for (const QString &name : names) {
            ToGbk(name, buffer);
            bytes += buffer.size();
        }
        return bytes;
    });

    const double full = namesPerSecond(count, [&] {
        qsizetype letters = 0;
        for (const QString &name : names)
            letters += GetIMCode(name).size();
        return letters;
    });

    const double phrase = namesPerSecond(count, [&] {
        qsizetype letters = 0;
        for (const QString &name : names)
            letters += GetPhraseIMCode(name).size();
        return letters;
    });

    // The GBK bytes are prepared outside any timing, so the lookup rate counts only the work from
    // bytes to codes.
    std::vector<QByteArray> gbkNames;
    gbkNames.reserve(count);
    for (const QString &name : names) {
        ToGbk(name, buffer);
        gbkNames.push_back(buffer);
    }
    const double lookup = namesPerSecond(count, [&] {
        qsizetype letters = 0;
        for (const QByteArray &name : gbkNames)
            letters += GetIMCode(name, 2, 255).size();
        return letters;
    });

    std::printf("%lld names of 2 to 12 characters, best of 5 runs, one thread\n",
                static_cast<long long>(count));
    std::printf("  Unicode to GBK only            %6.2f million names/s\n", convert / 1e6);
    std::printf("  GetIMCode(QString), with GBK   %6.2f million names/s  (goal 5)\n", full / 1e6);
    std::printf("  GetIMCode(GBK bytes, 2, 255)   %6.2f million names/s\n", lookup / 1e6);
    std::printf("  GetPhraseIMCode(QString)       %6.2f million names/s\n", phrase / 1e6);
    // Shows the first generated name and its code.
    std::printf("  example: %s -> %s\n", qPrintable(names.first()), qPrintable(GetIMCode(names.first())));
    return 0;
}
