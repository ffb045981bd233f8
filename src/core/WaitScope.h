#pragma once
#include <QString>

// The wait window behind long work, as a seam: the widget layer installs the window, tools and
// tests without one run the same code silently.
class WaitIndicator
{
public:
    virtual ~WaitIndicator() = default;
    // The outermost scope begins and ends the wait; inner scopes only change the text.
    virtual void begin(const QString &text, bool immediate) = 0;
    virtual void progress(const QString &text) = 0;
    // Called often from long loops (row fetching): shows the window once the wait has lasted a moment.
    virtual void tick() = 0;
    virtual void end() = 0;
    // Shows text on the wait window with a way to give up ("取消", Esc) and lets the user's input
    // reach that window only for a moment. False once the user gave up during this wait.
    virtual bool keepWaiting(const QString &text) { Q_UNUSED(text); return true; }

    static WaitIndicator *instance();
    // Installs w (not owned); returns the one installed before.
    static WaitIndicator *install(WaitIndicator *w);
};

// Shows the wait window for one scope: begin in the constructor, end in the destructor, so the
// window closes whatever happens. Without an installed indicator it does nothing. A scope without
// text shows the window only when the work lasts longer than a moment; one with text shows it at once.
class WaitScope
{
public:
    explicit WaitScope(const QString &text = QString());
    ~WaitScope();
    void progress(const QString &text);
    // For loops deep in the data layer: lets an open wait window appear or repaint.
    static void tick();
    // Inside a scope: asks the installed window whether to go on waiting (true without one).
    static bool keepWaiting(const QString &text);
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    WaitIndicator *m_ind = nullptr;
};
