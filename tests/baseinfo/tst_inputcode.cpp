#include "baseinfo/InputCode.h"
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
};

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
    QTest::newRow("numerals") << gbk("Ⅻⅹ⒛⑴㈩") << 2 << 255 << "121020110";
    QTest::newRow("unassigned numeral") << QByteArray("\xA2\xE3\xA2\xFD") << 2 << 255 << "";
    QTest::newRow("row 0xA2 below 0xA1") << QByteArray("\xA2\x80") << 2 << 255 << "?";
    QTest::newRow("greek") << gbk("βθΘωψ") << 2 << 255 << "BTHTHOPS";
    QTest::newRow("unassigned greek") << QByteArray("\xA6\xB9") << 2 << 255 << "?";
    QTest::newRow("lone lead byte at the end") << gbk("银") + "\xD0" << 2 << 255 << "Y";
    QTest::newRow("lead byte before ASCII") << QByteArray("\xD0" "5x") << 2 << 255 << "5X";
    QTest::newRow("bytes outside the table") << QByteArray("\xFE\xFF\xFF\x41") << 2 << 255 << "??";
    QTest::newRow("empty") << QByteArray() << 2 << 255 << "";
    QTest::newRow("cut to maxLen") << gbk(QString(300, QChar(u'银'))) << 2 << 255
                                   << QString(255, QLatin1Char('Y'));
    QTest::newRow("cut inside a numeral") << gbk("银⑿") << 2 << 2 << "Y1";
    QTest::newRow("zero maxLen") << gbk("银行") << 2 << 0 << "";

    // Other flags.
    QTest::newRow("negative flags") << gbk("银行") << -1 << 255 << "";
    QTest::newRow("no reading, bit 1 clear") << gbk("给佛、Ｙ") << 0 << 255 << "Y";
    QTest::newRow("whole syllables") << gbk("中国银行庄绿疟1") << 1 << 255 << "ZHONGGUOYINHANGZHUANGLVNUE1";
    QTest::newRow("whole syllables cut") << gbk("庄庄") << 3 << 8 << "ZHUANGZH";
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
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail >= 0xFA)
                continue;   // unassigned
            const QByteArray source = QByteArray(1, char(lead)) + char(trail);
            const QString code = GetIMCode(source, 2, 255);
            if (source == gbk("佛") || source == gbk("给")) {
                QCOMPARE(code, QStringLiteral("?"));
                continue;
            }
            QVERIFY2(code.size() == 1 && code[0] >= u'A' && code[0] <= u'Z',
                     qPrintable(source.toHex() + " gives " + code));
        }
    }
}

LANHE_TEST_CLASS(TestInputCode)
#include "tst_inputcode.moc"
