#pragma once
#include "WorkPages.h"
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class StatusPanels;
class TfrmBase;

// The main window: the main menu, one tab per open work page, the pages, the status bar.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    static inline const QString HomeCaption = QStringLiteral("软件首页");
    static inline const QString NoRightText =
        QStringLiteral("没有该功能的操作权限，请在系统管理-操作员选项分配操作权限。");

    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Title, status bar and the operator's menu rights.
    void FormCreate();
    // The program's name and version with the company's name.
    void ShowTitle();
    // Opens the home page as the first work page.
    void ShowHomePage();
    // Opens the work page kept in AForm, creating it with AFormClass when it is not open, and
    // brings it to the front. AForm empties itself when the page closes.
    TfrmBase *ShowMPIForm(QPointer<TfrmBase> &AForm, const WorkPages::PageFactory &AFormClass);
    // Removes the tab of a page that closed.
    void CloseMPISheet(QObject *page);
    // The page of the tab at index, or null.
    TfrmBase *pageAt(int index) const;
    // Shows the start tip once per run when HelpTip is 1.
    void FormPaint();

    // The main-menu entries by object name (also the entries of the submenus).
    QAction *entry(const QString &name) const;
    enum EntryState { Unavailable, Denied, Allowed };
    // Unavailable: nothing is built for it; Denied: the operator has no right to it.
    EntryState entryState(const QString &name) const;
    QString panelText(int panel) const;

    QTabBar *MainPage = nullptr;
    QStackedWidget *pageStack = nullptr;
    QLabel *Image1 = nullptr;
    QPointer<TfrmBase> frmUI;
    // A restart starts the new process and ends this one; both replaced by tests.
    std::function<bool(const QString &program, const QStringList &args)> startProcess;
    std::function<void()> endApplication;

public slots:
    void mmCloseClick();
    void mmOutClick();
    // Ends the program at once, without the exit dialog (after the account set was replaced).
    void EndWithoutExitDialog();
    void N9Click();
    // "备份当前账套" of the network kind: the server backs the current set up.
    void MainPageChange(int index);
    void sbMainClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
    // F1 outside the pages (the tab strip, the frame): the manual at the page in front.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildMenu();
    void buildStatusBar();
    void wireEntries();
    void updateTabStrip();
    void openEntry(const QString &name);

    QHash<QString, QAction *> m_entries;
    QHash<QString, QPointer<TfrmBase>> m_pages; // the page of each entry while it is open
    StatusPanels *m_panels = nullptr;
    bool m_ending = false;
    bool m_painted = false;
};
