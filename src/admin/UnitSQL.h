#pragma once
#include "forms/UnitBase.h"
#include <atomic>
#include <functional>

class Dataset;
class DbConnection;
class DbQuery;
class DbGrid;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "SQL脚本维护工具": one statement typed or loaded, run against the account set either as a query
// whose rows are shown (always rolled back) or, after a confirmation, as a command (committed).
// A query is shown a page at a time with its row count; it runs on a connection and a thread of
// its own, so the window stays answerable and "取消" stops it in the engine. A statement that is
// no query is not run in query mode.
class TfrmSQL : public TfrmBase
{
    Q_OBJECT
public:
    static inline const QString ConfirmText = QStringLiteral("确定要执行该更新命令吗？执行后不能撤销。");
    static inline const QString NotQueryText =
        QStringLiteral("这条语句不是查询，没有执行，数据没有任何改变。“查询命令”只显示查询结果；要执行更改数据或结构的语句，请选择“更新命令”后再点“执行”。");
    static inline const QString CancelledText = QStringLiteral("查询已取消。");

    explicit TfrmSQL(QWidget *parent = nullptr);
    ~TfrmSQL() override;

    // A text file's content: UTF-8 (a leading byte-order mark dropped), else GB18030.
    static QString DecodeScript(const QByteArray &bytes);
    // The command as it is sent: the lines that are not blank, untrimmed, one per line.
    static QString CommandText(const QString &text);

    QPlainTextEdit *mmSQL = nullptr;
    QRadioButton *RadioButton1 = nullptr; // 查询命令
    QRadioButton *RadioButton2 = nullptr; // 更新命令
    DbGrid *DBGridEh1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    QPushButton *btnCancel = nullptr;                       // 取消: stops the running query
    QPushButton *btnUpPage = nullptr, *btnNextPage = nullptr;
    QLabel *lbRows = nullptr;                               // the row count and the page shown
    bool isRunning() const { return m_running; }

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

    void btnCancelClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void RunQuery(const QString &text);
    void RunCommand(const QString &text);
    // Fetches page and shows it; false after a message.
    bool ShowPage(int page, bool first);
    // Runs work on a connection of its own on another thread; the window's events go on
    // meanwhile. Rethrows what work raised.
    void RunApart(const std::function<void(DbConnection &)> &work);
    void SetRunning(bool on);
    void UpdatePager();
    void ShowRows(DbQuery &rows);
    // Empties the grid and forgets the query shown.
    void ClearRows();

    QString m_query;     // the query shown
    int m_page = 0;
    qint64 m_total = -1; // its row count; -1 while unknown
    int m_shown = 0;     // rows on the page shown
    bool m_paged = false; // fetched a page at a time (not a block returning its rows whole)
    int m_form = 0;       // which of the page statements served the first page
    bool m_running = false;
    Dataset *m_pageRows = nullptr;        // the page shown
    std::atomic<qint64> m_apartId{0};     // the engine's number of the connection running the query
    std::atomic<bool> m_cancel{false};
};
