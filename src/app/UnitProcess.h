#pragma once
#include "UnitBase.h"

class QLabel;

// The wait window shown while long work blocks the user-interface thread.
class TfrmProcess : public TfrmBase
{
    Q_OBJECT
public:
    static inline const QString DefaultText = QStringLiteral("正在处理，请稍后......");

    explicit TfrmProcess(QWidget *parent = nullptr);
    void beginWait(const QString &waitText = QString());
    void EndWait();
    // Shows a line of progress under the main text and lets the window paint.
    void setProgress(const QString &text);
    QString text() const;

    QLabel *Label1 = nullptr;

private:
    QLabel *m_progress = nullptr;
};

// Shows the wait window for one scope: begin in the constructor, end in the destructor, so the
// window closes whatever happens. Without a GUI (tools, offscreen benchmarks) it does nothing.
class WaitScope
{
public:
    explicit WaitScope(const QString &text = QString());
    ~WaitScope();
    void progress(const QString &text);
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    TfrmProcess *m_form = nullptr;
};
