/*
 * Defines the three import layouts (goods, customers, employees) and writes their template
 * workbooks with libxlsxwriter. Each layout is a function-local static, built on first use and
 * returned by reference for the rest of the run. EnsureImportTemplates goes through the three
 * layouts and writes a template only where ImportTemplatePath points at no existing file.
 * WriteImportTemplate builds the workbook under a ".part" name and moves it onto the target only
 * after every call succeeded, so a failure before that point leaves the target file as it was.
 */
#include "ImportLayouts.h"
#include "core/AppGlobals.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <xlsxwriter.h>

namespace {
using K = ImportField::Kind;
}

const ImportLayout &GoodsImportLayout()
{
    // Entry order keeps the header's rule: SPCODE first as the code and SPNAME second as the name.
    // SPSN is the barcode that WriteImportTemplate also formats as text. SPFIELD1 and SPFIELD2 are
    // PriceText, so they take prices but store them as formatted text.
    static const ImportLayout l{QStringLiteral("ZLSPINFO"), QStringLiteral("商品资料模板"),
                                {{QStringLiteral("商品编码"), QStringLiteral("cbbSpCode"), QStringLiteral("SPCODE")},
                                 {QStringLiteral("商品名称"), QStringLiteral("cbbSpName"), QStringLiteral("SPNAME")},
                                 {QStringLiteral("品牌名称"), QStringLiteral("cbbPinPai"), QStringLiteral("SPPINPAI")},
                                 {QStringLiteral("颜色"), QStringLiteral("cbbColor"), QStringLiteral("SPCOLOR")},
                                 {QStringLiteral("规格型号"), QStringLiteral("cbbSpKg"), QStringLiteral("SPKG")},
                                 {QStringLiteral("商品条码"), QStringLiteral("cbbSpSn"), QStringLiteral("SPSN")},
                                 {QStringLiteral("计量单位"), QStringLiteral("cbbSpDw"), QStringLiteral("SPDW")},
                                 {QStringLiteral("成本价"), QStringLiteral("cbbSpInPrice"), QStringLiteral("SPINPRICE"), K::Price},
                                 {QStringLiteral("送货单价"), QStringLiteral("cbbSpOutPrice"), QStringLiteral("SPOUTPRICE"), K::Price},
                                 {QStringLiteral("送货单价二"), QStringLiteral("cbbPrice2"), QStringLiteral("SPFIELD1"), K::PriceText},
                                 {QStringLiteral("送货单价三"), QStringLiteral("cbbPrice3"), QStringLiteral("SPFIELD2"), K::PriceText},
                                 {QStringLiteral("备注说明"), QStringLiteral("cbbSpNote"), QStringLiteral("SPNOTE")}}};
    return l;
}

const ImportLayout &CustomImportLayout()
{
    static const ImportLayout l{QStringLiteral("ZLCUSTOM"), QStringLiteral("往来单位模板"),
                                {{QStringLiteral("编码"), QStringLiteral("cbbCode"), QStringLiteral("CUSCODE")},
                                 {QStringLiteral("名称"), QStringLiteral("cbbName"), QStringLiteral("CUSNAME")},
                                 {QStringLiteral("联系人"), QStringLiteral("cbbMan"), QStringLiteral("CUSMAN")},
                                 {QStringLiteral("开户行"), QStringLiteral("cbbBank"), QStringLiteral("CUSBANK")},
                                 {QStringLiteral("联系地址"), QStringLiteral("cbbAddr"), QStringLiteral("CUSADDR")},
                                 {QStringLiteral("联系电话"), QStringLiteral("cbbPhone"), QStringLiteral("CUSPHONE")},
                                 {QStringLiteral("电子邮箱"), QStringLiteral("cbbEmail"), QStringLiteral("CUSEMAIL")},
                                 {QStringLiteral("传真"), QStringLiteral("cbbFax"), QStringLiteral("CUSFAX")},
                                 {QStringLiteral("网址"), QStringLiteral("cbbUrl"), QStringLiteral("CUSURL")},
                                 {QStringLiteral("备注"), QStringLiteral("cbbNote"), QStringLiteral("CUSNOTE")},
                                 {QStringLiteral("帐号"), QStringLiteral("cbbAccNo"), QStringLiteral("CUSACCNO")},
                                 {QStringLiteral("税号"), QStringLiteral("cbbTaxNo"), QStringLiteral("CUSTAXNO")}}};
    return l;
}

const ImportLayout &EmployeeImportLayout()
{
    // EMPINDATE is this layout's only Date column; SheetImport turns an empty cell of a Date
    // column into today's date.
    static const ImportLayout l{QStringLiteral("ZLEMPLOYEE"), QStringLiteral("职员模版"),
                                {{QStringLiteral("工号"), QStringLiteral("cbbCode"), QStringLiteral("EMPCODE")},
                                 {QStringLiteral("姓名"), QStringLiteral("cbbName"), QStringLiteral("EMPNAME")},
                                 {QStringLiteral("联系电话"), QStringLiteral("cbbPhone"), QStringLiteral("EMPPHONE")},
                                 {QStringLiteral("联系地址"), QStringLiteral("cbbAddr"), QStringLiteral("EMPADDR")},
                                 {QStringLiteral("备注"), QStringLiteral("cbbNote"), QStringLiteral("EMPNOTE")},
                                 {QStringLiteral("入职日期"), QStringLiteral("cbbInDate"), QStringLiteral("EMPINDATE"), K::Date}}};
    return l;
}

QString ImportTemplatePath(const ImportLayout &layout)
{
    // Only templateName varies the path, e.g. the goods layout gives ProgramDir() +
    // "Excel/商品资料模板.xlsx".
    return ProgramDir() + QStringLiteral("Excel/") + layout.templateName + QStringLiteral(".xlsx");
}

bool WriteImportTemplate(const ImportLayout &layout, const QString &fileName)
{
    // The result of mkpath is not checked; a folder that could not be made shows up as a failure
    // of workbook_new or workbook_close.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QString partial = fileName + QStringLiteral(".part");
    // encodeName gives the path in the local file-system encoding that the C library expects.
    lxw_workbook *book = workbook_new(QFile::encodeName(partial).constData());
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format *title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format *text = workbook_add_format(book);
    // "@" is the spreadsheet's text number format, so values typed into these columns stay text
    // and keep leading zeros.
    format_set_num_format(text, "@");
    // A worksheet that could not be added makes ok false, which skips the loop but still lets the
    // workbook be closed and freed.
    bool ok = sheet != nullptr;
    for (int c = 0; ok && c < layout.columns.size(); ++c) {
        const ImportColumn &col = layout.columns[c];
        // Column 0 is always the code; SPSN is the goods barcode.
        const bool isCode = c == 0 || col.column == QLatin1String("SPSN");
        // Width is at least 10, otherwise two per label character plus 4, e.g. "送货单价二" (5
        // characters) gives 14. The first row holds the bold titles.
        ok = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max<qsizetype>(10, col.label.size() * 2 + 4),
                                  isCode ? text : nullptr) == LXW_NO_ERROR
            && worksheet_write_string(sheet, 0, lxw_col_t(c), col.label.toUtf8().constData(), title) == LXW_NO_ERROR;
    }
    // workbook_close runs even after a failed column because it frees the workbook; its result is
    // combined with ok.
    ok = workbook_close(book) == LXW_NO_ERROR && ok;
    if (ok) {
        // The old file is removed first because QFile::rename does not replace an existing file.
        QFile::remove(fileName);
        ok = QFile::rename(partial, fileName);
    }
    // On any failure the partial file is deleted so no ".part" file is left behind.
    if (!ok)
        QFile::remove(partial);
    return ok;
}

void EnsureImportTemplates()
{
    // The result of WriteImportTemplate is ignored; a template that could not be written stays
    // missing until the next call tries again.
    for (const ImportLayout *l : {&GoodsImportLayout(), &CustomImportLayout(), &EmployeeImportLayout()})
        if (!QFileInfo::exists(ImportTemplatePath(*l)))
            WriteImportTemplate(*l, ImportTemplatePath(*l));
}
