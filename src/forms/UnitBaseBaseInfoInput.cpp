/*
 * Gives add, edit and view forms for basic records their shared behaviour, with the mode in FOpt
 * deciding what btnSaveClick does. A stored insert clears the form for the next record, and a
 * stored update closes it. MarkSaved snapshots the text of every visible box, and
 * HasUnsavedChanges compares against that snapshot to drive the base form's save question on
 * closing. Automatic codes come from a rule chosen by object name and a shared dm setting that the
 * auto-code check box switches. Picker boxes open their chooser from a trailing button, or from
 * F4, Alt+Down, or Enter/Space on an empty read-only box.
 */
#include "UnitBaseBaseInfoInput.h"
#include "FormRoutines.h"
#include "ClassTree.h"
#include "UnitBaseBaseInfoLeftManager.h"
#include "UnitClassSelect.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QAbstractButton>
#include <QShowEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

TfrmBaseBaseInfoInput::TfrmBaseBaseInfoInput(QWidget *parent) : TfrmBaseInput(parent)
{
    // The input-method name of the IME setting has no meaning here; the boxes take the
    // system's input method.
    btnAdd->setEnabled(false);
    connect(btnSave, &QPushButton::clicked, this, &TfrmBaseBaseInfoInput::btnSaveClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmBaseBaseInfoInput::btnAddClick);
}

// Puts the form in add mode with all plain inputs emptied, then offers a class so the new record
// starts under one.
void TfrmBaseBaseInfoInput::AddRecord()
{
    FOpt = otAdd;
    setWindowTitle(QStringLiteral("新增记录"));
    ClearInputs(this);
    PresetClass();
}

// Fills an empty class box with the class selected in the parent list's tree or, failing that, the
// root class with the lowest ID. A box already filled, or a form without a class box, is left as
// it is.
void TfrmBaseBaseInfoInput::PresetClass()
{
    if (!m_classBox || !m_classBox->text().trimmed().isEmpty())
        return;
    int id = 0;
    // The list's tree is consulted only when this form is the list's direct child; any other
    // parent leaves id at 0.
    if (auto *list = qobject_cast<TfrmBaseBaseInfoLeftManager *>(parentWidget()))
        if (const auto note = NoteOf(list->tvClass->currentItem()))
            id = note->MainKey;
    try {
        if (id == 0) {
            // Roots are rows whose PARENTID is null or 0. m_classTable goes into the SQL text, so
            // it must hold the table name given to NewClassEdit.
            DbQuery q = dm->fdCon->exec(
                QStringLiteral("SELECT FIRST 1 ID FROM %1 WHERE COALESCE(PARENTID, 0) = 0 ORDER BY ID").arg(m_classTable));
            if (q.next())
                id = q.value(0).toInt();
        }
        if (id != 0)
            m_classBox->setText(dm->GetZlClassCodeAndName(m_classTable, id));
    } catch (const std::exception &) {
        // No class to offer: the box stays empty and its picker is there.
    }
}

// Add stays disabled, so a successful save of the edited record closes the form rather than
// starting a new one.
void TfrmBaseBaseInfoInput::EditRecord(const QString &)
{
    FOpt = otEdit;
    btnAdd->setEnabled(false);
    setWindowTitle(QStringLiteral("修改记录"));
}

// Every control except btnClose and btnPrint is disabled first; a save in this mode only shows an
// error.
void TfrmBaseBaseInfoInput::ViewRecord(const QString &)
{
    SetFormReadOnly(this);
    FOpt = otView;
    setWindowTitle(QStringLiteral("查看记录"));
}

// CheckInput runs first, then InsertRecord or UpdateRecord by mode. An exception shows its text
// and leaves the form as it is; a false return shows nothing here.
void TfrmBaseBaseInfoInput::btnSaveClick()
{
    if (!CheckInput())
        return;
    switch (FOpt) {
    case otAdd: {
        bool saved = false;
        try {
            saved = InsertRecord();
        } catch (const std::exception &e) {
            ShowErrorMsg(QStringLiteral("保存失败，错误信息：") + ErrorText(e));
            return;
        }
        // btnAddClick resets the form for the next record and takes a new snapshot, so the emptied
        // form counts as unchanged.
        if (saved) {
            ShowInfoMsg(QStringLiteral("保存成功，可继续录入下笔记录。"));
            btnAddClick();
        }
        break;
    }
    case otEdit: {
        bool saved = false;
        try {
            saved = UpdateRecord();
        } catch (const std::exception &e) {
            ShowErrorMsg(QStringLiteral("修改失败，错误信息：") + ErrorText(e));
            return;
        }
        if (saved) {
            // Snapshotting before accept() lets done() find no unsaved changes, so the form closes
            // without asking.
            MarkSaved();
            ShowInfoMsg(QStringLiteral("保存成功，即将关闭该窗口。"));
            accept();
        }
        break;
    }
    case otView:
        ShowErrorMsg(QStringLiteral("保存失败，不是新增或修改状态。"));
        break;
    }
}

// Clears the inputs, draws a fresh automatic code when that setting is on, focuses the first input
// and records the result as saved.
void TfrmBaseBaseInfoInput::btnAddClick()
{
    FOpt = otAdd;
    setWindowTitle(QStringLiteral("新增记录"));
    ClearInputs(this);
    btnSave->setEnabled(true);
    btnAdd->setEnabled(false);
    if (AutoCodeOn())
        edtCode->setText(NewAutoCode());
    FocusFirstInput(); // the next record can be typed at once
    // This is taken last, after the drawn code is filled in, so the generated code alone never
    // counts as a change.
    MarkSaved();
}

// Returns each visible child input's text keyed by widget. Text edits give their plain text,
// combos their current text, spin and date boxes their shown text, and checkable buttons "1" or
// "0". The auto-code check box and any other widget kind give no entry.
QHash<QWidget *, QString> TfrmBaseBaseInfoInput::BoxValues() const
{
    QHash<QWidget *, QString> values;
    for (QWidget *w : findChildren<QWidget *>()) {
        // The line edit inside a date box or a drop-down is read through its owner.
        if (w == btnAutoCode || !w->isVisibleTo(this) || qobject_cast<QAbstractSpinBox *>(w->parentWidget())
            || qobject_cast<QComboBox *>(w->parentWidget()))
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            values.insert(w, e->text());
        else if (auto *t = qobject_cast<QPlainTextEdit *>(w))
            values.insert(w, t->toPlainText());
        else if (auto *t = qobject_cast<QTextEdit *>(w))
            values.insert(w, t->toPlainText());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            values.insert(w, c->currentText());
        else if (auto *b = qobject_cast<QAbstractSpinBox *>(w))
            values.insert(w, b->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isCheckable())
            values.insert(w, b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return values;
}

void TfrmBaseBaseInfoInput::MarkSaved()
{
    m_saved = BoxValues();
}

// Nothing counts in view mode, while Save is disabled or while the form is hidden. Otherwise any
// enabled box whose text differs from the snapshot counts. A box missing from the snapshot
// compares against an empty string, so one showing "abc" counts, while a disabled code box is
// ignored.
bool TfrmBaseBaseInfoInput::HasUnsavedChanges() const
{
    if (FOpt == otView || !btnSave->isEnabled() || !isVisible())
        return false;
    const QHash<QWidget *, QString> now = BoxValues();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.key()->isEnabled() && m_saved.value(it.key()) != it.value())
            return true;
    return false;
}

// This reuses the Save button's path, which returns nothing. Success is judged by whether a new
// snapshot was taken or the form was closed, since either makes HasUnsavedChanges false.
bool TfrmBaseBaseInfoInput::SaveChanges()
{
    btnSaveClick();
    return !HasUnsavedChanges();
}

// Matches the object name case-insensitively to the table, code field, prefix and dm setting used
// for automatic codes. Any other form has no rule, and rule is left untouched.
bool TfrmBaseBaseInfoInput::AutoCodeRuleOf(AutoCodeRule &rule) const
{
    const QString name = objectName().toLower();
    if (name == QLatin1String("frmeditsp"))
        rule = {QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S"), QStringLiteral("AutoSpCode")};
    else if (name == QLatin1String("frmeditcustom"))
        rule = {QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), QStringLiteral("K"), QStringLiteral("AutoCusCode")};
    else if (name == QLatin1String("frmeditemployee"))
        rule = {QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"), QStringLiteral("E"), QStringLiteral("AutoEmpCode")};
    else
        return false;
    return true;
}

namespace {
// Any key other than the first two resolves to AutoEmpCode; callers pass rule.setting, which
// AutoCodeRuleOf fills with one of the three names.
int &settingOf(const QString &key)
{
    if (key == QLatin1String("AutoSpCode"))
        return dm->vars.AutoSpCode;
    if (key == QLatin1String("AutoCusCode"))
        return dm->vars.AutoCusCode;
    return dm->vars.AutoEmpCode;
}
}

// Automatic codes are on only for a form with a rule whose shared setting is exactly 1.
bool TfrmBaseBaseInfoInput::AutoCodeOn() const
{
    AutoCodeRule rule;
    return AutoCodeRuleOf(rule) && settingOf(rule.setting) == 1;
}

// Returns an empty string when the form has no rule.
QString TfrmBaseBaseInfoInput::NewAutoCode() const
{
    AutoCodeRule rule;
    return AutoCodeRuleOf(rule) ? dm->GetAutoCode(rule.table, rule.field, rule.prefix) : QString();
}

// Puts the check box on edtCode's grid row at column FColumns * 2 (column 6 with three columns).
QCheckBox *TfrmBaseBaseInfoInput::AddAutoCodeBox(const QString &caption)
{
    btnAutoCode = new QCheckBox(caption, this);
    btnAutoCode->setObjectName(QStringLiteral("btnAutoCode"));
    int r = 0, c = 0, rs = 0, cs = 0;
    FFields->getItemPosition(FFields->indexOf(edtCode), &r, &c, &rs, &cs);
    FFields->addWidget(btnAutoCode, r, FColumns * 2);
    connect(btnAutoCode, &QCheckBox::clicked, this, &TfrmBaseBaseInfoInput::btnAutoCodeClick);
    return btnAutoCode;
}

// Stores the choice under SysSet and in the shared dm setting, so it also holds for later forms of
// the same kind. A failed ini write is reported, but the setting still changes for this run. When
// on, the code box is locked and shows a drawn code; when off, it is emptied for typing.
void TfrmBaseBaseInfoInput::btnAutoCodeClick()
{
    AutoCodeRule rule;
    if (!btnAutoCode || !AutoCodeRuleOf(rule))
        return;
    const bool on = btnAutoCode->isChecked();
    try {
        SysIni().writeInteger(QStringLiteral("SysSet"), rule.setting, on ? 1 : 0);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
    settingOf(rule.setting) = on ? 1 : 0;
    edtCode->setEnabled(!on);
    edtCode->setText(on ? NewAutoCode() : QString());
}

// When automatic codes are on, this ticks the check box, moves the focus to nameBox, locks the
// code box and shows a drawn code. If GetAutoCode gives an empty code, the box is unlocked and the
// tick removed so a code can be typed.
void TfrmBaseBaseInfoInput::PrepareAutoCode(QWidget *nameBox)
{
    // The code box gets the focus first, so that is where it stays when automatic codes are off.
    edtCode->setFocus();
    if (!AutoCodeOn())
        return;
    if (btnAutoCode)
        btnAutoCode->setChecked(true);
    if (nameBox)
        nameBox->setFocus();
    edtCode->setEnabled(false);
    edtCode->setText(NewAutoCode());
    if (edtCode->text().isEmpty()) {
        edtCode->setEnabled(true);
        if (btnAutoCode)
            btnAutoCode->setChecked(false);
    }
}

// With the box ticked, a fresh code is drawn at store time, so the stored code can differ from the
// one shown in edtCode.
QString TfrmBaseBaseInfoInput::CodeToStore() const
{
    if (btnAutoCode && btnAutoCode->isChecked())
        return NewAutoCode();
    return edtCode->text().trimmed();
}

// Appends or edits, lets fill set the fields, then posts. Any exception cancels the pending change
// so the dataset leaves edit state, shows a warning and returns false.
bool TfrmBaseBaseInfoInput::PostRecord(Dataset *ds, bool append, const std::function<void(Dataset &)> &fill)
{
    try {
        if (append)
            ds->append();
        else
            ds->edit();
        fill(*ds);
        ds->post();
        return true;
    } catch (const std::exception &e) {
        ds->cancel();
        ShowWarnMsg(QStringLiteral("提示：") + ErrorText(e));
        return false;
    }
}

void TfrmBaseBaseInfoInput::showEvent(QShowEvent *e)
{
    if (auto *list = qobject_cast<TfrmBaseBaseInfoManager *>(parentWidget())) {
        try {
            ApplyListCaptions(list->DBGrid);
        } catch (const std::exception &) {
        }
    }
    TfrmBaseInput::showEvent(e);
    // Spontaneous shows, such as restoring a minimised window, take no snapshot; otherwise edits
    // made so far would stop counting as changes.
    if (!e->spontaneous())
        MarkSaved(); // what the form opens with is no change
}

namespace {
// Draws a 16x16 transparent picture with three small dark dots at x 3, 7 and 11 near its bottom,
// used as the picker button.
QIcon pickerIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    for (int x : {3, 7, 11})
        p.drawEllipse(QRectF(x - 0.5, 9, 2.5, 2.5));
    return QIcon(pm);
}
}

// With typing false the box is read-only, so its value comes only from pick. MarkPickerEdit keeps
// ClearInputs away from the box, and m_pickers lets FormKeyPress find the action from the focused
// box.
QLineEdit *TfrmBaseBaseInfoInput::NewPickerEdit(const QString &name, bool typing, const std::function<void()> &pick)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(!typing);
    MarkPickerEdit(e);
    QAction *button = e->addAction(pickerIcon(), QLineEdit::TrailingPosition);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setToolTip(QStringLiteral("选择"));
    connect(button, &QAction::triggered, this, pick);
    m_pickers.insert(e, button);
    return e;
}

// The picker lambda and PresetClass read m_classBox and m_classTable when they run, so both see
// the values of the latest call.
QLineEdit *TfrmBaseBaseInfoInput::NewClassEdit(const QString &name, const QString &classTable)
{
    m_classTable = classTable;
    m_classBox = NewPickerEdit(name, false, [this] { PickClass(m_classBox, m_classTable); });
    return m_classBox;
}

// F4, Alt+Down, or Enter/Space on an empty read-only box open the picker, but only for an enabled
// picker box outside view mode. Any other key or box goes to the base Enter handling.
bool TfrmBaseBaseInfoInput::FormKeyPress(QKeyEvent *e)
{
    auto *box = qobject_cast<QLineEdit *>(FocusedControl());
    QAction *pick = box ? m_pickers.value(box) : nullptr;
    if (pick && box->isEnabled() && FOpt != otView) {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // Enter on an empty read-only class box opens the chooser; Enter on a filled one goes to
        // the base handler and just moves the focus on.
        const bool onEmpty = (enter || e->key() == Qt::Key_Space) && box->isReadOnly() && box->text().trimmed().isEmpty();
        if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || onEmpty) {
            pick->trigger();
            // Enter goes on once the box has its value, as it does on a filled box.
            if (enter && !box->text().trimmed().isEmpty() && isVisible())
                focusNextChild();
            return true;
        }
    }
    return TfrmBaseInput::FormKeyPress(e);
}

// Typed characters are swallowed by MakePickOnly, so the operator can only pick one of the items.
QComboBox *TfrmBaseBaseInfoInput::NewPickOnlyCombo(const QString &name, const QStringList &items)
{
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    c->addItems(items);
    MakePickOnly(c);
    return c;
}

// Opens the chooser preselected on the class that ClassIdOfText reads from the box. Closing
// without a choice (empty GetClass) leaves the box text unchanged.
void TfrmBaseBaseInfoInput::PickClass(QLineEdit *box, const QString &classTable)
{
    TfrmClassSelect dlg(this);
    dlg.Load(classTable);
    dlg.SelectClass(ClassIdOfText(box->text()));
    dlg.exec();
    if (!dlg.GetClass().isEmpty())
        box->setText(dlg.GetClass());
}

// Works in edit mode only and refuses a new code already present in table.field. In one
// transaction it renames the code in every use table first and in the record's own table last. If
// that last update touches no row, AppError skips the commit. Table and field names go into the
// SQL text; the codes are bound parameters.
void TfrmBaseBaseInfoInput::ChangeRecordCode(Dataset *list, const QString &table, const QString &field,
                                             const QList<CodeUse> &uses, const QString &doneMessage)
{
    if (FOpt != otEdit)
        return;
    const QString newCode = InputBox(QStringLiteral("编码修改"), QStringLiteral("请输入一个新的编码")).trimmed();
    if (newCode.isEmpty())
        return;
    const QString oldCode = edtCode->text().trimmed();
    try {
        // Fetching one row is enough to tell whether the code is taken.
        DbQuery found = dm->fdCon->exec(QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE %1=:c").arg(field, table),
                                          {{QStringLiteral("c"), newCode}});
        if (found.next()) {
            ShowWarnMsg(QStringLiteral("系统已存在该编码，请输入另一个。"));
            return;
        }
        const QVariantMap codes{{QStringLiteral("n"), newCode}, {QStringLiteral("o"), oldCode}};
        TransactionGuard tx(*dm->fdCon);
        for (const CodeUse &u : uses)
            dm->fdCon->exec(QStringLiteral("UPDATE %1 SET %2=:n WHERE %2=:o").arg(u.table, u.field), codes);
        if (dm->fdCon->exec(QStringLiteral("UPDATE %1 SET %2=:n WHERE %2=:o").arg(table, field), codes).numRowsAffected() < 1)
            throw AppError(QStringLiteral("编码为“%1”的记录已不存在。").arg(oldCode));
        tx.commit();
    } catch (const std::exception &e) {
        ShowInfoMsg(QStringLiteral("错误：") + ErrorText(e));
        return;
    }
    // The list's row follows, so that a later change of that row finds it under its new code.
    if (list && list->isOpen() && list->recNo() >= 0
        && list->fieldByName(field).asString().trimmed() == oldCode)
        list->setRowValue(list->recNo(), field, newCode);
    // The box shows the new code before the snapshot, so the snapshot holds it.
    edtCode->setText(newCode);
    ShowInfoMsg(doneMessage);
    MarkSaved(); // the other boxes are left unsaved on purpose
    // Because MarkSaved took everything on screen as saved, done() asks nothing and the form
    // closes without storing the other boxes.
    reject();
}

// Loads the current row into the boxes, focuses firstField and runs the form modally. An exception
// from loading or from the dialog shows its text.
void TfrmBaseBaseInfoInput::ShowCurrentRow(QWidget *firstField)
{
    try {
        LoadCurrentRow();
        firstField->setFocus();
        exec();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}
