#pragma once
#include "SheetImport.h"
#include <QString>
#include <QVector>

// What the spreadsheet imports of goods, customers and employees fill: the table, the template
// file and the columns a user maps to sheet columns, in the order the dialogs show them. The
// first column is the code, the second the name; both are required.
struct ImportColumn
{
    QString label;   // "商品编码": the dialog's caption and the template's column title
    QString box;     // the drop-down's name, "cbbSpCode"
    QString column;  // "SPCODE"
    ImportField::Kind kind = ImportField::Text;
};

struct ImportLayout
{
    QString table;
    QString templateName; // file name in Excel/ without ".xlsx"
    QVector<ImportColumn> columns;
};

const ImportLayout &GoodsImportLayout();
const ImportLayout &CustomImportLayout();
const ImportLayout &EmployeeImportLayout();

// program folder + "Excel/" + the template name + ".xlsx"
QString ImportTemplatePath(const ImportLayout &layout);
// Writes a template: one sheet whose first row holds the column titles, the code and barcode
// columns formatted as text so that codes like 0012 keep their zeros. False when it fails.
bool WriteImportTemplate(const ImportLayout &layout, const QString &fileName);
// Writes the templates that are missing from Excel/ (at every start, so a deleted one comes back).
void EnsureImportTemplates();
