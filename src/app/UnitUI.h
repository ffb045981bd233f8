#pragma once
#include "forms/UnitBase.h"
#include <QColor>
#include <QDateTime>
#include <QHash>

class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmMain;

// The home page: the main commands as large buttons in three groups, and the report tree.
// Every button acts through the main-menu entry it stands for, so the operator's rights apply.
class TfrmUI : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmUI(TfrmMain *main, QWidget *parent = nullptr);

    // Clicks the main-menu entry, or refuses when the operator has no right to it.
    void ActThrough(const QString &entryName);
    QToolButton *button(const QString &name) const { return m_buttons.value(name); }

    QWidget *Panel3 = nullptr;
    QTabBar *navPage = nullptr;
    QStackedWidget *UIPage = nullptr;
    QTreeWidget *tvSXCH = nullptr;
    QMenu *mmReport = nullptr;
    QMenu *SalePop = nullptr;
    // The time of the last verified backup, red when it is too old or missing (local sets only).
    QLabel *lbLastBackup = nullptr;
    static inline const QColor StaleColour = QColor(0xD0, 0, 0);

public slots:
    void Panel3Resize();
    void tvSXCHClick(QTreeWidgetItem *item);
    void ShowLastBackup(const QDateTime &now = QDateTime::currentDateTime());

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QWidget *buttonPage(const QList<QStringList> &buttons, const QColor &colour);
    void buildReportMenu();
    void buildTree();

    TfrmMain *m_main;
    QHash<QString, QToolButton *> m_buttons;
    QString m_saleBill, m_saleGoods; // the two entries SalePop chooses between
};
