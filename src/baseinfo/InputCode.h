#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

// Input codes: the pinyin initials of a name, so that 银行存款 is found by typing YHCK.

// gbkSource is the name in GBK. Flags (a negative value gives ""):
//   1  a Chinese character gives its whole syllable instead of its initial;
//   2  a double-byte character without a value gives "?" instead of nothing;
//   4  characters other than ASCII letters and digits are kept.
// The result is cut to maxLen characters.
QString GetIMCode(const QByteArray &gbkSource, int flags, int maxLen);

// The code every form stores: the text in GBK, flags 2, at most 255 characters.
QString GetIMCode(const QString &text);

// Unicode to GBK through iconv, into gbk (its capacity is reused); a character GBK lacks
// becomes "?".
void ToGbk(const QString &text, QByteArray &gbk);

// The second input code: the name read phrase by phrase, so that 长沙 gives CS and 自行车 ZXC
// where GetIMCode, with one fixed reading per character, gives ZS and ZHC. At every position
// the longest phrase of the table (tools/gen_imphrase.py writes it) is taken; characters outside
// any phrase give what GetIMCode gives. A name of two to four Chinese characters that starts
// with no phrase reads a polyphonic surname as a surname (曾伟 ZW, 单晓东 SXD).
// At most 255 characters, like the first code.
QString GetPhraseIMCode(const QString &text);

// What IMCODE2 stores beside imcode, the first code of the same name: the second code, or NULL
// when it is empty or the same as the first (most names), so only names that read differently
// carry one.
QVariant IMCode2Value(const QString &text, const QString &imcode);
