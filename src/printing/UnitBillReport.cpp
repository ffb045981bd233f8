/*
 * A dialog that lists the stored report templates of one bill kind and runs the selected one on
 * the bound data. It can preview, print, copy or save as pictures, or design, and it can rename,
 * reorder, hide, delete, import and export templates. Callers bind first: ShowReport, BindBill or
 * Bind set MyBillType, load the list into the shared dm->fdReports and keep master and detail
 * datasets. RunSelected loads the chosen template through ReportStore, and RunReport prepares a
 * document from it with runData's variables before sending it to the chosen output. MakePicture
 * and WritePdf run the first listed template without showing the dialog.
 */
#include "UnitBillReport.h"
#include "ReportData.h"
#include "ReportFiller.h"
#include "ReportPainter.h"
#include "ReportPreview.h"
#include "ReportStore.h"
#include "ReportTemplate.h"
#include "UnitImPortReport.h"
#include "UnitReportDesigner.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/IniFile.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Ini section holding the dialog's three settings: printer, show hidden templates, and keep the
// window open after printing.
const QString kSection = QStringLiteral("SysSet");
// Shown as the printer name when none has been saved yet.
const QString kNoPrinter = QStringLiteral("请选择打印机");

// The printer box fills itself with the installed printers each time it opens.
class PrinterBox : public QComboBox
{
public:
    // Called before the list drops down. The constructor sets it to FillPrinters, so the list
    // shows the printers installed at that moment.
    std::function<void()> beforePopup;
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

// The data module's dataset that a report kind prints when the caller passes none.
Dataset *datasetOfKind(BillType kind)
{
    // KhDzd and Ageing have no dataset here, so their callers must pass rows themselves. The
    // return after the switch covers values outside the enum.
    switch (kind) {
    case BillType::SXCH: return dm->fdSXCH1;
    case BillType::SXSK: return dm->fdSXSK;
    case BillType::NotGetMoney: return dm->fdCountNoGet;
    case BillType::DaySale: return dm->fdDaySale;
    case BillType::MonthSale: return dm->fdMonthSale;
    case BillType::YearSale: return dm->fdYearSale;
    case BillType::EmpSum: return dm->fdEmpSum;
    case BillType::KhSum: return dm->fdKHSum;
    case BillType::BillLRSum: return dm->fdBillLR;
    case BillType::SpLRSum: return dm->fdSPLR;
    case BillType::BarCodeBySn: return dm->fmPrintBarCode;
    case BillType::KhDzd: return nullptr; // the statement page hands its own rows
    case BillType::Ageing: return nullptr; // the ageing page hands its own rows
    }
    return nullptr;
}

// The row of the bill numbered billCode, else the dataset's current row.
int rowOfBill(const Dataset *master, const QString &billCode)
{
    // -1 means there is no row to print: no dataset, or a closed one.
    if (!master || !master->isOpen())
        return -1;
    const int code = master->fieldIndex(QStringLiteral("BILLCODE"));
    // The search runs only when a number is given and the dataset has BILLCODE. Stored codes are
    // trimmed before comparing, so "SX001" matches a stored "SX001  ". Without a match the current
    // row is used.
    if (!billCode.isEmpty() && code >= 0)
        for (int row = 0; row < master->recordCount(); ++row)
            if (master->value(row, code).toString().trimmed() == billCode)
                return row;
    return master->recNo();
}

// The data of one run; variables are made anew for every run. A delivery bill gets its
// customer's balances too.
ReportData runData(BillType kind, const ReportSource &master, int masterRow, const ReportSource &detail,
                   const QDateTime &begin, const QDateTime &end)
{
    ReportData data;
    // Only the addresses of master and detail are kept, so both sources must outlive every use of
    // the returned data.
    data.master = &master;
    data.masterRow = masterRow;
    data.detail = &detail;
    const SysVars &v = dm->vars;
    // The record count comes from the detail source, so it counts the detail rows being printed.
    data.variables = standardVariables(detail.rowCount(), begin, end,
                                       {v.CompanyName, v.CompanyPhone, v.CompanyFax, v.CompanyMan, v.CompanyEmail,
                                        v.CompanyAddr, v.CompanyURL, v.CompanyYB, v.CompanyNote});
    if (kind == BillType::SXCH) {
        // For a delivery bill, the customer's balances are appended after the standard variables.
        // Money-valued ones are given the set's money format so they print like the other amounts.
        QVector<ReportVariable> balances = balanceVariables(*dm->fdCon, master, masterRow);
        for (ReportVariable &b : balances)
            if (b.value.metaType() == QMetaType::fromType<Money>())
                b.format = dm->vars.MoneySet;
        data.variables += balances;
    }
    return data;
}

// The set's formats of money, prices and quantities, for fields the caller's dataset left
// without one (a bill read by its number).
QHash<QString, QString> setFormats()
{
    const SysVars &v = dm->vars;
    QHash<QString, QString> f;
    // Field names mapped to the set's money, price and quantity formats. DatasetSource receives
    // this map for both master and detail.
    for (const char *money : {"BILLMONEY", "YHMONEY", "YSMONEY", "GETEDMONEY", "WLMONEY", "NOGET", "NOGETMONEY", "SPMONEY",
                              "SPINMONEY", "MYMONEY"})
        f.insert(QLatin1String(money), v.MoneySet);
    for (const char *price : {"SPPRICE", "JKPRICE", "SPINPRICE", "SPOUTPRICE"})
        f.insert(QLatin1String(price), v.PriceSet);
    for (const char *count : {"SPQTY", "BILLQTY", "JK"})
        f.insert(QLatin1String(count), v.CountSet);
    return f;
}

// The name a PDF of the report carries: a bill's number, a statement's customer and period, or
// the report's name.
QString documentTitle(BillType kind, const ReportSource &master, int row, const QString &reportName)
{
    const QStringList fields = master.fieldNames();
    // Yields a null QVariant for a missing column or a row outside the source, so a title part
    // comes out empty instead of failing.
    auto field = [&](const char *name) {
        const int col = fields.indexOf(QLatin1String(name));
        return col < 0 || row < 0 || row >= master.rowCount() ? QVariant() : master.value(row, col);
    };
    // A statement is named after its customer code and its begin and end dates, written as
    // yyyy-MM-dd.
    if (kind == BillType::KhDzd)
        return QStringLiteral("客户对账单 %1 %2至%3")
            .arg(field("CUSCODE").toString().trimmed(), field("BEGINDATE").toDate().toString(QStringLiteral("yyyy-MM-dd")),
                 field("ENDDATE").toDate().toString(QStringLiteral("yyyy-MM-dd")));
    // A delivery or receipt bill uses its trimmed number. Without one, it falls back to the report
    // name like every other kind.
    if (kind == BillType::SXCH || kind == BillType::SXSK) {
        const QString code = field("BILLCODE").toString().trimmed();
        if (!code.isEmpty())
            return code;
    }
    return reportName;
}

// Bars thinner than this do not print sharply enough for a scanner on a label printer.
constexpr double kThinnestBarMm = 0.2;

// The refusal of a label run whose barcode would be too thin, naming the goods item; empty
// when every barcode is wide enough.
QString thinBarcodeMessage(const PreparedDocument &doc, const Dataset *goods)
{
    // Scans every primitive on every page and returns at the first barcode whose narrowest bar is
    // above 0 and below kThinnestBarMm. A narrowest value of 0 or less is skipped.
    for (const PreparedPage &page : doc.pages)
        for (const Primitive &p : page.items) {
            const auto *b = std::get_if<BarcodePrim>(&p);
            if (!b || b->narrowest <= 0 || b->narrowest >= kThinnestBarMm)
                continue;
            QString item = b->data;
            const int sn = goods ? goods->fieldIndex(QStringLiteral("SPSN")) : -1;
            const int name = goods ? goods->fieldIndex(QStringLiteral("SPNAME")) : -1;
            const int code = goods ? goods->fieldIndex(QStringLiteral("SPCODE")) : -1;
            // Looks for the goods row whose SPSN equals the barcode data. When found, the item
            // reads as "SPCODE SPNAME", or just SPNAME without a code column; otherwise it stays
            // the barcode data itself.
            for (int row = 0; sn >= 0 && name >= 0 && row < goods->recordCount(); ++row)
                if (goods->value(row, sn).toString().trimmed() == b->data.trimmed()) {
                    item = goods->value(row, name).toString().trimmed();
                    if (code >= 0)
                        item = goods->value(row, code).toString().trimmed() + QLatin1Char(' ') + item;
                    break;
                }
            // For a narrowest bar of 0.15, the message shows "0.15" and the required "0.2".
            return QStringLiteral("商品“%1”的条码“%2”在这个标签上太密：最细的线条只有%3毫米，至少需要%4毫米才能扫描。"
                                  "请换用更宽的标签格式，或缩短条码。")
                .arg(item, b->data, QString::number(b->narrowest, 'f', 2), QString::number(kThinnestBarMm, 'f', 1));
        }
    return QString();
}

QPushButton *button(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    // Without auto-default, Enter in the dialog does not press whichever button happens to have
    // focus.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmBillReport::TfrmBillReport(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmBillReport"));
    setWindowTitle(QStringLiteral("送货单报表管理"));
    resize(720, 460);

    DBGrid = new DbGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    // The grid shows the shared dm->fdReports, which LoadReportList reopens and the destructor and
    // done close.
    DBGrid->setDataset(dm->fdReports);
    DBGrid->setColumns({{QStringLiteral("ORDERNO"), QStringLiteral("序号")},
                        {QStringLiteral("REPORTNAME"), QStringLiteral("报表格式")},
                        {QStringLiteral("ISVISIBLE"), QStringLiteral("状态")}});
    DBGrid->setEmptyText(QStringLiteral("无格式数据"));
    DBGrid->setFieldWidth(QStringLiteral("ORDERNO"), 60);
    DBGrid->setFieldWidth(QStringLiteral("REPORTNAME"), 300);

    btnYes = button(QStringLiteral("btnYes"), QStringLiteral("打印预览"));
    btnPrint = button(QStringLiteral("btnPrint"), QStringLiteral("直接打印"));
    btnCopyPic = button(QStringLiteral("btnCopyPic"), QStringLiteral("复制为图片"));
    btnCopyPic->setToolTip(QStringLiteral("把选中格式打印出的页面复制为图片，可粘贴到聊天窗口发给客户"));
    btnSavePic = button(QStringLiteral("btnSavePic"), QStringLiteral("保存为图片"));
    btnSavePic->setToolTip(QStringLiteral("把选中格式打印出的页面保存为PNG图片，每页一个文件"));
    btnDes = button(QStringLiteral("btnDes"), QStringLiteral("修改格式"));
    btnEditName = button(QStringLiteral("btnEditName"), QStringLiteral("更改名称"));
    btnEditSN = button(QStringLiteral("btnEditSN"), QStringLiteral("更改序号"));
    btnHi = button(QStringLiteral("btnHi"), QStringLiteral("隐藏该格式"));
    btnShow = button(QStringLiteral("btnShow"), QStringLiteral("显示该格式"));
    btnDel = button(QStringLiteral("btnDel"), QStringLiteral("删除格式"));
    btnInFR = button(QStringLiteral("btnInFR"), QStringLiteral("导入格式"));
    btnOutFR = button(QStringLiteral("btnOutFR"), QStringLiteral("导出格式"));
    btnClose = button(QStringLiteral("btnClose"), QStringLiteral("关闭"));

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btnYes, btnPrint, btnCopyPic, btnSavePic, btnDes, btnEditName, btnEditSN, btnHi, btnShow, btnDel, btnInFR, btnOutFR})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);

    auto *printerLabel = new QLabel(QStringLiteral("当前打印机"));
    auto *box = new PrinterBox;
    // The full printer list is filled only on popup or before printing. Until then the box holds
    // just the saved name.
    box->beforePopup = [this] { FillPrinters(); };
    ComboBox1 = box;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(240);
    printerLabel->setBuddy(ComboBox1);
    btnState = new QCheckBox(QStringLiteral("显示隐藏报表"));
    btnState->setObjectName(QStringLiteral("btnState"));
    btnCloseFrm = new QCheckBox(QStringLiteral("打印不关闭本窗口"));
    btnCloseFrm->setObjectName(QStringLiteral("btnCloseFrm"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(printerLabel);
    bottom->addWidget(ComboBox1, 1);
    bottom->addWidget(btnState);
    bottom->addWidget(btnCloseFrm);

    auto *top = new QHBoxLayout;
    top->addWidget(DBGrid->withFooter(), 1);
    top->addLayout(buttons);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(bottom);

    // FormCreate: the three settings.
    const IniFile ini = SysIni();
    const QString printer = ini.readString(kSection, QStringLiteral("Printer"), kNoPrinter);
    // Added before the currentTextChanged connection below, so putting the saved name in does not
    // write it back to the ini file.
    ComboBox1->addItem(printer);
    // Any stored value other than 1 counts as 0.
    printfclosefrm = ini.readInteger(kSection, QStringLiteral("printfClosefrm"), 0) == 1 ? 1 : 0;
    btnCloseFrm->setChecked(printfclosefrm == 1);
    btnState->setChecked(ini.readInteger(kSection, QStringLiteral("reportsstate"), 0) == 1);

    connect(btnYes, &QPushButton::clicked, this, &TfrmBillReport::btnYesClick);
    // A double-click on a template runs the same path as the preview button.
    connect(DBGrid, &QAbstractItemView::doubleClicked, this, &TfrmBillReport::btnYesClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmBillReport::btnPrintClick);
    connect(btnDes, &QPushButton::clicked, this, &TfrmBillReport::btnDesClick);
    connect(btnCopyPic, &QPushButton::clicked, this, &TfrmBillReport::btnCopyPicClick);
    connect(btnSavePic, &QPushButton::clicked, this, &TfrmBillReport::btnSavePicClick);
    connect(btnEditName, &QPushButton::clicked, this, &TfrmBillReport::btnEditNameClick);
    connect(btnEditSN, &QPushButton::clicked, this, &TfrmBillReport::btnEditSNClick);
    connect(btnHi, &QPushButton::clicked, this, &TfrmBillReport::btnHiClick);
    connect(btnShow, &QPushButton::clicked, this, &TfrmBillReport::btnShowClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmBillReport::btnDelClick);
    connect(btnInFR, &QPushButton::clicked, this, &TfrmBillReport::btnInFRClick);
    connect(btnOutFR, &QPushButton::clicked, this, &TfrmBillReport::btnOutFRClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnState, &QCheckBox::clicked, this, &TfrmBillReport::btnStateClick);
    connect(btnCloseFrm, &QCheckBox::clicked, this, &TfrmBillReport::btnCloseFrmClick);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TfrmBillReport::ComboBox1Change);
    DBGrid->setFocus();
}

TfrmBillReport::~TfrmBillReport()
{
    // Both datasets belong to the shared data module, so they are closed here rather than deleted.
    dm->fdReports->close();
    dm->fdReportSQL->close();
}

void TfrmBillReport::ShowReport(BillType kind, const QString &sBillCode)
{
    m_billCode = sBillCode.trimmed();
    // Other kinds print the kind's data-module dataset as both master and detail. A delivery bill
    // is read from the database by its number.
    if (kind != BillType::SXCH) {
        Dataset *ds = datasetOfKind(kind);
        // MyBillType must be set before Bind, because Bind loads the template list of that kind.
        MyBillType = kind;
        if (Bind(ds, ds))
            exec();
        return;
    }
    MyBillType = kind;
    if (BindBill(m_billCode))
        exec();
}

bool TfrmBillReport::BindBill(const QString &sBillCode)
{
    m_billCode = sBillCode.trimmed();
    // The whole stored header with the list's outstanding amount, whoever asks: the list reads
    // only the columns its grid shows.
    auto *head = new Dataset(dm->fdCon, QStringLiteral("fdReportHead"), this);
    try {
        // The outstanding amount is derived here: YSMONEY 500 with GETEDMONEY null gives NOGET
        // 500.
        head->setSql(QStringLiteral("SELECT B.*, COALESCE(B.YSMONEY, 0) - COALESCE(B.GETEDMONEY, 0) AS NOGET FROM BUSBILL B "
                                    "WHERE B.BILLCODE=:sCode"));
        head->setParam(QStringLiteral("sCode"), m_billCode);
        head->open();
        // The dialog is not shown when the bill is missing; the caller receives false.
        if (head->isEmpty()) {
            ShowErrorMsg(QStringLiteral("单据不存在，原因：没保存或已被删除。"));
            return false;
        }
        dm->fdReportSQL->close();
        // The detail lines of the bill go into the shared fdReportSQL, ordered by SH.
        dm->fdReportSQL->setSql(QStringLiteral("SELECT * FROM busbill_2  WHERE BillCode=:sCode  ORDER BY SH ASC"));
        dm->fdReportSQL->setParam(QStringLiteral("sCode"), m_billCode);
        dm->fdReportSQL->open();
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("载入报表数据出错：") + e.message());
        return false;
    }
    // The freshly read header row becomes the master, so rowOfBill finds the bill in it.
    return Bind(head, dm->fdReportSQL);
}

void TfrmBillReport::MakePicture(QWidget *parent, const ReportRequest &request, bool copy)
{
    // A local form that is never shown; it lives only for this call.
    TfrmBillReport form(parent);
    form.MyBillType = request.kind;
    form.FBeginDate = request.beginDate.isValid() ? request.beginDate.startOfDay() : QDateTime();
    form.FEndDate = request.endDate.isValid() ? request.endDate.startOfDay() : QDateTime();
    form.m_billCode = request.billCode.trimmed();
    bool bound = false;
    // A delivery bill without detail rows but with a number is read from the database, as
    // ShowReport does.
    if (request.kind == BillType::SXCH && !request.detail && !form.m_billCode.isEmpty()) {
        bound = form.BindBill(form.m_billCode);
    } else {
        // Master and detail fall back to each other. With neither given, the kind's dataset is
        // used for both.
        Dataset *master = request.master ? request.master : request.detail;
        Dataset *detail = request.detail ? request.detail : request.master;
        if (!master)
            master = detail = datasetOfKind(request.kind);
        bound = form.Bind(master, detail);
    }
    if (!bound || !form.HasReports())
        return;
    // The first template of the list, the one the print dialog offers first.
    dm->fdReports->first();
    // RunSelected calls accept() unless this is 1.
    form.printfclosefrm = 1; // nothing to close: the dialog is never shown
    form.RunSelected(copy ? CopyPicture : SavePicture);
}

void TfrmBillReport::ShowReport(BillType kind, Dataset *fdMaster, Dataset *fdDetail)
{
    MyBillType = kind;
    if (Bind(fdMaster, fdDetail))
        exec();
}

bool TfrmBillReport::Bind(Dataset *master, Dataset *detail)
{
    try {
        // The datasets are stored only after the template list has loaded. On failure the form
        // keeps its previous master and detail.
        LoadReportList(MyBillType);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("载入报表数据出错：") + e.message());
        return false;
    }
    m_master = master;
    m_detail = detail;
    return true;
}

void TfrmBillReport::LoadReportList(BillType kind)
{
    WaitScope wait(QStringLiteral("下载数据"));
    Dataset *list = dm->fdReports;
    // Hidden templates are listed only while the show-hidden box is checked.
    const QString condition = btnState->isChecked() ? QStringLiteral(" 1=1 ") : QStringLiteral(" ISVISIBLE=TRUE ");
    list->close();
    // For a kind whose value is 0 with hidden templates off, the statement ends in " WHERE
    // ISVISIBLE=TRUE  AND TYPE=0 ORDER BY ORDERNO ASC ".
    list->setSql(CutWhereClause(list->sql()) + QStringLiteral(" WHERE ") + condition + QStringLiteral(" AND TYPE=")
                 + QString::number(int(kind)) + QStringLiteral(" ORDER BY ORDERNO ASC "));
    list->open();
    // ISVISIBLE shows as 显示 or 隐藏 instead of a bare boolean.
    list->setDisplayFormat(QStringLiteral("ISVISIBLE"), QStringLiteral("显示;隐藏"));
    list->first();
}

bool TfrmBillReport::HasReports()
{
    // False when the list is closed or empty; the user is told why.
    if (dm->fdReports->isOpen() && !dm->fdReports->isEmpty())
        return true;
    ShowInfoMsg(QStringLiteral("没有报表记录"));
    return false;
}

QString TfrmBillReport::SelectedName()
{
    // Template names are trimmed before use, since names are compared trimmed. An empty name
    // prompts the user to choose one.
    const QString name = dm->fdReports->fieldByName(QStringLiteral("REPORTNAME")).asString().trimmed();
    if (name.isEmpty())
        ShowInfoMsg(QStringLiteral("请选择报表"));
    return name;
}

void TfrmBillReport::RunSelected(RunMode mode)
{
    if (!HasReports())
        return;
    const QString name = SelectedName();
    if (name.isEmpty())
        return;
    try {
        // Errors from loading or running are shown rather than passed on.
        if (mode == Design)
            DesignReport(name);
        else
            RunReport(ReportStore(*dm->fdCon).load(name), mode, name);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("错误信息：") + e.message());
    }
    // The dialog closes after the run, even a failed one, unless the keep-open choice is set.
    if (printfclosefrm != 1)
        accept();
}

int TfrmBillReport::MasterRow() const
{
    return rowOfBill(m_master, m_billCode);
}

// Unlike the dialog paths, this throws AppError instead of showing messages. It always uses the
// first visible template of the kind in ORDERNO order.
void TfrmBillReport::WritePdf(const ReportRequest &request, const QString &fileName)
{
    ReportStore store(*dm->fdCon);
    const QVector<ReportEntry> list = store.list(request.kind, false);
    if (list.isEmpty())
        throw AppError(QStringLiteral("没有可用的报表格式，请在打印窗口中导入或显示一个格式。"));
    // Master and detail fall back to each other. Only the case where both are missing is refused.
    const Dataset *master = request.master ? request.master : request.detail;
    const Dataset *detail = request.detail ? request.detail : request.master;
    if (!master)
        throw AppError(QStringLiteral("没有可打印的数据"));
    const DatasetSource m(*master, setFormats()), d(*detail, setFormats());
    const QDateTime begin = request.beginDate.isValid() ? request.beginDate.startOfDay() : QDateTime();
    const QDateTime end = request.endDate.isValid() ? request.endDate.startOfDay() : QDateTime();
    const ReportTemplate t = store.load(list.first().name);
    // Without a bill number, the master's current row is printed.
    const int row = rowOfBill(master, request.billCode.trimmed());
    PreparedDocument doc = report::prepareReport(t, runData(request.kind, m, row, d, begin, end));
    doc.title = documentTitle(request.kind, m, row, list.first().name);
    report::writePdf(doc, fileName);
}

void TfrmBillReport::RunReport(const ReportTemplate &t, RunMode mode, const QString &name)
{
    if (mode == Design)
        throw AppError(QStringLiteral("请从报表列表中选择要修改的格式"));
    // A blank printer box opens the list for the user instead of printing.
    if (mode == Print && ComboBox1->currentText().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择打印机。"));
        ComboBox1->showPopup();
        return;
    }
    if (!m_master || !m_detail)
        throw AppError(QStringLiteral("没有可打印的数据"));
    const DatasetSource master(*m_master, setFormats()), detail(*m_detail, setFormats());
    PreparedDocument doc = report::prepareReport(t, RunData(master, detail));
    doc.title = documentTitle(MyBillType, master, MasterRow(), name);
    // Label runs with bars too thin to scan are refused before any output is produced.
    if (MyBillType == BillType::BarCodeBySn) {
        const QString thin = thinBarcodeMessage(doc, m_detail);
        if (!thin.isEmpty()) {
            ShowWarnMsg(thin);
            return;
        }
    }

    if (mode == CopyPicture) {
        report::copyPicture(doc);
        return;
    }
    if (mode == SavePicture) {
        report::savePicture(doc);
        return;
    }
    if (mode == Print) {
        // Refreshes the box so the chosen name is checked against the printers installed now. The
        // bill is marked as printed only when printDocument reports a print.
        FillPrinters();
        if (report::printDocument(doc, ComboBox1->currentText().trimmed(), this))
            MarkPrinted();
        return;
    }
    QDialog window(this);
    window.setObjectName(QStringLiteral("frmPreview"));
    window.setWindowTitle(QStringLiteral("打印预览"));
    window.setWindowFlags(window.windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *preview = new ReportPreview(&window);
    preview->setObjectName(QStringLiteral("ReportPreview"));
    preview->setPrinterName(ComboBox1->currentText().trimmed());
    preview->setDocument(doc);
    // A print started from the preview marks the bill just like a direct print.
    connect(preview, &ReportPreview::printed, this, &TfrmBillReport::MarkPrinted);
    auto *lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(preview);
    window.resize(1000, 760);
    window.exec();
}

ReportData TfrmBillReport::RunData(const ReportSource &master, const ReportSource &detail) const
{
    // Uses the form's kind, bill row and date range, so all runs of one binding get the same
    // variables.
    return runData(MyBillType, master, MasterRow(), detail, FBeginDate, FEndDate);
}

void TfrmBillReport::DesignReport(const QString &name)
{
    if (!m_master || !m_detail)
        throw AppError(QStringLiteral("没有可打印的数据"));
    const DatasetSource master(*m_master, setFormats()), detail(*m_detail, setFormats());
    // The designer previews with the same data and variables a run would use.
    TfrmReportDesigner::Design(this, *dm->fdCon, name, RunData(master, detail));
    // Reloads the list so the grid shows the rows as stored after the designer returns.
    LoadReportList(MyBillType);
}

void TfrmBillReport::MarkPrinted()
{
    // Only delivery bills are marked as printed.
    if (MyBillType != BillType::SXCH)
        return;
    QString code = m_billCode;
    const int row = MasterRow();
    // Without a number from the caller, the code is taken from the printed master row.
    if (code.isEmpty() && row >= 0) {
        const int col = m_master->fieldIndex(QStringLiteral("BILLCODE"));
        if (col >= 0)
            code = m_master->value(row, col).toString().trimmed();
    }
    // dm->fdSXCH1 is passed so the bill list's row can follow the printed flag.
    report::markPrinted(*dm->fdCon, MyBillType, code, dm->fdSXCH1);
}

void TfrmBillReport::FillPrinters()
{
    const QString current = ComboBox1->currentText();
    QStringList names;
    try {
        // A failure keeps the box as it was and shows the error.
        names = QPrinterInfo::availablePrinterNames();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("获取打印机失败：") + ErrorText(e));
        return;
    }
    // Blocks currentTextChanged, so clearing and refilling the box does not save a blank or
    // intermediate printer name.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItems(names);
    // A saved name that is not installed stays shown: printing then asks with the print dialog.
    if (!names.contains(current))
        ComboBox1->insertItem(0, current);
    ComboBox1->setCurrentText(current);
}

void TfrmBillReport::ComboBox1Change()
{
    const QString text = ComboBox1->currentText();
    // A blank name is never saved as the printer.
    if (text.trimmed().isEmpty())
        return;
    try {
        SysIni().writeString(kSection, QStringLiteral("Printer"), text);
    } catch (const AppError &e) {
        ShowErrorMsg(e.message());
    }
}

void TfrmBillReport::btnStateClick()
{
    try {
        // The choice is saved first, then the list is reloaded with or without hidden templates.
        SysIni().writeInteger(kSection, QStringLiteral("reportsstate"), btnState->isChecked() ? 1 : 0);
        LoadReportList(MyBillType);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("载入报表数据出错：") + e.message());
    }
}

void TfrmBillReport::btnCloseFrmClick()
{
    // Applies at once: RunSelected reads printfclosefrm after every run.
    printfclosefrm = btnCloseFrm->isChecked() ? 1 : 0;
    try {
        SysIni().writeInteger(kSection, QStringLiteral("printfClosefrm"), printfclosefrm);
    } catch (const AppError &e) {
        ShowErrorMsg(e.message());
    }
}

void TfrmBillReport::btnDelClick()
{
    if (!HasReports())
        return;
    const QString name = SelectedName();
    if (name.isEmpty() || !AskYesNo(QStringLiteral("是否要删除？")))
        return;
    try {
        // Deletes by the TYPE stored in the row rather than by MyBillType, then reloads the list.
        const BillType kind = BillType(dm->fdReports->fieldByName(QStringLiteral("TYPE")).asInt());
        ReportStore(*dm->fdCon).remove(name, kind);
        LoadReportList(MyBillType);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("删除失败：") + e.message());
    }
}

void TfrmBillReport::btnEditNameClick()
{
    if (!HasReports())
        return;
    const QString name = SelectedName();
    if (name.isEmpty())
        return;
    QString answer = name;
    if (!InputQuery(QStringLiteral("更改名称"), QStringLiteral("请输入报表名称："), answer))
        return;
    answer = answer.trimmed();
    // An empty or unchanged name does nothing.
    if (answer.isEmpty() || answer == name)
        return;
    try {
        ReportStore(*dm->fdCon).rename(name, answer);
        // Only the grid's current row is updated; the list is not reloaded.
        dm->fdReports->setRowValue(dm->fdReports->recNo(), QStringLiteral("REPORTNAME"), answer);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("更改失败：") + e.message());
    }
}

void TfrmBillReport::btnEditSNClick()
{
    if (!HasReports())
        return;
    const QString name = SelectedName();
    if (name.isEmpty())
        return;
    const QString answer = InputBox(QStringLiteral("更改序号"), QStringLiteral("请输入序号数字：")).trimmed();
    if (answer.isEmpty())
        return;
    bool ok = false;
    // "3" is accepted; "3a" or "" are refused before anything is stored.
    const int number = answer.toInt(&ok);
    if (!ok) {
        ShowInfoMsg(QStringLiteral("不是合法的数字，请输入数字。"));
        return;
    }
    // An unchanged number does nothing.
    if (number == dm->fdReports->fieldByName(QStringLiteral("ORDERNO")).asInt())
        return;
    try {
        ReportStore(*dm->fdCon).setOrderNo(name, number);
        dm->fdReports->setRowValue(dm->fdReports->recNo(), QStringLiteral("ORDERNO"), number);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("修改失败：") + e.message());
    }
}

void TfrmBillReport::SetVisible(bool visible)
{
    if (!HasReports())
        return;
    const QString name = SelectedName();
    if (name.isEmpty())
        return;
    try {
        ReportStore(*dm->fdCon).setVisible(name, visible);
        // Only the row is updated. A template hidden while hidden templates are not listed stays
        // in the grid until the next reload.
        dm->fdReports->setRowValue(dm->fdReports->recNo(), QStringLiteral("ISVISIBLE"), visible);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("修改失败：") + e.message());
    }
}

void TfrmBillReport::btnOutFRClick()
{
    if (!HasReports())
        return;
    const QString name = SelectedName();
    if (name.isEmpty())
        return;
    const QString file = Prompter::instance()->saveFileName(QStringLiteral("导出格式"), QString(),
                                                            QStringLiteral("报表格式文件 (*.fr3)"));
    // The replace question is asked for the name exportTo will write, so choosing "a" asks about
    // "a.fr3".
    if (file.trimmed().isEmpty() || !AskReplaceFiles({ReportStore::exportFileName(file)}))
        return;
    try {
        const QString written = ReportStore(*dm->fdCon).exportTo(name, file);
        ShowInfoMsg(QStringLiteral("已成功导出到：") + written);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("导出失败：") + e.message());
    }
}

void TfrmBillReport::btnInFRClick()
{
    if (!dm->fdReports->isOpen()) {
        ShowInfoMsg(QStringLiteral("当前数据集不可用，请重新打开软件重试"));
        return;
    }
    TfrmImPortReport form(this);
    form.exec();
    // Nothing is imported unless the import dialog left FisSelect at 1.
    if (form.FisSelect != 1)
        return;
    const QString failed = QStringLiteral("导入失败：");
    try {
        // The template is stored as one of this dialog's kind, and the list is reloaded so it
        // appears.
        ReportStore(*dm->fdCon).importFrom(form.edtFileName->text().trimmed(), form.edtName->text().trimmed(), MyBillType);
        LoadReportList(MyBillType);
    } catch (const AppError &e) {
        // importFrom's messages may already begin with "导入失败：", so the prefix is added only when
        // missing.
        ShowErrorMsg(e.message().startsWith(failed) ? e.message() : failed + e.message());
        return;
    }
    ShowInfoMsg(QStringLiteral("导入成功，如需更改显示顺序，可点击更改序号进行排序"));
}

void TfrmBillReport::done(int r)
{
    // The template list is closed whenever the dialog ends, whether accepted or rejected.
    dm->fdReports->close();
    TfrmBase::done(r);
}
