/*
 * Shared helpers for forms: clearing or locking a form's inputs, writing a DbGrid's visible
 * columns with its Dataset's loaded rows to an xlsx workbook through libxlsxwriter, and asking the
 * page size. Small behaviours are attached as event filters: pick-only combo boxes, number boxes
 * read when they lose the focus, and an application-wide filter that fits shown windows inside
 * their screen. Each filter object is a child of the widget or application it watches, so it lives
 * as long as that object.
 */
#include "FormRoutines.h"
#include "DbGrid.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Money.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "baseinfo/InputCode.h"
#include "db/Dataset.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>
#include <QDateTime>
#include <xlsxwriter.h>

void MarkPickerEdit(QLineEdit *edit)
{
    // ClearInputs skips any edit carrying this property.
    edit->setProperty("lanhePickerEdit", true);
}

void ClearInputs(QWidget *form)
{
    for (QLineEdit *e : form->findChildren<QLineEdit *>()) {
        // A line edit whose parent is a combo box or spin box is that box's own editor, not an
        // input of the form, so it is left as it is.
        QWidget *owner = e->parentWidget();
        if (qobject_cast<QComboBox *>(owner) || qobject_cast<QAbstractSpinBox *>(owner))
            continue;
        if (e->property("lanhePickerEdit").toBool())
            continue;
        e->clear();
    }
    for (QPlainTextEdit *m : form->findChildren<QPlainTextEdit *>())
        m->clear();
    for (QTextEdit *m : form->findChildren<QTextEdit *>())
        m->clear();
    // A date edit cannot be empty, so it is reset to the current date and time instead.
    for (QDateTimeEdit *d : form->findChildren<QDateTimeEdit *>())
        d->setDateTime(QDateTime::currentDateTime());
}

void SetFormReadOnly(QWidget *form)
{
    // The first pass collects the close and print buttons by object name, in any letter case. The
    // second pass disables every other control. A control that contains a kept button also stays
    // enabled, because disabling a parent disables its children.
    QList<QWidget *> kept;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        const QString name = w->objectName().toUpper();
        if (name == QLatin1String("BTNCLOSE") || name == QLatin1String("BTNPRINT"))
            kept << w;
    }
    auto holdsKept = [&](QWidget *w) {
        for (QWidget *k : kept)
            if (k == w || w->isAncestorOf(k))
                return true;
        return false;
    };
    for (QWidget *w : form->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
                             || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                             || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
                             || qobject_cast<QTextEdit *>(w) || qobject_cast<QAbstractItemView *>(w);
        if (control && !holdsKept(w))
            w->setEnabled(false);
    }
}

QString ExcelSheetName(const QString &caption)
{
    // Drops the characters a worksheet name may not hold and cuts it to 31 characters. For
    // example, "  Sales: 2/3 " becomes "Sales 23", and an empty result becomes Sheet1.
    const QString name = caption.trimmed();
    static const QString forbidden = QStringLiteral("[]:*?/\\'");
    QString clean;
    for (QChar c : std::as_const(name))
        if (!forbidden.contains(c))
            clean += c;
    clean.truncate(31);
    return clean.isEmpty() ? QStringLiteral("Sheet1") : clean;
}

namespace {
// Column width in spreadsheet units: a CJK character is about two digits wide.
int textWidth(const QString &text)
{
    // For example, "金额12" counts 2+2+1+1 = 6.
    int w = 0;
    for (QChar c : text)
        w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}
}

namespace {
// The spreadsheet's number format of a decimal field: as many decimals as the grid shows.
QByteArray excelNumberFormat(const FieldDef &f)
{
    // Without a display format, four decimals are used. Two decimals give "0.00"; zero decimals
    // give "0".
    const int decimals = f.displayFormat.isEmpty() ? 4 : Money::decimalsOfPattern(f.displayFormat);
    return decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
}

lxw_datetime excelDate(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Milliseconds become fractional seconds, so 12 s and 345 ms give 12.345.
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}
}

bool ExportGridToExcel(DbGrid *grid, Dataset *query, const QString &sheetName, const QString &fileName)
{
    // With nothing to export, or with a file already under the target name, this returns false and
    // writes nothing.
    if (!grid || !query || !query->isOpen() || query->isEmpty() || fileName.trimmed().isEmpty())
        return false;
    if (QFileInfo::exists(fileName))
        return false;
    WaitScope wait(QStringLiteral("正在导出数据，请稍等。请不要执行任何操作..."));
    // Only a QApplication has a cursor to override; under a plain core application this stays
    // false.
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    const int savedRow = query->recNo();
    grid->setUpdatesEnabled(false);
    // Written under a temporary name beside the target and renamed when complete, so a failure
    // never leaves half a workbook under the chosen name.
    const QString partial = fileName + QStringLiteral(".part");
    // Runs on every return from here on. It puts back the cursor, the dataset row and grid
    // painting, and removes the .part file. After a successful rename there is no .part file left
    // to remove.
    auto restore = qScopeGuard([&] {
        if (gui)
            QApplication::restoreOverrideCursor();
        if (savedRow >= 0)
            query->setRecNo(savedRow);
        grid->setUpdatesEnabled(true);
        QFile::remove(partial);
    });

    const QList<int> cols = grid->gridColumns(true);
    if (cols.isEmpty())
        return false;
    const int rows = query->recordCount();
    // Row 0 holds the captions, so n data rows need n+1 sheet rows. The largest export is
    // therefore 1,048,575 data rows.
    if (rows >= 1048576) // a worksheet holds 1,048,576 rows, the titles included
        return false;
    // Each column is as wide as its caption or its widest display text, measured by textWidth.
    // Further down, that width is clamped to 6..60 and 2 is added, so a width of 3 becomes 8 and a
    // width of 90 becomes 62.
    QVector<int> widths(cols.size());
    for (int i = 0; i < cols.size(); ++i) {
        widths[i] = textWidth(grid->caption(cols[i]));
        for (int r = 0; r < rows; ++r)
            widths[i] = std::max(widths[i], textWidth(query->displayText(r, cols[i])));
    }

    QFile::remove(partial);
    lxw_workbook_options options = {};
    // In constant-memory mode rows must be written top to bottom. The caption row goes first, then
    // the data rows in order.
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(partial);
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, ExcelSheetName(sheetName).toUtf8().constData());
    // Once a call fails, written turns false. Later writes are then skipped and the export returns
    // false.
    bool written = sheet != nullptr;
    // Numbers, money and dates go in as such, shown with the grid's format; the rest as text.
    QVector<lxw_format *> formats(cols.size(), nullptr);
    for (int i = 0; i < cols.size(); ++i) {
        const FieldDef &f = query->field(cols[i]);
        QByteArray pattern;
        if (f.kind == FieldKind::Decimal)
            pattern = excelNumberFormat(f);
        else if (f.kind == FieldKind::Integer)
            pattern = "0";
        else if (f.kind == FieldKind::Date)
            pattern = "yyyy-mm-dd";
        else if (f.kind == FieldKind::DateTime)
            pattern = "yyyy-mm-dd hh:mm:ss";
        if (!pattern.isEmpty()) {
            formats[i] = workbook_add_format(book);
            format_set_num_format(formats[i], pattern.constData());
        }
        if (written)
            written = worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), std::clamp(widths[i], 6, 60) + 2, nullptr) == LXW_NO_ERROR;
    }
    // An empty text leaves the cell blank rather than writing an empty string.
    auto put = [&](int row, int col, const QString &text) {
        if (written && !text.isEmpty())
            written = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), nullptr) == LXW_NO_ERROR;
    };
    auto putValue = [&](int row, int i) {
        const FieldDef &f = query->field(cols[i]);
        // Sheet row 1 holds dataset row 0, because the caption row sits above the data.
        const QVariant v = query->value(row - 1, cols[i]);
        if (!written || !v.isValid() || v.isNull())
            return;
        lxw_error rc = LXW_NO_ERROR;
        switch (f.kind) {
        case FieldKind::Decimal: {
            // A Money value is taken as it is. Any other value is parsed from its text, and text
            // that does not parse falls back to a default-constructed Money.
            const Money m = v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money::parse(v.toString()).value_or(Money());
            rc = worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(i), m.toDouble(), formats[i]);
            break;
        }
        case FieldKind::Integer:
            rc = worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(i), double(v.toLongLong()), formats[i]);
            break;
        case FieldKind::Date:
        case FieldKind::DateTime: {
            // A date is written as midnight of that day. An invalid date or time leaves the cell
            // blank and does not count as a failure.
            const QDateTime dt = f.kind == FieldKind::Date ? v.toDate().startOfDay() : v.toDateTime();
            lxw_datetime when = excelDate(dt);
            rc = dt.isValid() ? worksheet_write_datetime(sheet, lxw_row_t(row), lxw_col_t(i), &when, formats[i]) : LXW_NO_ERROR;
            break;
        }
        default:
            // Any other kind is written as the grid's display text.
            return put(row, i, query->displayText(row - 1, cols[i]));
        }
        written = rc == LXW_NO_ERROR;
    };
    for (int i = 0; i < cols.size(); ++i)
        put(0, i, grid->caption(cols[i]));
    for (int r = 0; written && r < rows; ++r)
        for (int i = 0; i < cols.size(); ++i)
            putValue(r + 1, i);
    // The workbook is closed in every case, which also frees it. Only after a successful close is
    // the .part file complete.
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    // On any failure the scope guard removes the .part file, and the target name stays unused.
    if (!written || !closed || !QFileInfo::exists(partial))
        return false;
    return QFile::rename(partial, fileName); // never over a file that appeared meanwhile
}

bool AskPageSize(const QString &iniKey)
{
    // An empty answer changes nothing, and neither does a non-integer or a number below 1. The
    // size is written to the ini under SysSet first. dm->vars.iPageSize changes only when that
    // write succeeds, so the running value never differs from the stored one.
    const QString answer = InputBox(QStringLiteral("修改页记录"),
                                    QStringLiteral("请输入每页显示的行数,视个人电脑网络环境而定\n\r"
                                                   "建议取值500以下，大于此数值容易造成加载过慢或死机等"),
                                    QString::number(dm->vars.iPageSize));
    if (answer.isEmpty())
        return false;
    bool ok = false;
    const int size = answer.trimmed().toInt(&ok);
    if (!ok) {
        ShowErrorMsg(QStringLiteral("设置错误：“%1”不是有效的整数").arg(answer));
        return false;
    }
    if (size < 1) {
        ShowInfoMsg(QStringLiteral("请输入一个大于1的整数"));
        return false;
    }
    try {
        SysIni().writeInteger(QStringLiteral("SysSet"), iniKey, size);
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("设置错误：") + ErrorText(e));
        return false;
    }
    dm->vars.iPageSize = size;
    return true;
}

namespace {
// Swallows the typed characters of a pick-only drop-down; navigation, Space (opens the list), Tab
// and Enter pass.
class TypingSwallower : public QObject
{
public:
    using QObject::QObject;
    // A key that carries text is eaten (the filter returns true), so nothing can be typed. Keys
    // without text, such as the arrows, pass through. Space, Return, Tab and Escape carry text
    // too, which is why they are listed to let them through.
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(ev);
        switch (k->key()) {
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Escape:
        case Qt::Key_Space:
            return false;
        default:
            return !k->text().isEmpty();
        }
    }
};
}

void MakePickOnly(QComboBox *box)
{
    // The filter is the box's child, so it is deleted with the box.
    box->installEventFilter(new TypingSwallower(box));
}

namespace {
// Reads a number box when it loses the focus.
class TypedNumberReader : public QObject
{
public:
    // ReadTypedNumberBox finds this reader among the box's children. decimals is called again on
    // every read, so the allowed number of decimals can change while the form is open.
    TypedNumberReader(QLineEdit *box, std::function<int()> decimals) : QObject(box), m_decimals(std::move(decimals))
    {
        box->installEventFilter(this);
        // A readable text clears the mark at once.
        connect(box, &QLineEdit::textEdited, this, [this, box] {
            // Typing can only clear the mark. Setting it happens in read, when the focus leaves.
            if (box->property("lanheUnreadable").toBool() && ReadTypedNumber(box->text(), m_decimals()))
                mark(box, false);
        });
    }
    bool read(QLineEdit *box)
    {
        // ReadTypedNumber gives back the accepted text, or nothing. Accepted text replaces the
        // box's text when it differs. Unreadable text stays in the box for the user to correct,
        // and the box is marked.
        const std::optional<QString> kept = ReadTypedNumber(box->text(), m_decimals());
        if (kept && *kept != box->text())
            box->setText(*kept);
        mark(box, !kept);
        // The hint appears just under the box's bottom-left corner, and only when the box is
        // visible.
        if (!kept && box->isVisible())
            QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), TypedNumberHint, box);
        return kept.has_value();
    }
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        // Returns false so the focus-out event still reaches the box.
        if (ev->type() == QEvent::FocusOut)
            read(static_cast<QLineEdit *>(obj));
        return false;
    }

private:
    static void mark(QLineEdit *box, bool unreadable)
    {
        // Returns early when the mark already matches. So the box's own style sheet is saved only
        // once, before the red background is added, and it comes back when the mark is cleared.
        if (box->property("lanheUnreadable").toBool() == unreadable)
            return;
        box->setProperty("lanheUnreadable", unreadable);
        box->setToolTip(unreadable ? TypedNumberHint : QString());
        if (unreadable)
            box->setProperty("lanheSheet", box->styleSheet());
        box->setStyleSheet(unreadable ? box->styleSheet() + QStringLiteral(" QLineEdit { background: #FFE4E4; }")
                                      : box->property("lanheSheet").toString());
    }
    std::function<int()> m_decimals;
};
}

void TypedNumberBox(QLineEdit *box, std::function<int()> decimals)
{
    new TypedNumberReader(box, std::move(decimals));
}

bool ReadTypedNumberBox(QLineEdit *box)
{
    // A box without a reader counts as readable.
    for (QObject *child : box->children())
        if (auto *reader = dynamic_cast<TypedNumberReader *>(child))
            return reader->read(box);
    return true;
}

namespace {
// As wide as its panel needs (with room for the vertical scroll bar), as low as one line.
class PanelScroll : public QScrollArea
{
public:
    QSize minimumSizeHint() const override
    {
        QSize s = QScrollArea::minimumSizeHint();
        if (widget())
            s.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
        return s;
    }
    QSize sizeHint() const override
    {
        QSize s = QScrollArea::sizeHint();
        // The size hint is never narrower than the minimum size hint, so a layout never offers
        // less width than the panel needs.
        s.setWidth(std::max(s.width(), minimumSizeHint().width()));
        return s;
    }
};
}

QScrollArea *ScrollingPanel(QWidget *panel)
{
    auto *scroll = new PanelScroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling turned off, the width has to come from the size hints above.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel);
    return scroll;
}

namespace {
// Room for a title bar that a window manager adds around a window not yet framed.
constexpr int TitleBarRoom = 32;

class ScreenKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        // Acts on each Show of a top-level window. Popups, tooltips, splash screens and maximized
        // or full-screen windows are left alone. It always returns false, so the window is shown
        // as usual.
        if (ev->type() != QEvent::Show || !obj->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(obj);
        const Qt::WindowType type = w->windowType();
        if (!w->isWindow() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen
            || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return false;
        QScreen *screen = w->screen();
        if (!screen)
            return false;
        const QRect area = screen->availableGeometry();
        const QRect fitted = FitToArea(w->geometry(), w->minimumSize(), area, WindowFrame(w));
        if (fitted != w->geometry())
            w->setGeometry(fitted);
        return false;
    }
};
}

QRect FitToArea(const QRect &window, const QSize &minimum, const QRect &area, const QMargins &frame)
{
    // A window not yet framed: room for the title bar a window manager may add.
    const QMargins f = frame.isNull() && window.height() + TitleBarRoom > area.height() ? QMargins(0, TitleBarRoom, 0, 0) : frame;
    const QRect inner = area.marginsRemoved(f);
    // The window shrinks to the inner area but never below its minimum size. So a window with a
    // large minimum can still stick out.
    const QSize size = window.size().boundedTo(inner.size()).expandedTo(minimum);
    QRect r(window.topLeft(), size);
    // Inside the area where it would stick out.
    if (r.right() > inner.right())
        r.moveLeft(std::max(inner.left(), inner.right() - r.width() + 1));
    if (r.bottom() > inner.bottom())
        r.moveTop(std::max(inner.top(), inner.bottom() - r.height() + 1));
    if (r.left() < inner.left())
        r.moveLeft(inner.left());
    if (r.top() < inner.top())
        r.moveTop(inner.top());
    return r;
}

QMargins WindowFrame(const QWidget *window)
{
    const QRect g = window->geometry(), f = window->frameGeometry();
    // Before a window manager frames the window, geometry and frameGeometry are equal, so the
    // margins come out null.
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

void KeepWindowsOnScreen()
{
    // Installs the filter once per run. Later calls do nothing, and so does a call made before the
    // application exists.
    static ScreenKeeper *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

namespace {
// Whether the desktop names a program for the file's kind; true when that cannot be asked.
bool desktopHasProgramFor(const QString &fileName)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // When xdg-mime cannot be found, the answer is taken as yes, and openUrl decides.
    if (xdgMime.isEmpty())
        return true;
    QProcess q;
    q.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QMimeDatabase().mimeTypeForFile(fileName).name()});
    // After 3 seconds the query is killed and waited for, and the answer is taken as yes.
    if (!q.waitForFinished(3000)) {
        q.kill();
        q.waitForFinished();
        return true;
    }
    // Empty output from xdg-mime means no default program is set for that type.
    return !q.readAllStandardOutput().trimmed().isEmpty();
}
}

void OpenWithDesktop(const QString &fileName)
{
    // The warning shows the saved path with native separators. It appears when no program is set
    // for the file or when openUrl fails.
    if (desktopHasProgramFor(fileName) && QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)))
        return;
    ShowWarnMsg(QStringLiteral("本机没有可以打开该文件的程序，文件已保存在：%1\n请安装能打开这类文件的软件（如 LibreOffice）后再打开它。")
                    .arg(QDir::toNativeSeparators(fileName)));
}
