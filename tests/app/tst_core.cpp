/*
 * Unit tests of the core helpers, run through Qt Test: Chinese spelling of money and digits,
 * lookup in a parameter list, cutting a WHERE clause, text and date helpers, the length-prefixed
 * compression stream, the Money fixed-point type and the case-insensitive IniFile. Each
 * data-driven slot pairs a _data method, which adds columns and rows, with a test method that
 * fetches those columns by name, so the names and types must match in both. The IniFile tests
 * write into a QTemporaryDir. They check that reads follow what another writer or an in-place
 * change left on disk, and that a watcher thread never finds a non-empty file open to group or
 * others.
 */
#include "core/CommonRoutines.h"
#include "core/IniFile.h"
#include "core/Money.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"
#include <QtEndian>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

// Each private slot is a test function that QTest runs; a slot ending in _data feeds rows to the
// slot of the same name without that suffix.
class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void moneyToChinese_data();
    void moneyToChinese();
    void paramValue_data();
    void paramValue();
    void cutWhere_data();
    void cutWhere();
    void textAndDates();
    void compressRoundTrip();
    void decompressRefusesBadStreams_data();
    void decompressRefusesBadStreams();
    void moneyParseAndFormat_data();
    void moneyParseAndFormat();
    void moneyArithmetic();
    void iniFile();
    void iniFileParsedOnce();
    void iniFileNeverReadableByOthers();
};

void TestCore::moneyToChinese_data()
{
    QTest::addColumn<double>("value");
    // blanks is passed only to DigitsToChinese; in the one-blank row, each digit, the last
    // included, is followed by one space.
    QTest::addColumn<int>("blanks");
    QTest::addColumn<QString>("money");
    // The digit form spells every digit with exactly two decimal places, so whole values end in
    // two zero digits: 10.0 gives four characters, for 1, 0, 0 and 0. A negative value gains one
    // leading sign character.
    QTest::addColumn<QString>("digits");
    QTest::newRow("2345.6") << 2345.6 << 0 << "贰仟叁佰肆拾伍元陆角" << "贰叁肆伍陆零";
    QTest::newRow("zero") << 0.0 << 0 << "零元整" << "零零零";
    QTest::newRow("0.05") << 0.05 << 0 << "伍分" << "零零伍";
    QTest::newRow("10.00") << 10.0 << 0 << "壹拾元整" << "壹零零零";
    QTest::newRow("100") << 100.0 << 0 << "壹佰元整" << "壹零零零零";
    QTest::newRow("100.10") << 100.1 << 0 << "壹佰元壹角" << "壹零零壹零";
    QTest::newRow("1001.00") << 1001.0 << 0 << "壹仟零壹元整" << "壹零零壹零零";
    // 10010.01 checks zero runs: the zero thousands and hundreds, and the zero tenth, each become
    // a single zero mark, while the zero units before the yuan mark become none.
    QTest::newRow("10010.01") << 10010.01 << 0 << "壹万零壹拾元零壹分" << "壹零零壹零零壹";
    QTest::newRow("35720.23") << 35720.23 << 0 << "叁万伍仟柒佰贰拾元贰角叁分" << "叁伍柒贰零贰叁";
    QTest::newRow("119062") << 119062.0 << 0 << "壹拾壹万玖仟零陆拾贰元整" << "壹壹玖零陆贰零零";
    QTest::newRow("101234.5") << 101234.5 << 0 << "壹拾万壹仟贰佰叁拾肆元伍角" << "壹零壹贰叁肆伍零";
    QTest::newRow("100234") << 100234.0 << 0 << "壹拾万零贰佰叁拾肆元整" << "壹零零贰叁肆零零";
    QTest::newRow("100000.00") << 100000.0 << 0 << "壹拾万元整" << "壹零零零零零零零";
    QTest::newRow("100000001.5") << 100000001.5 << 0 << "壹亿零壹元伍角" << "壹零零零零零零零壹伍零";
    QTest::newRow("100000000.00") << 100000000.0 << 0 << "壹亿元整" << "壹零零零零零零零零零零";
    QTest::newRow("100100000") << 100100000.0 << 0 << "壹亿零壹拾万元整" << "壹零零壹零零零零零零零";
    QTest::newRow("negative") << -12.34 << 0 << "负壹拾贰元叁角肆分" << "负壹贰叁肆";
    QTest::newRow("negative whole") << -50.0 << 0 << "负伍拾元整" << "负伍零零零";
    QTest::newRow("negative cents") << -0.3 << 0 << "负叁角" << "负零叁零";
    QTest::newRow("one blank") << 56.78 << 1 << "伍拾陆元柒角捌分" << "伍 陆 柒 捌 ";
    // 0.005 comes out as one fen, so the value is rounded to cents, half upward, before it is
    // spelled.
    QTest::newRow("rounds half up") << 0.005 << 0 << "壹分" << "零零壹";
    QTest::newRow("billions") << 123456789012.0 << 0 << "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元整"
                              << "壹贰叁肆伍陆柒捌玖零壹贰零零";
    // 12000000000000 is 12 times ten thousand times 10^8, so the units above 10^8 combine; the
    // digit form has 14 integer digits plus 2 cent digits.
    QTest::newRow("ten thousand billions") << 12000000000000.0 << 0 << "壹拾贰万亿元整" << "壹贰零零零零零零零零零零零零零零";
}

void TestCore::moneyToChinese()
{
    QFETCH(double, value);
    QFETCH(int, blanks);
    QFETCH(QString, money);
    QFETCH(QString, digits);
    // Both spellings are checked for the same value; MoneyToChinese takes no blanks argument.
    QCOMPARE(MoneyToChinese(value), money);
    QCOMPARE(DigitsToChinese(value, blanks), digits);
}

void TestCore::paramValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("result");
    // The list holds name=value items split by ';'. Names match without regard to letter case, and
    // a blank is part of the name, so "billcodeway " does not match. The first match wins, and the
    // value is split only at the first '=' and keeps any later one.
    QTest::newRow("plain") << "billcodeway" << "billcodeway=1" << "1";
    QTest::newRow("case and second item") << "billcodeway" << "BillCodeWay=1;x=2" << "1";
    QTest::newRow("blank belongs to name") << "billcodeway" << "billcodeway = 1" << "";
    QTest::newRow("first match wins") << "x" << "x=1;x=2" << "1";
    QTest::newRow("value keeps equals") << "k" << "k=a=b" << "a=b";
    QTest::newRow("missing") << "y" << "x=1" << "";
    QTest::newRow("empty list") << "x" << "" << "";
}

void TestCore::paramValue()
{
    QFETCH(QString, name);
    QFETCH(QString, list);
    QFETCH(QString, result);
    QCOMPARE(GetParamValue(name, list), result);
}

void TestCore::cutWhere_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("result");
    // The expected result is upper-cased and ends just before WHERE, keeping the blank before it.
    // The match is not bound to whole words, so "somewhereX" is cut inside the word. With no WHERE
    // the text comes back unchanged, in its own letter case.
    QTest::newRow("where") << "select * from busbill where issh=true" << "SELECT * FROM BUSBILL ";
    QTest::newRow("inside a word") << "select somewhereX from t" << "SELECT SOME";
    QTest::newRow("none: unchanged") << "select * from t" << "select * from t";
}

void TestCore::cutWhere()
{
    QFETCH(QString, sql);
    QFETCH(QString, result);
    QCOMPARE(CutWhereClause(sql), result);
}

void TestCore::textAndDates()
{
    // The split is at the first ')', so TextAfter keeps any later ')'; without the delimiter, both
    // functions give a null QString.
    QCOMPARE(TextBefore(QStringLiteral("K00001)某公司"), QStringLiteral(")")), QStringLiteral("K00001"));
    QCOMPARE(TextAfter(QStringLiteral("12)Tools)x"), QStringLiteral(")")), QStringLiteral("Tools)x"));
    QCOMPARE(TextBefore(QStringLiteral("abc"), QStringLiteral(")")), QString());
    QCOMPARE(TextAfter(QStringLiteral("abc"), QStringLiteral(")")), QString());
    // The cases cover a leap February, December and a date that is already the last day of its
    // month.
    QCOMPARE(LastDayOfMonth(QDate(2024, 2, 10)), QDate(2024, 2, 29));
    QCOMPARE(LastDayOfMonth(QDate(2023, 12, 5)), QDate(2023, 12, 31));
    QCOMPARE(LastDayOfMonth(QDate(2023, 2, 28)), QDate(2023, 2, 28));
    // IsDateText must accept outer blanks and one-digit months and days, and must refuse an
    // impossible date such as 2023-02-29, month 13, slashes and an empty string.
    QVERIFY(IsDateText(QStringLiteral(" 2024-02-29 ")));
    QVERIFY(IsDateText(QStringLiteral("2024-2-9")));
    QVERIFY(!IsDateText(QStringLiteral("2023-02-29")));
    QVERIFY(!IsDateText(QStringLiteral("2024-13-01")));
    QVERIFY(!IsDateText(QStringLiteral("2024/01/01")));
    QVERIFY(!IsDateText(QString()));
    // QuotedStr doubles each embedded single quote and wraps the whole text in quotes.
    QCOMPARE(QuotedStr(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
}

void TestCore::compressRoundTrip()
{
    // 10 MiB, left uninitialized because the loop writes every byte.
    QByteArray data(10 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 97 < 60 ? 'a' + i % 26 : rng.bounded(256)); // part text, part noise
    QByteArray stream = data;
    QVERIFY(CompressStream(stream));
    // The stream starts with the original length as a little-endian 32-bit number; here that is
    // 10485760.
    QCOMPARE(qFromLittleEndian<qint32>(stream.constData()), qint32(data.size()));
    QCOMPARE(uchar(stream[4]), uchar(0x78)); // a zlib header follows the length
    // The stream must be smaller than the input, so compression really took place.
    QVERIFY(stream.size() < data.size());
    // DecompressStream works in place and must give back the exact bytes.
    QVERIFY(DecompressStream(stream));
    QVERIFY(stream == data);

    QByteArray empty;
    // An empty input is refused, and the array stays empty.
    QVERIFY(!CompressStream(empty));
    QVERIFY(empty.isEmpty());
}

void TestCore::decompressRefusesBadStreams_data()
{
    // good is compressed once, and each row is a copy of it spoiled one way; the repeated text
    // keeps it compressible.
    QByteArray good("some text worth keeping, some text worth keeping");
    const QByteArray original = good;
    QVERIFY(CompressStream(good));
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("empty") << QByteArray();
    // Only the four length bytes, with no zlib data after them.
    QTest::newRow("length only") << good.left(4);
    // Dropping the last 6 bytes cuts into the end of the zlib data.
    QTest::newRow("truncated") << good.left(good.size() - 6);
    QByteArray negative = good;
    // qToLittleEndian overwrites only the first four bytes, so the zlib body stays valid and only
    // the length is wrong.
    qToLittleEndian<qint32>(-5, negative.data());
    QTest::newRow("negative length") << negative;
    QByteArray longer = good;
    // The declared length is off by one in either direction, so the decoded size must equal the
    // header exactly, not merely fit within it.
    qToLittleEndian<qint32>(qint32(original.size() + 1), longer.data());
    QTest::newRow("length too big") << longer;
    QByteArray shorter = good;
    qToLittleEndian<qint32>(qint32(original.size() - 1), shorter.data());
    QTest::newRow("length too small") << shorter;
    QByteArray garbage = good;
    // Offset 10 lies past the 4-byte length and the 2-byte zlib header, so the XOR damages the
    // compressed body itself.
    garbage[10] = char(garbage[10] ^ 0x55);
    QTest::newRow("damaged") << garbage;
}

void TestCore::decompressRefusesBadStreams()
{
    QFETCH(QByteArray, stream);
    const QByteArray before = stream;
    // A refused stream must be left byte for byte as it was, so a failed call has no effect on the
    // caller's buffer.
    QVERIFY(!DecompressStream(stream));
    QCOMPARE(stream, before);
}

void TestCore::moneyParseAndFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("shown"); // empty: the text is refused
    // Rounding is half away from zero for both signs: 12.345 becomes 12.35 and -12.345 becomes
    // -12.35, while 12.3449 stays at 12.34.
    QTest::newRow("half away up") << "12.345" << "0.00" << "12.35";
    QTest::newRow("half away negative") << "-12.345" << "0.00" << "-12.35";
    QTest::newRow("below half") << "12.3449" << "0.00" << "12.34";
    // The pattern "0." asks for no decimals, so 2.5 rounds to 3.
    QTest::newRow("no decimals") << "2.5" << "0." << "3";
    // Only the fifth decimal decides: 0.00005 shown with four places rounds up to 0.0001.
    QTest::newRow("four places") << "0.00005" << "0.0000" << "0.0001";
    QTest::newRow("fifth place rounds") << "1.23456" << "0.0000" << "1.2346";
    // Outer blanks and thousands separators are accepted on input, but the output shows no
    // separator.
    QTest::newRow("thousands") << " 1,234.5 " << "0.00" << "1234.50";
    QTest::newRow("plus sign") << "+7" << "0.0" << "7.0";
    QTest::newRow("leading point") << ".5" << "0.00" << "0.50";
    QTest::newRow("empty") << "" << "0.00" << "";
    QTest::newRow("letters") << "abc" << "0.00" << "";
    QTest::newRow("two points") << "1.2.3" << "0.00" << "";
    // Twenty nines are out of range, and parse must refuse them rather than wrap around.
    QTest::newRow("overflow") << "99999999999999999999" << "0.00" << "";
}

void TestCore::moneyParseAndFormat()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, shown);
    const auto m = Money::parse(text);
    // parse returns an optional, which must be empty exactly for the rows whose shown column is
    // empty.
    QCOMPARE(m.has_value(), !shown.isEmpty());
    if (m)
        QCOMPARE(m->format(pattern), shown);
}

void TestCore::moneyArithmetic()
{
    // toString shows four decimals, as the results below do, for example 0.3000.
    const Money price = Money::fromText(QStringLiteral("3.3333"));
    const Money qty = Money::fromText(QStringLiteral("3"));
    // 3.3333 times 3 is exactly 9.9999, with nothing lost to binary fractions.
    QCOMPARE((price * qty).toString(), QStringLiteral("9.9999"));
    // 0.0001 times 0.5 is 0.00005, which rounds away from zero to 0.0001 at four places.
    QCOMPARE((Money::fromText(QStringLiteral("0.0001")) * Money::fromText(QStringLiteral("0.5"))).toString(), QStringLiteral("0.0001"));
    // 10 divided by 3 is kept to four places, which gives 3.3333.
    QCOMPARE((Money::fromText(QStringLiteral("10")) / Money::fromText(QStringLiteral("3"))).toString(), QStringLiteral("3.3333"));
    // 0.1 plus 0.2 is exactly 0.3000 here, unlike the same sum in double.
    QCOMPARE((Money::fromText(QStringLiteral("0.1")) + Money::fromText(QStringLiteral("0.2"))).toString(), QStringLiteral("0.3000"));
    // fromRaw takes the internal count directly; qint64 max plus 1 must throw std::overflow_error
    // instead of wrapping.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, Money::fromRaw(std::numeric_limits<qint64>::max()) + Money::fromRaw(1));
    // A default Money is used as the divisor, and the division must throw std::domain_error.
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Money::fromInt(1) / Money());
}

void TestCore::iniFile()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/SysSet.ini");
    // The file does not exist yet, so every read gives the default that was passed.
    IniFile ini(path);
    QVERIFY(!ini.exists());
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), 326), 326);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIp"), QStringLiteral("10.0.0.1"));
    // The section name is lower case here, and later reads use other cases for the same entries.
    ini.writeInteger(QStringLiteral("sysset"), QStringLiteral("iPageSize"), 50);
    // Another writer with other letter cases names the same entries.
    IniFile other(path);
    // A second IniFile object writes the same key under other letter cases, and the first object's
    // next read must return that value.
    other.writeString(QStringLiteral("SERVERCFG"), QStringLiteral("serverip"), QStringLiteral("10.0.0.2"));
    QCOMPARE(ini.readString(QStringLiteral("servercfg"), QStringLiteral("ServerIP"), QString()), QStringLiteral("10.0.0.2"));
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("IPAGESIZE"), 100), 50);
    // The write under other cases replaced the key instead of adding a second one, so the section
    // still holds one key.
    QCOMPARE(ini.readSection(QStringLiteral("Servercfg")).size(), 1);
    // After the writes, the file has no read bit for group or others.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // A damaged file gives the defaults and can be written again.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The explicit length of 45 keeps the leading zero byte, which a plain C-string write would
    // stop at. The section header "[SysSet" has no closing bracket, so the DBType=929 line below
    // it must not count as an entry of SysSet.
    f.write(QByteArray("\x00\xff\xfe garbage = [ \n=novalue\n[SysSet\nDBType=929\n", 45));
    f.close();
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), 326), 326);
    // Writing into the damaged file must still work, and the next read returns the value just
    // written.
    ini.writeString(QStringLiteral("SysSet"), QStringLiteral("DBType"), QStringLiteral("929"));
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), 326), 929);
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("Missing"), 7), 7);
}

void TestCore::iniFileParsedOnce()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/SysSet.ini");
    // 3000 keys in section A, followed by sections b and B that differ only in letter case.
    QByteArray text = "[A]\n";
    for (int k = 0; k < 3000; ++k)
        text += "Key" + QByteArray::number(k) + '=' + QByteArray::number(k) + '\n';
    text += "[b]\nkey1=first\n[B]\nKEY1=second\n"; // repeated names in other cases: one entry, the last value
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();

    IniFile ini(path);
    // Both the section and the key are looked up in other letter cases than in the file.
    QCOMPARE(ini.readInteger(QStringLiteral("a"), QStringLiteral("KEY2999"), -1), 2999);
    QCOMPARE(ini.readString(QStringLiteral("B"), QStringLiteral("Key1"), QString()), QStringLiteral("second"));
    // readSection keeps the key's first spelling, "key1", while readString above gets the last
    // value, "second".
    QCOMPARE(ini.readSection(QStringLiteral("b")), QStringList{QStringLiteral("key1")});
    QCOMPARE(ini.readSection(QStringLiteral("A")).size(), 3000);
    // Keys come back in file order, so the last one is Key2999.
    QCOMPARE(ini.readSection(QStringLiteral("A")).last(), QStringLiteral("Key2999"));

    // Changed in place with size and modification time kept: the values read before stay.
    struct stat st;
    // The times are saved here so that they can be put back after the in-place edit.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // "Key2999=7777" has the same length as the text it overwrites, so the file size stays the
    // same.
    f.seek(text.indexOf("Key2999=2999"));
    f.write("Key2999=7777");
    f.close();
    // utimensat takes the access time first and the modification time second; restoring both hides
    // the edit from a check by size and modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    // The old object still answers 2999 from what it parsed before, while a new object parses the
    // file and finds 7777.
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("Key2999"), -1), 2999);
    QCOMPARE(IniFile(path).readInteger(QStringLiteral("A"), QStringLiteral("Key2999"), -1), 7777);

    // A write goes through to the file, with what the file holds now.
    ini.writeString(QStringLiteral("A"), QStringLiteral("Key0"), QStringLiteral("zero"));
    IniFile fresh(path);
    QCOMPARE(fresh.readString(QStringLiteral("A"), QStringLiteral("Key0"), QString()), QStringLiteral("zero"));
    // Key1 still reads 1 after the write, so the write keeps the other entries of the section.
    QCOMPARE(fresh.readInteger(QStringLiteral("A"), QStringLiteral("Key1"), -1), 1);
    // A lower-case name erases section A, and the other object sees the change on its next read
    // because the file has changed.
    ini.eraseSection(QStringLiteral("a"));
    QVERIFY(!fresh.sectionExists(QStringLiteral("A")));
    QVERIFY(fresh.sectionExists(QStringLiteral("B")));
}

void TestCore::iniFileNeverReadableByOthers()
{
    // Watches the folder while large writes run: no file with content may ever be open to others.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/SysSet.ini");
    // stop ends the watcher; exposed ends both the watcher and the write loop early.
    std::atomic<bool> stop = false, exposed = false;
    std::thread watcher([&] {
        // The loop lists hidden files too, so a temporary file that a write creates next to the
        // target is also checked.
        while (!stop && !exposed)
            for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
                struct stat st;
                // 077 covers every group and other permission bit; an empty file does not count as
                // exposed.
                if (::stat(QFile::encodeName(dir.path() + QLatin1Char('/') + name).constData(), &st) == 0
                    && st.st_size > 0 && (st.st_mode & 077))
                    exposed = true;
            }
    });
    // 8 << 20 is 8388608 characters per write, which keeps each write long enough for the watcher
    // to look at the files several times.
    const QString big(8 << 20, QLatin1Char('x'));
    for (int i = 0; i < 4 && !exposed; ++i) {
        QFile::remove(path); // each write makes the file anew
        // The temporary IniFile is destroyed at the end of the statement, after its write.
        IniFile(path).writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), big);
    }
    stop = true;
    // The thread is joined before the check, so it never outlives the locals it captures by
    // reference.
    watcher.join();
    QVERIFY(!exposed);
    // With the current user's read and write bits masked out, exactly owner read and write must
    // remain: no execute bit and nothing for group or others.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

LANHE_TEST_CLASS(TestCore)

#include "tst_core.moc"
