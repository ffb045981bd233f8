/*
 * A dialog that imports the rows of an Excel worksheet into the table an ImportLayout describes.
 * Loading goes from btnLoadExcel1Click or btnReloadClick through LoadFile, which opens a
 * SpreadsheetReader, to LoadSheet. LoadSheet calls ReadSheet to stream the chosen sheet into
 * m_rows, which SheetGridModel shows live, and then fills the column drop-downs from the sheet's
 * first-row titles. Preview builds a SheetImport from those choices (MakeImport), checks it
 * against the database and hands the result to ImportPreviewModel; btnYesClick runs the same
 * import for real. The flags m_reading, m_importing, m_loading, m_checked and m_checkFailed are
 * shared by these steps and decide which buttons work and whether the dialog may close.
 */
#include "UnitBaseExcelImport.h"
#include "ImportPreviewModel.h"
#include "SpreadsheetReader.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/FormRoutines.h"
#include "forms/UnitClassSelect.h"
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace {
// Shown when the import stops on a row whose code cell is blank; it tells the user to check the
// code column for blanks or turn it into text and try again.
const QString EmptyCodeMsg = QStringLiteral("表格中检测到编码列有空值，不能导入。请打开EXCEL文件检查对应编码的列是否有空值，或转换为文本类型后再尝试导入。");

// A drop-down that opens a picker instead of its list.
class PickerComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Called by showPopup in place of the list; while it is unset, opening the drop-down does
    // nothing.
    std::function<void()> pick;
    // The list never opens, so the box holds only what pick puts there; AddClassBox's picker
    // replaces all items with the one class chosen.
    void showPopup() override
    {
        if (pick)
            pick();
    }
};

// Required captions are red, matching the step-two heading that marks red fields as required.
QLabel *captionLabel(const QString &text, bool required, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    if (required)
        l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}
}

// The loaded sheet: its first row as the column titles, the rows after it as data.
class SheetGridModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The model keeps a pointer, not a copy, so the SheetRows must outlive it; the dialog always
    // passes its own m_rows, which keeps growing while a sheet is read.
    void setRows(const SheetRows *rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    // The rows changed (more were read).
    void refresh() { setRows(m_rows); }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Row 0 holds the titles, so a sheet of 5 rows shows 4 data rows; the isEmpty test keeps
        // an empty sheet at 0 instead of -1.
        return parent.isValid() || !m_rows || m_rows->isEmpty() ? 0 : int(m_rows->size()) - 1;
    }
    // SheetRows counts columns up to the last cell of any row, so some columns may have no title
    // in row 0.
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() || !m_rows ? 0 : m_rows->columnCount(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || !m_rows)
            return {};
        // The +1 skips the title row: view row 0 is sheet row index 1.
        return m_rows->cell(index.row() + 1, index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Vertical)
            return section + 2; // the sheet's own row number
        const QString t = m_rows ? m_rows->cell(0, section).trimmed() : QString();
        // A column without a title gets a placeholder numbered from 1, e.g. section 2 gives
        // "（第3列）"; LoadSheet copies these header texts into the column drop-downs.
        return t.isEmpty() ? QStringLiteral("（第%1列）").arg(section + 1) : t;
    }

private:
    const SheetRows *m_rows = nullptr;
};

TfrmBaseExcelImport::TfrmBaseExcelImport(const ImportLayout &layout, QWidget *parent)
    : TfrmBase(parent), m_layout(layout)
{
    resize(1040, 760);
    auto *main = new QVBoxLayout(this);

    auto *step1 = new QGroupBox(QStringLiteral("第一步：点击载入Excel文件"), this);
    step1->setObjectName(QStringLiteral("gbStep1"));
    auto *s1 = new QHBoxLayout(step1);
    btnLoadExcel1 = new QPushButton(QStringLiteral("载入Excel文件"), step1);
    btnLoadExcel1->setObjectName(QStringLiteral("btnLoadExcel1"));
    btnReload = new QPushButton(QStringLiteral("重新载入"), step1);
    btnReload->setObjectName(QStringLiteral("btnReload"));
    btnReload->setToolTip(QStringLiteral("改好EXCEL文件后，按原来的工作表和字段对应重新载入"));
    btnReload->setEnabled(false);
    cbbSheet = new QComboBox(step1);
    cbbSheet->setObjectName(QStringLiteral("cbbSheet"));
    cbbSheet->setMinimumWidth(180);
    MakePickOnly(cbbSheet);
    auto *lbSheet = new QLabel(QStringLiteral("Excel工作表"), step1);
    lbSheet->setBuddy(cbbSheet);
    lbFile = new QLabel(step1);
    lbFile->setObjectName(QStringLiteral("lbFile"));
    lbFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    s1->addWidget(btnLoadExcel1);
    s1->addWidget(btnReload);
    s1->addSpacing(12);
    s1->addWidget(lbSheet);
    s1->addWidget(cbbSheet);
    s1->addSpacing(12);
    s1->addWidget(lbFile, 1);
    main->addWidget(step1);

    auto *step2 = new QGroupBox(QStringLiteral("第二步：选择EXCEL字段对应软件中的字段（红色字段为必选）"), this);
    step2->setObjectName(QStringLiteral("gbStep2"));
    m_choices = new QGridLayout(step2);
    m_choices->setHorizontalSpacing(8);
    // One drop-down per layout column, found later by its column name in m_columnBoxes; only the
    // first two are marked required.
    for (int i = 0; i < m_layout.columns.size(); ++i) {
        const ImportColumn &c = m_layout.columns[i];
        auto *box = new QComboBox(step2);
        PlaceChoice(box, c.box, c.label, i < 2);
        m_columnBoxes.insert(c.column, box);
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            // While LoadSheet fills the boxes, m_loading holds these back so Preview runs once
            // afterwards rather than once per box.
            if (!m_loading)
                Preview();
        });
    }
    // PlaceChoice puts captions in even grid columns and boxes in odd ones (1, 3, 5), so only the
    // boxes take extra width.
    for (int c = 1; c < 6; c += 2)
        m_choices->setColumnStretch(c, 1);
    main->addWidget(step2);

    auto *buttons = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    btnStopLoad = new QPushButton(QStringLiteral("取消"), this);
    btnStopLoad->setObjectName(QStringLiteral("btnStopLoad"));
    btnStopLoad->setToolTip(QStringLiteral("停止载入Excel文件"));
    btnStopLoad->hide();
    btnYes = new QPushButton(QStringLiteral("开始导入"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnMB = new QPushButton(QStringLiteral("打开模板"), this);
    btnMB->setObjectName(QStringLiteral("btnMB"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With autoDefault off, Enter in a drop-down does not press the focused or first button, such
    // as btnYes.
    for (QPushButton *b : {btnLoadExcel1, btnReload, btnStopLoad, btnYes, btnMB, btnClose})
        b->setAutoDefault(false);
    buttons->addWidget(ProgressBar1, 1);
    buttons->addWidget(btnStopLoad);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnMB);
    buttons->addWidget(btnClose);
    main->addLayout(buttons);

    lbCheck = new QLabel(this);
    lbCheck->setObjectName(QStringLiteral("lbCheck"));
    chkOnlyMarked = new QCheckBox(QStringLiteral("只看有问题的行"), this);
    chkOnlyMarked->setObjectName(QStringLiteral("chkOnlyMarked"));
    auto *checkLine = new QHBoxLayout;
    checkLine->addWidget(lbCheck, 1);
    checkLine->addWidget(chkOnlyMarked);
    main->addLayout(checkLine);

    pgGrids = new QTabWidget(this);
    pgGrids->setObjectName(QStringLiteral("pgGrids"));
    // Every grid is read-only, selects whole rows, and gets a row height of the font height plus 6
    // pixels.
    auto grid = [this](const char *name) {
        auto *g = new QTableView(this);
        g->setObjectName(QLatin1String(name));
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
        return g;
    };
    PreviewGrid = grid("PreviewGrid");
    m_preview = new ImportPreviewModel(this);
    PreviewGrid->setModel(m_preview);
    DBGrid = grid("DBGrid");
    m_model = new SheetGridModel(this);
    DBGrid->setModel(m_model);
    pgGrids->addTab(PreviewGrid, QStringLiteral("导入预览"));
    pgGrids->addTab(DBGrid, QStringLiteral("EXCEL原表"));
    main->addWidget(pgGrids, 1);

    connect(btnLoadExcel1, &QPushButton::clicked, this, &TfrmBaseExcelImport::btnLoadExcel1Click);
    connect(btnReload, &QPushButton::clicked, this, &TfrmBaseExcelImport::btnReloadClick);
    // Only sets a flag; ReadSheet's progress function returns its negation, so the reader raises
    // Cancelled on its next call. The click arrives through processEvents while the read runs.
    connect(btnStopLoad, &QPushButton::clicked, this, [this] { m_stopLoad = true; });
    connect(chkOnlyMarked, &QCheckBox::toggled, m_preview, &ImportPreviewModel::setOnlyMarked);
    // activated fires only on a user's choice, so LoadFile filling and setting cbbSheet does not
    // start a second load.
    connect(cbbSheet, &QComboBox::activated, this, &TfrmBaseExcelImport::cbbSheetChange);
    connect(btnMB, &QPushButton::clicked, this, &TfrmBaseExcelImport::btnMBClick);
    connect(btnYes, &QPushButton::clicked, this, &TfrmBaseExcelImport::btnYesClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmBaseExcelImport::btnCloseClick);
    // Sets the import button's state before any file is loaded.
    UpdateYes();
}

TfrmBaseExcelImport::~TfrmBaseExcelImport() = default;

void TfrmBaseExcelImport::PlaceChoice(QComboBox *box, const QString &name, const QString &label, bool required)
{
    box->setObjectName(name);
    box->setMinimumWidth(140);
    MakePickOnly(box);
    auto *l = captionLabel(label, required, box->parentWidget());
    l->setBuddy(box);
    // m_nextCell counts placed boxes, three per grid row, each taking a caption column and a box
    // column; e.g. box 4 goes to row 1, caption in column 2 and box in column 3. Boxes from
    // AddChoiceBox and AddClassBox share the counter, so they follow the column boxes.
    m_choices->addWidget(l, m_nextCell / 3, (m_nextCell % 3) * 2, Qt::AlignRight);
    m_choices->addWidget(box, m_nextCell / 3, (m_nextCell % 3) * 2 + 1);
    ++m_nextCell;
    // Tab goes through the drop-downs in the order shown, then to the buttons.
    if (m_lastPlaced)
        setTabOrder(m_lastPlaced, box);
    m_lastPlaced = box;
}

QComboBox *TfrmBaseExcelImport::AddChoiceBox(const QString &name, const QString &label, const QStringList &items, int current)
{
    auto *box = new QComboBox(this);
    box->addItems(items);
    box->setCurrentIndex(current);
    // Boxes added this way always count as required.
    PlaceChoice(box, name, label, true);
    return box;
}

QComboBox *TfrmBaseExcelImport::AddClassBox(const QString &name, const QString &label, const QString &classTable)
{
    auto *box = new PickerComboBox(this);
    // Choosing nothing leaves the box as it was; otherwise the chosen class becomes the box's
    // single item.
    box->pick = [this, box, classTable] {
        TfrmClassSelect dlg(this);
        dlg.ShowMe(classTable);
        const QString chosen = dlg.GetClass();
        if (chosen.isEmpty())
            return;
        box->clear();
        box->addItem(chosen);
    };
    PlaceChoice(box, name, label, true);
    return box;
}

QComboBox *TfrmBaseExcelImport::ColumnBox(const QString &column) const { return m_columnBoxes.value(column); }

bool TfrmBaseExcelImport::Require(QComboBox *box, const QString &message)
{
    // Text that is blank after trimming counts as missing.
    if (!box->currentText().trimmed().isEmpty())
        return true;
    ShowWarnMsg(message);
    box->setFocus();
    // On a PickerComboBox this opens the class picker rather than a list.
    box->showPopup();
    return false;
}

bool TfrmBaseExcelImport::ColumnRequired(int index, const QString &message)
{
    // index must be a valid position in m_layout.columns.
    return Require(m_columnBoxes.value(m_layout.columns[index].column), message);
}

QVariantMap TfrmBaseExcelImport::CommonValues()
{
    // One NowText value stamps INPUTDATE and LASTDATE, so both are equal.
    const QString now = NowText();
    return {{QStringLiteral("OPERMAN"), G().CurUserName.trimmed()},
            {QStringLiteral("INPUTDATE"), now},
            {QStringLiteral("LASTDATE"), now}};
}

QString TfrmBaseExcelImport::DuplicateMessage(const QString &start, const QString &hint1, const QString &hint2)
{
    const QString gap = QStringLiteral("\n\n");
    // Each part, the last one included, is followed by a blank line.
    return start + gap + hint1 + gap + hint2 + gap;
}

void TfrmBaseExcelImport::btnLoadExcel1Click()
{
    const QString file = Prompter::instance()->openFileName(QStringLiteral("载入Excel文件"), QString(),
                                                            QStringLiteral("EXCEL文件 (*.xls *.xlsx)"))
                             .trimmed();
    // A cancelled file dialog gives an empty name, and nothing is loaded.
    if (!file.isEmpty())
        LoadFile(file);
}

bool TfrmBaseExcelImport::LoadFile(const QString &fileName)
{
    // Refused while a sheet is read or rows are imported, because events are processed during
    // both.
    if (m_reading || m_importing)
        return false;
    try {
        std::unique_ptr<SpreadsheetReader> reader;
        {
            // The wait indicator covers only opening the file; reading the sheet shows its own
            // progress bar.
            WaitScope wait(QStringLiteral("正在载入Excel文件，请稍后......"));
            // The new reader replaces m_reader only once it has opened, so a file that fails to
            // open leaves the loaded file, sheet and mapping as they were.
            reader = std::make_unique<SpreadsheetReader>(fileName);
        }
        // The same file again keeps its sheet and the mapping.
        const bool again = fileName == strExcel;
        const QString sheet = cbbSheet->currentText();
        m_reader = std::move(reader);
        strExcel = fileName;
        lbFile->setText(QFileInfo(fileName).fileName());
        lbFile->setToolTip(fileName);
        cbbSheet->clear();
        cbbSheet->addItems(m_reader->sheetNames());
        // When the old sheet name is gone, findText gives -1 and the first sheet is chosen.
        cbbSheet->setCurrentIndex(again ? std::max(0, cbbSheet->findText(sheet)) : 0);
        btnReload->setEnabled(true);
        return LoadSheet(again);
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("载入EXCEL文件错误：") + ErrorText(e));
        return false;
    }
}

void TfrmBaseExcelImport::btnReloadClick()
{
    if (!strExcel.isEmpty())
        LoadFile(strExcel);
}

void TfrmBaseExcelImport::cbbSheetChange()
{
    if (!m_reading)
        LoadSheet();
}

bool TfrmBaseExcelImport::ReadSheet()
{
    // Everything from the previous sheet is dropped first, so a failed or cancelled read shows
    // nothing stale.
    m_preview->clear();
    lbCheck->clear();
    m_checked = false;
    m_rows.clear();
    m_model->setRows(&m_rows);
    // No file or no sheet counts as success, leaving an empty sheet.
    if (!m_reader || cbbSheet->currentIndex() < 0)
        return true;
    // The rows appear as they are read; the dialog stays answerable, and "取消" stops the reading.
    m_reading = true;
    m_stopLoad = false;
    SetBusy(true);
    btnStopLoad->show();
    btnStopLoad->setEnabled(true);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    QElapsedTimer shown;
    shown.start();
    QString error;
    bool stopped = false;
    try {
        m_reader->read(cbbSheet->currentIndex(), m_rows, [this, &shown](qint64 done, qint64 total) {
            // The bar runs from 0 to 1000; e.g. 3 MB done of 12 MB shows 250.
            ProgressBar1->setValue(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
            // The view is reset at most every half second, since a reset on each call would redraw
            // the whole grid over and over.
            if (shown.elapsed() > 500) {
                m_model->refresh();
                shown.restart();
            }
            // Keeps the dialog painting and lets the cancel click through; SetBusy has disabled
            // the other controls, and reject and closeEvent refuse while m_reading is set.
            QCoreApplication::processEvents();
            return !m_stopLoad;
        });
    } catch (const SpreadsheetReader::Cancelled &) {
        stopped = true;
    } catch (const std::exception &e) {
        error = ErrorText(e);
    }
    // This cleanup runs after success, cancel and error alike.
    m_reading = false;
    btnStopLoad->hide();
    SetBusy(false);
    ProgressBar1->setValue(0);
    m_model->refresh();
    if (!stopped && error.isEmpty())
        return true;
    // Nothing of a sheet read in part stays: the file has to be loaded again.
    m_rows.clear();
    m_model->setRows(&m_rows);
    m_reader.reset();
    strExcel.clear();
    lbFile->clear();
    lbFile->setToolTip(QString());
    cbbSheet->clear();
    btnReload->setEnabled(false);
    if (stopped)
        lbCheck->setText(QStringLiteral("已取消载入Excel文件。"));
    else
        ShowErrorMsg(QStringLiteral("载入EXCEL文件错误：") + error);
    UpdateYes();
    return false;
}

bool TfrmBaseExcelImport::LoadSheet(bool keepChoices)
{
    if (!ReadSheet())
        return false;
    // The currentIndexChanged handlers skip Preview while this is set; Preview runs once at the
    // end.
    m_loading = true; // one check when the drop-downs are filled, not one per drop-down
    // The column drop-downs offer the sheet's columns by their titles; a title that names a
    // column of the list is chosen at once.
    const QStringList titles = m_rows.at(0);
    for (const ImportColumn &c : m_layout.columns) {
        QComboBox *box = m_columnBoxes.value(c.column);
        const QString before = box->currentText();
        box->clear();
        // The blank item carries -1 and each other item its sheet column index, which MakeImport
        // reads back with currentData.
        box->addItem(QString(), -1);
        for (int i = 0; i < m_model->columnCount(); ++i)
            box->addItem(m_model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), i);
        // On the same file the previous choice is kept by its title text; a title no longer
        // present falls back to matching.
        const int kept = keepChoices ? box->findText(before) : -1;
        // indexOf compares the untrimmed title with the label exactly: no match gives -1 + 1, the
        // blank item, and a match at column 2 gives item 3.
        box->setCurrentIndex(kept >= 0 ? kept : std::max(0, int(titles.indexOf(c.label)) + 1));
    }
    m_loading = false;
    DBGrid->resizeColumnsToContents();
    for (int i = 0; i < m_model->columnCount(); ++i)
        DBGrid->setColumnWidth(i, std::min(DBGrid->columnWidth(i) + 20, 400));
    ProgressBar1->setValue(0);
    Preview();
    return true;
}

SheetImport TfrmBaseExcelImport::MakeImport() const
{
    SheetImport imp;
    imp.table = m_layout.table;
    for (const ImportColumn &c : m_layout.columns)
        imp.fields.append({c.column, c.label, c.kind, m_columnBoxes.value(c.column)->currentData().toInt()});
    imp.fixed = FixedValues();
    imp.priceFormat = dm->vars.PriceSet;
    // Without a reader, dates count from 1900.
    imp.date1904 = m_reader && m_reader->date1904();
    return imp;
}

void TfrmBaseExcelImport::Preview()
{
    m_checkFailed = false;
    // Set for any loaded file, even one without data rows.
    m_checked = m_reader != nullptr;
    // Fewer than two rows means titles alone or nothing, so there is nothing to check.
    if (m_rows.size() < 2) {
        m_preview->clear();
        lbCheck->clear();
        UpdateYes();
        return;
    }
    const SheetImport imp = MakeImport();
    SheetImport::Check check;
    try {
        WaitScope wait(QStringLiteral("正在检查导入数据，请稍后......"));
        check = imp.check(*dm->fdCon, m_rows, 1);
    } catch (const std::exception &e) {
        // Keeps btnYes disabled until a later Preview check succeeds.
        m_checkFailed = true;
        m_preview->clear();
        lbCheck->clear();
        UpdateYes();
        ShowErrorMsg(QStringLiteral("检查导入数据失败：") + ErrorText(e));
        return;
    }
    // The counts are taken before check is moved into the preview model.
    const int rows = int(check.rows.size()), marked = int(check.marks.size());
    m_preview->setCheck(imp, &m_rows, std::move(check));
    if (marked == 0) {
        lbCheck->setStyleSheet(QString());
        lbCheck->setText(QStringLiteral("共 %1 行待导入，没有发现问题。").arg(rows));
    } else {
        lbCheck->setStyleSheet(QStringLiteral("color: #C00000;"));
        lbCheck->setText(QStringLiteral("共 %1 行待导入，其中 %2 行有问题（红色标出），不能导入。请改好EXCEL文件后点“重新载入”。")
                             .arg(rows)
                             .arg(marked));
    }
    PreviewGrid->resizeColumnsToContents();
    for (int i = 0; i < m_preview->columnCount(); ++i)
        PreviewGrid->setColumnWidth(i, std::min(PreviewGrid->columnWidth(i) + 20, i == 0 ? 360 : 300));
    UpdateYes();
}

const SheetImport::Check &TfrmBaseExcelImport::previewCheck() const { return m_preview->check(); }

void TfrmBaseExcelImport::UpdateYes()
{
    // Only rows that were loaded and checked can be imported.
    btnYes->setEnabled(m_checked && !m_importing && !m_reading && !m_checkFailed && m_preview->check().ok());
}

void TfrmBaseExcelImport::btnMBClick()
{
    const QString path = ImportTemplatePath(m_layout);
    // A template is written only when none exists; an existing one opens as it is.
    if (!QFileInfo::exists(path) && !WriteImportTemplate(m_layout, path)) {
        ShowErrorMsg(QStringLiteral("模板文件无法建立：") + path);
        return;
    }
    OpenWithDesktop(path);
}

void TfrmBaseExcelImport::SetBusy(bool busy)
{
    // Covers every drop-down, the sheet and choice boxes included, so no mapping or sheet change
    // starts a preview or load during the work.
    for (QWidget *w : findChildren<QComboBox *>())
        w->setEnabled(!busy);
    for (QWidget *w : {btnLoadExcel1, btnMB, btnClose})
        w->setEnabled(!busy);
    // Reload needs a loaded file, even when not busy.
    btnReload->setEnabled(!busy && !strExcel.isEmpty());
    UpdateYes();
}

void TfrmBaseExcelImport::btnYesClick()
{
    if (m_importing)
        return;
    if (!CheckChoices())
        return;
    const SheetImport imp = MakeImport();

    m_importing = true;
    SetBusy(true);
    ProgressBar1->setValue(0);
    SheetImport::Result r;
    try {
        r = imp.run(*dm->fdCon, m_rows, 1, [this](int done, int total) {
            // The maximum is reset on each call, so the bar follows whatever total run reports.
            ProgressBar1->setMaximum(total);
            ProgressBar1->setValue(done);
            QCoreApplication::processEvents();
        });
    } catch (const DbError &e) {
        m_importing = false;
        SetBusy(false);
        ProgressBar1->setValue(0);
        ShowErrorMsg(e.isUniqueViolation() ? FDuplicateMsg + e.message() : QStringLiteral("导入资料失败：") + e.message());
        return;
    } catch (const std::exception &e) {
        m_importing = false;
        SetBusy(false);
        ProgressBar1->setValue(0);
        ShowErrorMsg(QStringLiteral("导入资料失败：") + ErrorText(e));
        return;
    }
    m_importing = false;
    SetBusy(false);
    if (r.outcome == SheetImport::Stored) {
        ShowInfoMsg(QStringLiteral("本次导入操作已完成。共计已导入 %1 条记录").arg(r.count));
        // Only a stored run closes the dialog, with accept.
        accept();
        return;
    }
    // The account set changed since the preview (another workstation stored a code).
    const QString where = QStringLiteral("第 %1 行：").arg(r.sheetRow) + r.mark.reason;
    switch (r.mark.problem) {
    case SheetImport::BlankCode: ShowInfoMsg(EmptyCodeMsg); break;
    case SheetImport::BlankName: ShowWarnMsg(FBlankNameMsg); break;
    case SheetImport::DuplicateInFile:
    case SheetImport::CodeStored: ShowErrorMsg(FDuplicateMsg + where); break;
    default: ShowErrorMsg(QStringLiteral("导入资料失败：") + where); break;
    }
    // Checks again so the preview marks the rows that now conflict with the database.
    Preview();
}

void TfrmBaseExcelImport::btnCloseClick() { reject(); }

void TfrmBaseExcelImport::reject()
{
    // Covers Escape as well as the close button: while busy the dialog stays open.
    if (!m_importing && !m_reading)
        TfrmBase::reject();
}

void TfrmBaseExcelImport::closeEvent(QCloseEvent *e)
{
    // Closing the window is refused for the same reason as reject.
    if (m_importing || m_reading)
        e->ignore();
    else
        TfrmBase::closeEvent(e);
}
