#pragma once
#include <QString>
#include <functional>

class TfrmBase;
class QWidget;

// What the entries of the main menu open. An entry is enabled only when it has a line in the table
// of WorkPages.cpp, so a page or dialog built later is switched on by adding its one line there.
namespace WorkPages {
// A work page: created once, shown as a tab of the main window.
using PageFactory = std::function<TfrmBase *()>;
// Anything else, usually a modal dialog over the main window.
using Command = std::function<void(QWidget *mainWindow)>;

struct Entry
{
    QString name;   // object name of the main-menu entry
    PageFactory page;
    Command command;
    // When given: whether the entry is there for this run (e.g. only with the local connection kind).
    std::function<bool()> available = {};
};

// The line of a menu entry, or null when nothing is built for it yet.
const Entry *Find(const QString &entryName);

// Gives the pickers the input forms of goods, customers and employees for "新增".
void RegisterAddForms();
// Gives the delivery bill list the receipt forms (a receipt for a bill, the receipts of a bill).
void RegisterReceiptForms();
// Gives every page the report dialog (ReportHook) and the label dialog its goods picker.
void RegisterReportForms();
// Gives the query pages the goods and type-list pickers and the bill viewer.
void RegisterQueryForms();
}
