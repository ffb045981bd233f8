/*
 * Console that runs one typed or loaded SQL statement. In command mode the text, with blank lines
 * dropped, runs on the main connection after a confirmation and is committed. In query mode
 * ShowPage runs the statement through RunApart on a worker thread with a connection of its own: it
 * tries the forms from PageForms until one works, counts the rows when paging is possible, and
 * copies each page into a new in-memory Dataset for the grid. m_running, set by SetRunning, blocks
 * new runs, paging, Esc and closing while the worker runs. btnCancelClick sets m_cancel and asks
 * the engine to stop the worker's statements by its attachment number.
 */
#include "UnitSQL.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <thread>

namespace {
// Rows of a query fetched at a time: the lists' page size, at most a thousand.
int PageRows() { return std::clamp(dm->vars.iPageSize, 1, 1000); }

// Trims the text and strips trailing semicolons, including blanks between them, so "SELECT 1 ; ;"
// becomes "SELECT 1"; the query is later placed inside brackets as a derived table, where a
// closing semicolon would end up inside them.
QString Bare(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

// The ways to fetch a page of a query, tried in this order: the query as a derived table; FIRST and
// SKIP put after its SELECT (when its columns share names); the query as it is, whole (a block).
QStringList PageForms(const QString &sql, int page)
{
    // With a page size of 100 and page 2, the first form is "SELECT FIRST 100 SKIP 200 * FROM
    // (...)". The second form turns "SELECT A.ID, B.ID FROM ..." into "SELECT FIRST 100 SKIP 200
    // A.ID, B.ID FROM ...". The page is widened to 64 bits before multiplying.
    const int n = PageRows();
    QStringList forms;
    forms << QStringLiteral("SELECT FIRST %1 SKIP %2 * FROM (\n%3\n)").arg(n).arg(qint64(page) * n).arg(sql);
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto m = select.match(sql);
    // Only text that starts with SELECT gets the second form, so a WITH query has two forms. The
    // whole query is always the last form.
    if (m.hasMatch())
        forms << QString(sql).insert(m.capturedEnd(), QStringLiteral(" FIRST %1 SKIP %2").arg(n).arg(qint64(page) * n));
    forms << sql;
    return forms;
}

// Thrown inside the worker when m_cancel is seen between steps; ShowPage catches it as a
// cancellation, not as an error.
struct Stopped
{
};

constexpr qint64 CancelledCode = 335544794; // isc_cancelled: the statement was stopped

// Whether a statement is a query: a SELECT (WITH ... SELECT), or a block that returns rows.
// Anything else is not run in query mode.
bool IsQuery(const QString &sql)
{
    // Blanks, comments and opening brackets before the first word do not count.
    static const QRegularExpression lead(QStringLiteral("^(?:\\s+|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/|\\()*"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString rest = sql.mid(lead.match(sql).capturedLength());
    static const QRegularExpression query(QStringLiteral("^(?:SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    // RETURNS must come before the first semicolon: "EXECUTE BLOCK RETURNS (N INT) AS ..." is a
    // query, while "EXECUTE BLOCK AS BEGIN ...; END", INSERT or ALTER are not.
    static const QRegularExpression block(QStringLiteral("^EXECUTE\\s+BLOCK\\b[^;]*?\\bRETURNS\\b"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return query.match(rest).hasMatch() || block.match(rest).hasMatch();
}
}

TfrmSQL::TfrmSQL(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("SQL脚本维护工具"));
    resize(860, 600);

    mmSQL = new QPlainTextEdit(this);
    mmSQL->setObjectName(QStringLiteral("mmSQL"));
    // Tab moves focus out of the editor instead of typing a tab character.
    mmSQL->setTabChangesFocus(true);
    SetEnterAction(mmSQL); // Enter starts a new line
    RadioButton1 = new QRadioButton(QStringLiteral("查询命令"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("更新命令"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setChecked(true);
    DBGridEh1 = new DbGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // Until a query is shown, the grid is bound to the shared dm->fdSQLScript; ClearRows returns
    // it there.
    DBGridEh1->setDataset(dm->fdSQLScript);

    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        // No button takes Enter as the dialog's default, so Enter in the editor starts no run and
        // does not exit.
        b->setAutoDefault(false);
        return b;
    };
    BitBtn1 = button("BitBtn1", "执行");
    BitBtn2 = button("BitBtn2", "载入SQL文件");
    BitBtn4 = button("BitBtn4", "清空命令");
    BitBtn3 = button("BitBtn3", "退出");
    btnCancel = button("btnCancel", "取消");
    btnCancel->setToolTip(QStringLiteral("停止正在执行的查询"));
    btnCancel->setEnabled(false);
    btnUpPage = button("btnUpPage", "<<上一页");
    btnNextPage = button("btnNextPage", "下一页>>");
    lbRows = new QLabel(this);
    lbRows->setObjectName(QStringLiteral("lbRows"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(RadioButton1);
    bar->addWidget(RadioButton2);
    bar->addStretch();
    for (QPushButton *b : {BitBtn1, btnCancel, BitBtn2, BitBtn4, BitBtn3})
        bar->addWidget(b);
    auto *pager = new QHBoxLayout;
    pager->addWidget(lbRows, 1);
    pager->addWidget(btnUpPage);
    pager->addWidget(btnNextPage);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(mmSQL, 2);
    lay->addLayout(bar);
    lay->addWidget(DBGridEh1, 3);
    lay->addLayout(pager);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSQL::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSQL::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmSQL::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmSQL::BitBtn4Click);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSQL::btnCancelClick);
    // ShowPage itself refuses a negative page, a page while running and a page with no query, so
    // these lambdas need no checks.
    connect(btnUpPage, &QPushButton::clicked, this, [this] { ShowPage(m_page - 1, false); });
    connect(btnNextPage, &QPushButton::clicked, this, [this] { ShowPage(m_page + 1, false); });
    // Starts with an empty label and both page buttons disabled, since no query is held.
    UpdatePager();
}

TfrmSQL::~TfrmSQL()
{
    // The shared script dataset is closed on destruction; this is skipped when dm is null.
    if (dm)
        dm->fdSQLScript->close();
}

void TfrmSQL::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    mmSQL->setFocus();
}

QString TfrmSQL::DecodeScript(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    // Valid UTF-8 is returned as decoded; only bytes that fail as UTF-8 are decoded again as
    // GB18030.
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    // Without a GB18030 codec, the UTF-8 result, with its replacement characters, is returned.
    if (!gb.isValid())
        return text;
    return gb(bytes);
}

QString TfrmSQL::CommandText(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString l = line;
        // Drops the carriage return of CRLF line ends, so a line holding only "\r" counts as
        // blank.
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (!l.trimmed().isEmpty())
            kept << l;
    }
    // Kept on lines of their own, so that a "--" comment ends where its line ends.
    return kept.join(QLatin1Char('\n'));
}

void TfrmSQL::BitBtn1Click()
{
    // The nested event loop in RunApart keeps clicks coming while a query runs, so a second run is
    // refused here.
    if (m_running)
        return;
    const QString text = mmSQL->toPlainText();
    if (text.trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("SQL命令不能为空。"));
        mmSQL->setFocus();
        return;
    }
    // Query text is trimmed as a whole; command text keeps its lines untrimmed and loses only
    // blank ones.
    if (RadioButton1->isChecked())
        RunQuery(text.trimmed());
    else
        RunCommand(CommandText(text));
}

void TfrmSQL::RunQuery(const QString &text)
{
    dm->fdSQLScript->close();
    // ClearRows empties m_query, so the new query is stored after it.
    ClearRows();
    m_query = Bare(text);
    m_total = -1;
    m_shown = 0;
    m_paged = false;
    ShowPage(0, true);
}

bool TfrmSQL::ShowPage(int page, bool first)
{
    if (m_running || page < 0 || m_query.isEmpty())
        return false;
    // The worker thread reads this copy and the locals below by reference; they are read here
    // again only after RunApart has joined the thread.
    const QString sql = m_query;
    int form = -1;
    qint64 total = m_total;
    DbQuery rows;
    QString failure;
    bool stopped = false;
    // Only the first page checks IsQuery. A statement that fails the check is forgotten and never
    // sent.
    if (first && !IsQuery(sql)) {
        m_query.clear();
        UpdatePager();
        ShowWarnMsg(NotQueryText);
        return false;
    }
    try {
        RunApart([&](DbConnection &con) {
            // Whatever the statement does is undone: a query changes nothing.
            TransactionGuard tx(con);
            const QStringList forms = PageForms(sql, page);
            // A later page reuses the form that served the first page, with no fallback to the
            // others.
            if (!first) {
                rows = con.exec(forms[m_form]);
                form = m_form;
                return;
            }
            // A DbError moves on to the next form unless it is a cancellation, a lost connection
            // or the last form, which are thrown. For example, a failing derived table for "SELECT
            // A.ID, B.ID ..." falls to the FIRST/SKIP form and stays paged.
            for (int i = 0; i < forms.size(); ++i) {
                try {
                    rows = con.exec(forms[i]);
                    form = i;
                    break;
                } catch (const DbError &e) {
                    if (e.has(CancelledCode) || e.isConnectionLost() || i + 1 == forms.size())
                        throw;
                }
                if (m_cancel)
                    throw Stopped();
            }
            // Rows are counted only when a paging form worked. The count renames the columns
            // C1..Cn, e.g. "Q (C1,C2,C3)", so duplicate names do not break it. Any other count
            // error is swallowed and leaves total at -1, as RunQuery set it.
            if (form + 1 < forms.size()) {
                QStringList cols;
                for (int c = 1; c <= rows.columnCount(); ++c)
                    cols << QStringLiteral("C%1").arg(c);
                try {
                    DbQuery count = con.exec(QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) Q (%2)").arg(sql, cols.join(QLatin1Char(','))));
                    total = count.next() ? count.value(0).toLongLong() : -1;
                } catch (const DbError &e) {
                    if (e.has(CancelledCode) || e.isConnectionLost())
                        throw;
                }
                if (m_cancel)
                    throw Stopped();
            }
        });
    } catch (const Stopped &) {
        stopped = true;
    } catch (const DbError &e) {
        // A cancellation can also arrive as a DbError with the cancel code; stopped then wins over
        // showing its message.
        stopped = e.has(CancelledCode);
        failure = e.message();
    } catch (const std::exception &e) {
        failure = ErrorText(e);
    }
    if (stopped || !failure.isEmpty()) {
        // Any failure, even on a later page, forgets the query, so paging stays disabled until a
        // new run.
        ClearRows();
        if (stopped)
            lbRows->setText(CancelledText);
        else
            ShowWarnMsg(QStringLiteral("查询失败：") + failure);
        return false;
    }
    // Paged means a form other than the last, whole-query one worked; an unpaged result's total is
    // its own row count.
    if (first) {
        m_form = form;
        m_paged = form + 1 < PageForms(sql, 0).size();
        m_total = m_paged ? total : rows.size();
    }
    m_page = page;
    m_shown = rows.size();
    ShowRows(rows);
    UpdatePager();
    return true;
}

void TfrmSQL::ShowRows(DbQuery &rows)
{
    // A table of its own for every page: its fields are the page's columns, a name that comes
    // twice numbered (A.ID, B.ID: "ID", "ID_2").
    auto *page = new Dataset(nullptr, QStringLiteral("fdSQLPage"), this);
    QStringList names;
    for (int c = 0; c < rows.columnCount(); ++c) {
        QString name = rows.columnName(c).toUpper();
        // Repeats try suffixes from 2 upward, so three ID columns become "ID", "ID_2" and "ID_3".
        for (int k = 2; names.contains(name); ++k)
            name = rows.columnName(c).toUpper() + QStringLiteral("_%1").arg(k);
        names << name;
        page->defineField(name, rows.columnKind(c));
    }
    // All fields are defined before the in-memory table opens; each row is appended, filled by
    // position and posted.
    page->openMemory();
    while (rows.next()) {
        page->append();
        for (int c = 0; c < names.size(); ++c)
            page->setValue(names[c], rows.value(c));
        page->post();
    }
    page->first();
    // The grid moves to the new page before the old page is deleted, so it never refers to a
    // deleted dataset; ClearRows keeps the same order.
    DBGridEh1->setDataset(page);
    delete m_pageRows;
    m_pageRows = page;
    DBGridEh1->fitColumnWidths();
}

void TfrmSQL::ClearRows()
{
    DBGridEh1->setDataset(dm->fdSQLScript);
    delete m_pageRows;
    m_pageRows = nullptr;
    m_query.clear();
    m_total = -1;
    UpdatePager();
}

void TfrmSQL::UpdatePager()
{
    const bool open = !m_query.isEmpty() && m_pageRows;
    const qint64 from = qint64(m_page) * PageRows();
    // With a page size of 100, page 2 and 37 rows out of 237, this reads "共 237 行，显示第 201-237 行".
    // An unpaged result shows only its total.
    if (!open)
        lbRows->clear();
    else if (!m_paged)
        lbRows->setText(QStringLiteral("共 %1 行").arg(m_total));
    else if (m_shown == 0)
        lbRows->setText(m_total >= 0 ? QStringLiteral("共 %1 行").arg(m_total) : QStringLiteral("没有更多的行"));
    else if (m_total >= 0)
        lbRows->setText(QStringLiteral("共 %1 行，显示第 %2-%3 行").arg(m_total).arg(from + 1).arg(from + m_shown));
    else
        lbRows->setText(QStringLiteral("显示第 %1-%2 行（行数无法统计）").arg(from + 1).arg(from + m_shown));
    // With a known total: 200 + 37 < 237 is false, so Next is disabled. Without a total, a full
    // page enables Next, which may then show an empty page.
    const bool more = m_total >= 0 ? from + m_shown < m_total : m_shown == PageRows();
    btnUpPage->setEnabled(open && !m_running && m_paged && m_page > 0);
    btnNextPage->setEnabled(open && !m_running && m_paged && more);
}

void TfrmSQL::RunApart(const std::function<void(DbConnection &)> &work)
{
    // Settings are read on the UI thread; the worker only uses this copy to open its own
    // connection.
    const ConnectionParams params = dm->fdCon->params();
    std::exception_ptr error;
    QEventLoop loop;
    m_cancel = false;
    SetRunning(true);
    std::thread t([&] {
        try {
            DbConnection con(QStringLiteral("sqlconsole"));
            con.setParams(params);
            con.open();
            // Publishes the worker's attachment number for btnCancelClick; the guard resets it to
            // 0 when the work ends or fails.
            DbQuery id = con.exec(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            m_apartId = id.next() ? id.value(0).toLongLong() : 0;
            const auto release = qScopeGuard([this] { m_apartId = 0; });
            // A cancel pressed while the connection was opening takes effect here, before any
            // work.
            if (m_cancel)
                throw Stopped();
            work(con);
        } catch (...) {
            // The exception is carried to the UI thread and rethrown there after the join.
            error = std::current_exception();
        }
        // Quit is queued, so it still takes effect when the worker ends before loop.exec() starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Events keep flowing, including Cancel. reject and closeEvent refuse to close meanwhile, as
    // the thread uses this method's locals.
    loop.exec();
    t.join();
    SetRunning(false);
    if (error)
        std::rethrow_exception(error);
}

void TfrmSQL::btnCancelClick()
{
    if (!m_running)
        return;
    // The worker checks m_cancel between steps, and the button is disabled so the request goes out
    // once.
    m_cancel = true;
    btnCancel->setEnabled(false);
    // The engine stops what that connection runs; it fails with "operation was cancelled".
    if (const qint64 id = m_apartId) {
        try {
            dm->fdCon->exec(QStringLiteral("DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :id"), {{QStringLiteral("id"), id}});
        } catch (const std::exception &) {
            // Ended meanwhile: nothing to stop.
        }
    }
}

void TfrmSQL::SetRunning(bool on)
{
    m_running = on;
    for (QWidget *w : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(BitBtn4),
                       static_cast<QWidget *>(BitBtn3), static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2)})
        w->setEnabled(!on);
    mmSQL->setReadOnly(on);
    btnCancel->setEnabled(on);
    // The pager is refreshed before the running text is set, since UpdatePager rewrites the label;
    // while running it disables both page buttons.
    UpdatePager();
    if (on)
        lbRows->setText(QStringLiteral("正在查询，请稍后......"));
}

void TfrmSQL::reject()
{
    // Esc and reject do nothing while a query runs.
    if (!m_running)
        TfrmBase::reject();
}

void TfrmSQL::closeEvent(QCloseEvent *e)
{
    // The title-bar close is ignored while a query runs, for the same reason.
    if (m_running)
        e->ignore();
    else
        TfrmBase::closeEvent(e);
}

void TfrmSQL::RunCommand(const QString &text)
{
    Dataset *q = dm->fdSQLScript;
    q->close();
    ClearRows();
    // The dataset holds no statement while the question is open, and stays empty when the answer
    // is no.
    q->setSql(QString());
    if (!AskYesNo(ConfirmText))
        return;
    q->setSql(text);
    try {
        // Runs on the main connection and the UI thread, so it cannot be cancelled. It is
        // committed only if execSql returns; on an error the guard leaves it uncommitted.
        WaitScope wait;
        TransactionGuard tx(*dm->fdCon);
        q->execSql();
        tx.commit();
    } catch (const std::exception &e) {
        ShowWarnMsg(QStringLiteral("更新失败：") + ErrorText(e));
        return;
    }
    ShowInfoMsg(QStringLiteral("更新成功。"));
}

void TfrmSQL::BitBtn2Click()
{
    const QString name = Prompter::instance()->openFileName(QStringLiteral("载入SQL文件"), QString(),
                                                            QStringLiteral("*.txt (*.txt);;*.sql (*.sql)"));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowErrorMsg(QStringLiteral("载入失败：") + f.errorString());
        return;
    }
    mmSQL->setPlainText(DecodeScript(f.readAll()));
}

void TfrmSQL::BitBtn4Click()
{
    mmSQL->clear();
    mmSQL->setFocus();
}

void TfrmSQL::BitBtn3Click()
{
    // Closes the shared dataset, as the destructor also does, before the window closes.
    dm->fdSQLScript->close();
    close();
}
