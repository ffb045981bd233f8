/*
 * Sets up a list page to live embedded in the main window and free itself when closed, and exports
 * a grid's dataset to a new .xlsx file. ToExcel checks for data, asks for a name, refuses an
 * existing file, writes the file, then offers to open it. closeEvent runs the page's FormClose
 * hook before the base close handling.
 */
#include "UnitBaseManager.h"
#include "FormRoutines.h"
#include "core/Prompter.h"
#include "db/Dataset.h"
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

TfrmBaseManager::TfrmBaseManager(QWidget *parent) : TfrmBase(parent)
{
    embedAsPage();
    setAttribute(Qt::WA_DeleteOnClose);
}

QString TfrmBaseManager::SaveDlg()
{
    return Prompter::instance()->saveFileName(QStringLiteral("导出EXCEL"), QString(), ExcelFilter);
}

void TfrmBaseManager::ToExcel(DbGrid *DBGrid, Dataset *ADataSet, const QString &ASheetName)
{
    if (!ADataSet || !ADataSet->isOpen() || ADataSet->isEmpty()) {
        ShowWarnMsg(QStringLiteral("没有数据可导出。"));
        return;
    }
    QString fileName = SaveDlg();
    if (fileName.trimmed().isEmpty())
        return;
    // The file is written as chosen plus ".xlsx", so the check for an existing file looks there.
    if (!fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");
    if (QFileInfo::exists(fileName)) {
        ShowWarnMsg(QStringLiteral("该文件名已经存在了，请输入其它的文件名。"));
        return;
    }
    // Only a false result is reported here; by this point the name is known not to belong to an
    // existing file.
    if (!ExportGridToExcel(DBGrid, ADataSet, ASheetName, fileName)) {
        ShowErrorMsg(QStringLiteral("导出文件失败，请您重新试一下次。"));
        return;
    }
    if (AskYesNo(QStringLiteral("文件已经成功导出，是否现在打开该文件？")))
        OpenWithDesktop(fileName);
}

void TfrmBaseManager::closeEvent(QCloseEvent *e)
{
    try {
        // Swallowing the error keeps a failing FormClose from stopping the close, and the base
        // handler still runs.
        FormClose();
    } catch (const std::exception &) {
    }
    TfrmBase::closeEvent(e);
}
