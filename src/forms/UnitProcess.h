#pragma once
#include "UnitBase.h"
#include "core/WaitScope.h"
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QPushButton;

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
    // Shows text with "取消" and lets input reach this window alone for a moment (Esc anywhere
    // gives up too). True until the user gives up; EndWait forgets it.
    bool keepWaiting(const QString &text);
    bool eventFilter(QObject *obj, QEvent *ev) override;

    QLabel *Label1 = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void reject() override;

private:
    QLabel *m_progress = nullptr;
    bool m_cancelled = false;
};

// The program's wait indicator: one wait window for the whole run, reused by every scope, shown
// only when a wait lasts longer than a moment (or at once for work that names itself).
class ProcessIndicator : public WaitIndicator
{
public:
    static constexpr int DelayMs = 400;
    ~ProcessIndicator() override;
    void begin(const QString &text, bool immediate) override;
    void progress(const QString &text) override;
    void tick() override;
    void end() override;
    bool keepWaiting(const QString &text) override;
    // The window, once made (tests look at it).
    TfrmProcess *window() const { return m_form; }
    bool isWaiting() const { return m_depth > 0; }

private:
    void showWindow();
    QPointer<TfrmProcess> m_form;
    QElapsedTimer m_since;
    QString m_text;
    int m_depth = 0;
};
