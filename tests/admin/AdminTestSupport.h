#pragma once
#include <QString>
#include <QTest>

// Types the text key by key; characters without a key of their own (Chinese) arrive as the text
// of a key event, as an input method delivers them.
inline void TypeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
