#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include "Money.h"

// Common routines used by every part of the program. Pure functions, no widgets.

// Looks a name up in a parameter list "a=1;b=2": the name before the first "=" of an item is
// compared without regard to case and untrimmed; no match gives an empty text.
QString GetParamValue(const QString &name, const QString &paramList);

// Replaces the bytes with a 4-byte little-endian length followed by one zlib stream at the best
// compression level. An empty stream (or one of 2 GiB or more) is refused and left unchanged.
bool CompressStream(QByteArray &stream);
// The reverse of CompressStream; bad, short or negative-length data gives false, stream unchanged.
bool DecompressStream(QByteArray &stream);

bool    IsDateText(const QString &text);
QDate   LastDayOfMonth(const QDate &date);
// Upper-cases the statement and cuts it before its first "WHERE" (also inside a longer word);
// a statement without one comes back unchanged.
QString CutWhereClause(const QString &sql);
QString TextBefore(const QString &text, const QString &separator);
QString TextAfter(const QString &text, const QString &separator);
// Amounts in Chinese capital numerals as invoices write them: "贰仟叁佰肆拾伍元陆角" for 2345.6,
// "壹万零壹拾元整" for 10010, "伍分" for 0.05.
QString MoneyToChinese(double value);
QString MoneyToChinese(Money value);
// Digits only, each followed by blankCount blanks: "伍 陆 柒 捌 " for 56.78 with one blank.
QString DigitsToChinese(double value, int blankCount);
QString DigitsToChinese(Money value, int blankCount);

// A text as an SQL string literal: enclosed in single quotes, inner quotes doubled.
QString QuotedStr(const QString &text);

// The program's version (the project version compiled in) as four numbers "1.0.0.0", and its
// first two "1.0".
QString GetFileVersion4();
QString GetFileVersion2();
