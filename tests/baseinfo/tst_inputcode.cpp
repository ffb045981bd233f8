/*
 * Checks the input-code functions against fixed cases. GetIMCode turns GBK bytes, or a QString
 * through an overload, into a code of initials, digits and kept symbols; a flags value steers it
 * and the result is cut to a maximum length. GetPhraseIMCode reads known phrases and surnames as
 * whole words. IMCode2Value decides whether a second, phrase-based code is returned for storing.
 * Each data-driven slot pairs a _data table with a slot that fetches one row and compares it, and
 * the last slot measures both codes against the word list in the file named by IMCODE_WORDS.
 */
#include "baseinfo/InputCode.h"
#include <QFile>
#include <QTest>
#include "TestMain.h"

class TestInputCode : public QObject
{
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
    void fromUnicode_data();
    void fromUnicode();
    void everyLevel1CharacterGivesOneLetter();
    void phraseCodes_data();
    void phraseCodes();
    void secondCodeStoredOnlyWhenDifferent();
    void businessWordsMatchEitherCode();
};

// Encodes through ToGbk so rows can be written as readable text; rows that need malformed or exact
// bytes build the QByteArray directly instead.
static QByteArray gbk(const QString &text)
{
    QByteArray bytes;
    ToGbk(text, bytes);
    return bytes;
}

void TestInputCode::codes_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<QString>("expected");

    // The callers' flags.
    QTest::newRow("initials") << gbk("银行存款") << 2 << 255 << "YHCK";
    QTest::newRow("fixed readings") << gbk("阿中重国长张乐侥疟吕绿女单据") << 2 << 255
                                    << "AZZGZZLYNLLNDJ";
    QTest::newRow("full-width, blank, brackets") << gbk("ａ4纸 (80g)") << 2 << 255 << "a4Z80G";
    QTest::newRow("full-width letters keep case") << gbk("ＡＢｃ１！") << 2 << 255 << "ABc1";
    QTest::newRow("no reading") << gbk("给佛髟") << 2 << 255 << "???";
    QTest::newRow("symbol rows have no value") << gbk("“中”。") << 2 << 255 << "?Z??";
    QTest::newRow("circled numeral") << gbk("①号") << 2 << 255 << "1H";
    // Each numeral gives its value as digits: Ⅻ, ⅹ, ⒛, ⑴ and ㈩ give 12, 10, 20, 1 and 10, joined
    // as "121020110".
    QTest::newRow("numerals") << gbk("Ⅻⅹ⒛⑴㈩") << 2 << 255 << "121020110";
    QTest::newRow("unassigned numeral") << QByteArray("\xA2\xE3\xA2\xFD") << 2 << 255 << "";
    QTest::newRow("row 0xA2 below 0xA1") << QByteArray("\xA2\x80") << 2 << 255 << "?";
    // One Greek letter can give several Latin letters: θ and Θ each give "TH" and ψ gives "PS", so
    // five letters make eight.
    QTest::newRow("greek") << gbk("βθΘωψ") << 2 << 255 << "BTHTHOPS";
    QTest::newRow("unassigned greek") << QByteArray("\xA6\xB9") << 2 << 255 << "?";
    // A lead byte with nothing after it gives nothing. In the next row a lead byte before an ASCII
    // digit is dropped and the digit is read on its own rather than swallowed as a trail byte.
    QTest::newRow("lone lead byte at the end") << gbk("银") + "\xD0" << 2 << 255 << "Y";
    QTest::newRow("lead byte before ASCII") << QByteArray("\xD0" "5x") << 2 << 255 << "5X";
    // Four bytes give two marks, so they are read as two pairs, the second ending in 0x41.
    QTest::newRow("bytes outside the table") << QByteArray("\xFE\xFF\xFF\x41") << 2 << 255 << "??";
    QTest::newRow("empty") << QByteArray() << 2 << 255 << "";
    QTest::newRow("cut to maxLen") << gbk(QString(300, QChar(u'银'))) << 2 << 255
                                   << QString(255, QLatin1Char('Y'));
    // maxLen counts output characters, so the two-digit value of ⑿ is cut after its first digit,
    // giving "Y" then "1".
    QTest::newRow("cut inside a numeral") << gbk("银⑿") << 2 << 2 << "Y1";
    QTest::newRow("zero maxLen") << gbk("银行") << 2 << 0 << "";

    // Other flags.
    QTest::newRow("negative flags") << gbk("银行") << -1 << 255 << "";
    // With bit 1 clear, the characters without a reading and the symbol are dropped instead of
    // marked, which leaves only "Y".
    QTest::newRow("no reading, bit 1 clear") << gbk("给佛、Ｙ") << 0 << 255 << "Y";
    // Bit 0 gives whole syllables instead of initials, so 中国 gives "ZHONGGUO"; 绿 is written "LV"
    // and 疟 "NUE".
    QTest::newRow("whole syllables") << gbk("中国银行庄绿疟1") << 1 << 255 << "ZHONGGUOYINHANGZHUANGLVNUE1";
    // The length cut falls inside a syllable too: the 6 letters of ZHUANG plus 2 of the next make
    // 8.
    QTest::newRow("whole syllables cut") << gbk("庄庄") << 3 << 8 << "ZHUANGZH";
    // Bit 2 keeps blanks, brackets and dashes; the next row shows full-width symbols coming out
    // half-width.
    QTest::newRow("keep all") << gbk("ａ4纸 (80g)-x") << 6 << 255 << "a4Z (80G)-X";
    QTest::newRow("keep full-width symbols") << gbk("（Ａ）") << 4 << 255 << "(A)";
    QTest::newRow("keep high single bytes") << QByteArray("\x80" "a\xD0") << 4 << 255 << "€A?";
}

void TestInputCode::codes()
{
    QFETCH(QByteArray, source);
    QFETCH(int, flags);
    QFETCH(int, maxLen);
    QFETCH(QString, expected);
    QCOMPARE(GetIMCode(source, flags, maxLen), expected);
}

void TestInputCode::fromUnicode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name") << "银行存款 ａ4纸" << "YHCKa4Z";
    QTest::newRow("outside GBK") << QString::fromUtf8("😀银€") << "Y";
    QTest::newRow("broken surrogate") << QString(QChar(0xD800)) + "银" << "Y";
    // The QString overload cuts at 255 like the byte form: 300 characters give 255 letters.
    QTest::newRow("300 characters") << QString(300, QChar(u'行')) << QString(255, QLatin1Char('H'));
    QTest::newRow("empty") << QString() << "";
}

void TestInputCode::fromUnicode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetIMCode(text), expected);
}

void TestInputCode::everyLevel1CharacterGivesOneLetter()
{
    // The loop walks 40 lead bytes by 94 trail bytes, less the 5 skipped at the end, so it checks
    // 3755 pairs; each must give exactly one capital letter.
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail >= 0xFA)
                continue;   // unassigned
            const QByteArray source = QByteArray(1, char(lead)) + char(trail);
            const QString code = GetIMCode(source, 2, 255);
            // The two characters the "no reading" row already marks are the only exceptions, and
            // each must give "?".
            if (source == gbk("佛") || source == gbk("给")) {
                QCOMPARE(code, QStringLiteral("?"));
                continue;
            }
            QVERIFY2(code.size() == 1 && code[0] >= u'A' && code[0] <= u'Z',
                     qPrintable(source.toHex() + " gives " + code));
        }
    }
}

void TestInputCode::phraseCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("place") << "长沙" << "CS";
    QTest::newRow("three characters") << "自行车" << "ZXC";
    QTest::newRow("phrase inside a longer name") << "重庆长城空调专卖店" << "CQCCKTZMD";
    QTest::newRow("longest phrase wins") << "调拨单" << "DBD";
    QTest::newRow("no phrase: the characters' code") << "银行存款" << "YHCK";
    QTest::newRow("letters, digits and blanks around phrases") << "A4 长城纸(80g)" << "A4CCZ80G";
    // Inside a known phrase a character gets a reading, although on its own 给 gives "?".
    QTest::newRow("character without a reading read in a phrase") << "给予" << "JY";
    QTest::newRow("surname") << "曾伟" << "ZW";
    QTest::newRow("compound surname") << "尉迟敏" << "YCM";
    QTest::newRow("word starting with a surname character") << "单价" << "DJ";
    QTest::newRow("longer names are no person's") << "单晓东五金店" << "DXDWJD";
    QTest::newRow("a surname alone") << "单" << "D";
    // 150 copies of the two-character phrase make 300 characters and 256 letters, and the code
    // keeps the first 255.
    QTest::newRow("300 characters") << QStringLiteral("长沙").repeated(150) << QStringLiteral("CS").repeated(128).left(255);
    QTest::newRow("empty") << QString() << "";
}

void TestInputCode::phraseCodes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetPhraseIMCode(text), expected);
}

void TestInputCode::secondCodeStoredOnlyWhenDifferent()
{
    // IMCode2Value returns the phrase code when it differs from the first code it is given, here
    // "CS" against the character code, and a null QVariant when the two match or the name is
    // empty.
    QCOMPARE(IMCode2Value(QStringLiteral("长沙"), GetIMCode(QStringLiteral("长沙"))), QVariant(QStringLiteral("CS")));
    QVERIFY(IMCode2Value(QStringLiteral("银行存款"), QStringLiteral("YHCK")).isNull());
    QVERIFY(IMCode2Value(QString(), QString()).isNull());
    // Compared with the stored first code, not with a fresh one.
    QCOMPARE(IMCode2Value(QStringLiteral("银行存款"), QStringLiteral("OLD")), QVariant(QStringLiteral("YHCK")));
}

// Every line of the word list: a name and the code a clerk types for it. Either code must give
// it for at least 155 of the 162 names; the first code alone gives it for 109.
void TestInputCode::businessWordsMatchEitherCode()
{
    QFile file(QStringLiteral(IMCODE_WORDS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    int total = 0, first = 0, either = 0;
    QStringList missed;
    // Lines starting with '#' are skipped, and every other line must hold exactly a name and a
    // code separated by a tab. A name counts for "either" when its first code or its phrase code
    // matches; misses are listed in the log line.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        QCOMPARE(parts.size(), 2);
        ++total;
        const bool byFirst = GetIMCode(parts[0]) == parts[1];
        first += byFirst;
        if (byFirst || GetPhraseIMCode(parts[0]) == parts[1])
            ++either;
        else
            missed << parts[0];
    }
    qInfo("%d names: the first code gives %d, either code %d; missed: %s", total, first, either,
          qPrintable(missed.join(QLatin1Char(' '))));
    // The total is pinned so that a shortened word list fails instead of passing on fewer names.
    QCOMPARE(total, 162);
    QVERIFY(either >= 155);
}

LANHE_TEST_CLASS(TestInputCode)
#include "tst_inputcode.moc"
