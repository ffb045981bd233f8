#pragma once
#include <QMargins>
#include <QRect>
#include <QString>
#include <functional>

class Dataset;
class DbGrid;
class QComboBox;
class QLineEdit;
class QWidget;

// Common routines on forms and grids.

// Empties every plain edit box and memo of the form and sets every date picker to now. Combo
// boxes, check boxes and edit boxes with a picker button (MarkPickerEdit) keep their values.
void ClearInputs(QWidget *form);
// Disables every control and label of the form except those named btnClose and btnPrint.
void SetFormReadOnly(QWidget *form);
// Marks an edit box as one with a picker button: ClearInputs leaves it alone.
void MarkPickerEdit(QLineEdit *edit);

// A box for a typed number with the given decimals: any text may be typed, and on leaving the box
// it is read as ReadTypedNumber reads it and shown as it will be kept ("1,234" gives "1234",
// "0.005" with two decimals "0.01"). Text that cannot be read stays, marked, with the hint shown
// at the box, for the form's check to refuse.
void TypedNumberBox(QLineEdit *box, std::function<int()> decimals);
// Reads such a box now (before a save with the focus still in it). False when it cannot be read.
bool ReadTypedNumberBox(QLineEdit *box);

// A drop-down that can only be picked from: typed characters are swallowed (Enter, Tab, Esc,
// Space and the navigation keys pass).
void MakePickOnly(QComboBox *box);

// "修改每页行数": asks for the rows per page, stores them under the key of section SysSet and
// makes them the running program's page size. False when nothing changed (the messages shown).
bool AskPageSize(const QString &iniKey);

// The worksheet name of an export: the input code of the caption, without the characters a
// worksheet name cannot hold, at most 31 characters, "Sheet1" when nothing is left.
QString ExcelSheetName(const QString &caption);
// Writes the visible columns of the grid to a new .xlsx file: the captions in the first row,
// then the display text of every row. Shows the wait window meanwhile. False when the query is
// closed or empty, the name blank, the file already there, or the writing fails (a partly
// written file is removed).
bool ExportGridToExcel(DbGrid *grid, Dataset *query, const QString &sheetName, const QString &fileName);

class QScrollArea;
// A frameless scroll area around a panel of inputs: the panel scrolls when the window is too
// low for it, instead of making the window taller.
QScrollArea *ScrollingPanel(QWidget *panel);
// Keeps every window of the program within the available area of its screen: a window shown
// larger than that area (with room for its title bar) is made smaller and moved inside it.
// Installed once for the whole application.
void KeepWindowsOnScreen();
// The geometry a window gets from KeepWindowsOnScreen on the screen area, its frame around it
// (a window not framed yet gets room for a title bar when it is too tall).
QRect FitToArea(const QRect &window, const QSize &minimum, const QRect &area, const QMargins &frame);
// The frame the window system draws around the window (null before it has one).
QMargins WindowFrame(const QWidget *window);
// Opens a file with the program the desktop has for its kind; when there is none (or it cannot be
// started) a message says so and where the file is.
void OpenWithDesktop(const QString &fileName);
