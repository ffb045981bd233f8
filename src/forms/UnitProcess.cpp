/*
 * A wait window and a counter that decides when to show it. ProcessIndicator counts nested begin
 * and end calls: only the outermost begin starts the clock and sets the text, and only the
 * outermost end hides the window. The window, a frameless TfrmProcess created on first need,
 * appears at once when asked, or once a wait has lasted DelayMs and progress or tick is called,
 * and never without a QApplication. keepWaiting adds a cancel button and lets events run while
 * blocking input to other windows, returning false after a cancel.
 */
#include "UnitProcess.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

TfrmProcess::TfrmProcess(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("下载数据"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The window is 68 pixels high without the cancel button; keepWaiting makes it 104 and EndWait
    // sets it back.
    setFixedSize(513, 68);
    setStyleSheet(QStringLiteral("TfrmProcess { background: #FFFFF0; border: 1px solid #CEE7FF; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 4, 8, 4);
    Label1 = new QLabel(DefaultText, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("color: #444444; font-size: 16px;"));
    m_progress = new QLabel(this);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setStyleSheet(QStringLiteral("color: #666666;"));
    m_progress->hide();
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProcess::reject);
    lay->addWidget(Label1);
    lay->addWidget(m_progress);
    lay->addWidget(btnCancel, 0, Qt::AlignHCenter);
}

bool TfrmProcess::keepWaiting(const QString &text)
{
    Label1->setText(text);
    if (!btnCancel->isVisible()) {
        setFixedSize(513, 104);
        btnCancel->show();
    }
    if (!isVisible())
        beginWait();
    // The windows behind stay as they are: only this one takes clicks and keys meanwhile.
    qApp->installEventFilter(this);
    QApplication::processEvents();
    qApp->removeEventFilter(this);
    // m_cancelled stays set until EndWait, so every later call in the same wait also returns
    // false.
    return !m_cancelled;
}

bool TfrmProcess::eventFilter(QObject *obj, QEvent *ev)
{
    const auto *w = qobject_cast<QWidget *>(obj);
    const auto *win = qobject_cast<QWindow *>(obj);
    // An event is this window's when its widget's top-level window is this one, or when it is this
    // window's own QWindow.
    const bool mine = w ? w->window() == this : win && win == windowHandle();
    switch (ev->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        // Keys for other windows are swallowed, while keys for this one pass; Esc anywhere counts
        // as a cancel.
        return !mine;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return !mine;
    default:
        // Other events, such as paints and timers, reach every window, so the program keeps
        // drawing while input is blocked.
        return false;
    }
}

void TfrmProcess::reject()
{
    // The window is not closed by Esc or the button; the wait it shows ends by itself.
    if (btnCancel->isVisible())
        m_cancelled = true;
}

void TfrmProcess::beginWait(const QString &waitText)
{
    if (!waitText.trimmed().isEmpty())
        Label1->setText(waitText);
    if (QWidget *w = QApplication::activeWindow())
        move(w->geometry().center() - rect().center());
    show();
    raise();
    // User input is excluded, so the window can paint without running clicks or keys early.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmProcess::EndWait()
{
    hide();
    btnCancel->hide();
    setFixedSize(513, 68);
    m_cancelled = false;
    m_progress->clear();
    m_progress->hide();
    Label1->setText(DefaultText);
}

void TfrmProcess::setProgress(const QString &text)
{
    m_progress->setText(text);
    m_progress->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TfrmProcess::text() const
{
    return Label1->text();
}

ProcessIndicator::~ProcessIndicator()
{
    if (WaitIndicator::instance() == this)
        WaitIndicator::install(nullptr); // scopes opened later must not reach a dead indicator
    delete m_form;
}

void ProcessIndicator::begin(const QString &text, bool immediate)
{
    // For example, begin("A") then begin("B") starts the clock with "A" and then replaces it with
    // "B". The first end only lowers the depth to 1; the second hides the window.
    if (m_depth++ == 0) {
        m_since.start();
        m_text = text;
    } else if (!text.trimmed().isEmpty()) {
        m_text = text;
        if (m_form && m_form->isVisible())
            m_form->Label1->setText(text);
    }
    if (immediate)
        showWindow();
}

void ProcessIndicator::progress(const QString &text)
{
    // Progress outside any begin is ignored.
    if (m_depth == 0)
        return;
    tick();
    if (m_form && m_form->isVisible()) // none without a QApplication, none yet for a quick wait
        m_form->setProgress(text);
}

void ProcessIndicator::tick()
{
    if (m_depth > 0 && m_since.elapsed() >= DelayMs)
        showWindow();
}

void ProcessIndicator::end()
{
    // An end without a begin is ignored, so the depth never goes below zero.
    if (m_depth == 0 || --m_depth > 0)
        return;
    if (m_form && m_form->isVisible())
        m_form->EndWait();
}

bool ProcessIndicator::keepWaiting(const QString &text)
{
    // With no wait open, or without a widget application, the answer is to go on.
    if (m_depth == 0 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    showWindow();
    // m_form exists here, because showWindow creates it whenever a QApplication is present.
    return m_form->keepWaiting(text);
}

void ProcessIndicator::showWindow()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!m_form)
        m_form = new TfrmProcess(nullptr);
    // A window already showing is left alone, so its text and position are set once per showing.
    if (m_form->isVisible())
        return;
    m_form->beginWait(m_text);
}
