#pragma once
#include <QByteArray>
#include <QString>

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
