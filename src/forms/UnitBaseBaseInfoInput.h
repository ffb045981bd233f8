#pragma once
#include "UnitBaseInput.h"
#include <QHash>
#include <functional>

class Dataset;
class QAction;
class QCheckBox;
class QComboBox;

enum TOpType { otAdd, otEdit, otView };

// The base of the base-information input forms: the three modes, the save sequence with its
// messages, one add leading straight into the next, and the automatic code of a new record
// (chosen by the form's name: frmEditSp, frmEditCustom, frmEditEmployee).
class TfrmBaseBaseInfoInput : public TfrmBaseInput
{
    Q_OBJECT
public:
    explicit TfrmBaseBaseInfoInput(QWidget *parent = nullptr);

    TOpType FOpt = otAdd;

    // The derived forms prepare the form and show it modally after calling these.
    virtual void AddRecord();
    virtual void EditRecord(const QString &ACode);
    // Read-only; the base does not show the form.
    virtual void ViewRecord(const QString &ACode);

    // The automatic code switch of the forms that have one (AddAutoCodeBox).
    QCheckBox *btnAutoCode = nullptr;

    // A box the operator can change holds something else than when the form was shown or last
    // saved (boxes switched off, such as an automatic code, do not count).
    bool HasUnsavedChanges() const override;

public slots:
    void btnSaveClick();
    void btnAddClick();
    void btnAutoCodeClick();

protected:
    QString UnsavedQuestion() const override { return QStringLiteral("资料已修改，是否保存？"); }
    bool SaveChanges() override;
    // What the boxes hold now counts as stored.
    void MarkSaved();

    // Store the inputs as a new record / into the current record; false after their own
    // message when the database refuses.
    virtual bool InsertRecord() { return true; }
    virtual bool UpdateRecord() { return true; }
    // Validates; false (after its message and focusing the box) aborts the save.
    virtual bool CheckInput() { return true; }
    // Puts the current row of the list's dataset into the boxes.
    virtual void LoadCurrentRow() {}
    // Fills the boxes from the current row, focuses firstField and shows the form modally; a
    // row that cannot be read is reported as an error.
    void ShowCurrentRow(QWidget *firstField);
    // The labels take the captions of the calling list's columns.
    void showEvent(QShowEvent *e) override;

    // Appends to or edits the current row of the list's dataset, lets fill set the values
    // and posts. A refusal cancels the row, shows "提示：" + the error and gives false.
    bool PostRecord(Dataset *ds, bool append, const std::function<void(Dataset &)> &fill);

    // The automatic code rule of this form, by its name; false for forms without one.
    struct AutoCodeRule
    {
        QString table, field, prefix, setting;
    };
    bool AutoCodeRuleOf(AutoCodeRule &rule) const;
    bool AutoCodeOn() const;
    QString NewAutoCode() const;
    // Puts the automatic code switch after the code box.
    QCheckBox *AddAutoCodeBox(const QString &caption);
    // Adding with automatic codes: the switch ticked, the code box disabled and filled, the
    // focus on nameBox; manual entry when no code can be made.
    void PrepareAutoCode(QWidget *nameBox);
    // The code to store: a fresh automatic code when the switch is ticked, else the box.
    QString CodeToStore() const;

    // An edit box with a picker button, kept by ClearInputs; typing: it takes typed text too. F4 and
    // Alt+Down open the picker, as do Enter and Space on an empty box that takes no typing.
    QLineEdit *NewPickerEdit(const QString &name, bool typing, const std::function<void()> &pick);
    // The class box of the form: a picker edit on the class table. A new record starts with the
    // class selected in the calling list's tree, else the first class.
    QLineEdit *NewClassEdit(const QString &name, const QString &classTable);
    bool FormKeyPress(QKeyEvent *e) override;
    // A drop-down that can only be picked from: typed characters are swallowed.
    QComboBox *NewPickOnlyCombo(const QString &name, const QStringList &items);
    // Opens the class picker on the class table at the box's class; the chosen class text goes
    // into the box (closed without a choice, the box keeps its text).
    void PickClass(QLineEdit *box, const QString &classTable);

    // Where a record's code is used besides its own table.
    struct CodeUse
    {
        QString table, field;
    };
    // "修改编码" of the record being edited: asks for a new code, refuses one that exists, and
    // changes the code in the uses and in the record's table in one transaction. The list's
    // current row takes the new code; the form closes without saving its other boxes.
    void ChangeRecordCode(Dataset *list, const QString &table, const QString &field, const QList<CodeUse> &uses,
                          const QString &doneMessage);

private:
    void PresetClass();

    QHash<QWidget *, QString> BoxValues() const;

    QHash<QWidget *, QString> m_saved;
    QHash<QLineEdit *, QAction *> m_pickers;
    QLineEdit *m_classBox = nullptr;
    QString m_classTable;
};
