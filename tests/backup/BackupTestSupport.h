#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// The checksum of a file's bytes.
QByteArray FileHash(const QString &path);
// Grows the data module's account set to about `megabytes` with goods rows of varied text.
void GrowAccountSet(int megabytes);
// The current account set's checksum with no attachment open: every attachment is ended first
// and the connection is left closed, so the engine cannot touch the file until it is reopened.
QByteArray ClosedHash();
class QProgressBar;
class QWidget;
// Watches a progress bar: its highest value, and whether it and its label were shown while it moved.
struct ProgressWatch
{
    ProgressWatch(QProgressBar *bar, QWidget *label);
    int maxValue = 0;
    bool shownWhileMoving = false;
};

// Answers the next modal dialog of type T with an action on it.
template <class T>
void AnswerModal(std::function<void(T *)> act);

#include <QApplication>
#include <QTimer>
template <class T>
void AnswerModal(std::function<void(T *)> act)
{
    QTimer::singleShot(0, [act] {
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget()))
            act(dlg);
    });
}
