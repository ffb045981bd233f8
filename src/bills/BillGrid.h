#pragma once
#include "BillCalc.h"
#include <QTableWidget>

class BillGridDelegate;
class IniFile;
class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

// The line grid of a bill form: one row per line, column 0 the row's number, every cell a text.
// Writes of the program itself are not taken for the user's edits (cellEdited).
class BillGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit BillGrid(int rows, QWidget *parent = nullptr);

    BillGridDelegate *delegate() const { return m_delegate; }

    // The grid's pop-up menu and the goods and price buttons floating over the current cell (on
    // the grid's parent); the form connects the commands.
    QMenu *pMenu;
    QAction *mmPrint, *mmDel, *N2, *mmAddRow, *mmClean;
    QToolButton *btnSelectSP, *btnSelectPrice;

    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString &text);
    BillRow Row(int row) const;
    QVector<BillRow> Rows() const;
    // Number of filled lines.
    int FilledCount() const;
    // The first row without goods, -1 when every row holds a line.
    int FirstFreeRow() const;
    // The first row holding this goods code (compared trimmed), -1 when none does.
    int RowOfCode(const QString &code) const;
    // Empties every row and numbers the rows from 1.
    void ClearRows(int rows);
    // Sets the number of rows; new rows are numbered on from the one above.
    void SetLineCount(int rows);
    // Removes the current row; the rows below move up with their numbers. False without one.
    bool DeleteCurrentRow();
    // Header and filled lines as tab-separated texts of columns 1 .. last, CR LF between lines.
    QString CopyText() const;

    // Enter in a line: quantity, price, rate and price after discount walk to the next of them,
    // the price after discount to the note, the note to the code of the next row.
    enum EnterResult { EnterMoved, EnterOnCode, EnterOnLastNote, EnterIgnored };
    EnterResult WalkOnEnter();

    void FocusCell(int row, int col);
    // The cell editor while one is open.
    QLineEdit *openEditor() const;
    // Writes the text of an open cell editor into its cell and closes the editor. False, with the
    // editor left open and a hint at it, when the cell cannot read the text.
    bool commitEditor();
    // Commits the open editor, or puts its cell back when the text cannot be read (before the
    // program itself rewrites the lines).
    void settleEditor();
    // Puts back the text the cell held when its editor opened and closes the editor.
    void revertEditor();
    // An editor is open and its text differs from what the cell held when it opened.
    bool EditorChanged() const;
    // Ctrl+Tab: the next (or previous) visible cell after column 0, row by row, without wrapping.
    void StepCell(bool forward);
    // The program is writing cells.
    bool Filling() const { return m_filling > 0; }

    // The goods button over the current cell of columns 1 and 2 (over row 1 before any cell is
    // current), the price button over column 9 when withPrice; none unless editable.
    void PlaceButtons(bool editable, bool withPrice);
    // Column widths of columns 1 .. last in a layout file section, -1 for a hidden column.
    void ReadWidths(const IniFile &ini, const QString &section);
    QList<QPair<QString, QString>> Widths() const;

signals:
    void cellEdited(int row, int col);
    // The current cell moved or the cells moved under it (scrolling, a column resized).
    void cellMoved();

protected:
    // Neither the keys nor the mouse move away from a cell whose editor holds unreadable text.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    bool editorRefused() const;
    friend class FillScope;
    BillGridDelegate *m_delegate;
    int m_filling = 0;
};
