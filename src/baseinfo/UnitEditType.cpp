/*
 * A one-box dialog for one name in the ZLTYPE list held by the shared dm->fdZlType query; the base
 * form's code box is hidden and the name box is its only input. The owning window opens the query
 * and sets FType before AddRecord or EditRecord runs the dialog modally. CheckInput rejects a
 * blank name, and InsertRecord and UpdateRecord write the trimmed name into that same query
 * through PostRecord.
 */
#include "UnitEditType.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include <QLabel>
#include <QLineEdit>

TfrmEditType::TfrmEditType(QWidget *parent) : TfrmBaseBaseInfoInput(parent)
{
    setObjectName(QStringLiteral("frmEditType"));
    // No code is typed here; a row is known only by its name and its list code.
    edtCode->hide();
    lbCode->hide();
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    AddInput(QStringLiteral("输入名称"), edtName);
    // Enter saves instead of moving on.
    setKeyPreview(false);
    // Enter in the name box goes straight to btnSaveClick, so names can be typed and saved one
    // after another.
    connect(edtName, &QLineEdit::returnPressed, this, &TfrmEditType::btnSaveClick);
}

void TfrmEditType::AddRecord()
{
    TfrmBaseBaseInfoInput::AddRecord();
    edtName->setFocus();
    exec();
}

void TfrmEditType::EditRecord(const QString &ACode)
{
    TfrmBaseBaseInfoInput::EditRecord(ACode);
    try {
        Dataset *ds = dm->fdZlType;
        // With the query closed or empty nothing is loaded and the dialog never opens.
        if (ds->isOpen() && !ds->isEmpty()) {
            edtName->setText(ds->fieldByName(QStringLiteral("TYPENAME")).asString().trimmed());
            edtName->setFocus();
            exec();
        }
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

bool TfrmEditType::CheckInput()
{
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("名称不能为空。"));
        edtName->setFocus();
        return false;
    }
    return true;
}

bool TfrmEditType::InsertRecord()
{
    const bool ok = PostRecord(dm->fdZlType, true, [this](Dataset &ds) {
        ds.setValue(QStringLiteral("TYPENAME"), edtName->text().trimmed());
        // TYPE ties the new row to the list the window shows; with FType left at 0 the row gets
        // TYPE 0, a code CaptionOf has no caption for.
        ds.setValue(QStringLiteral("TYPE"), FType);
    });
    // Focus goes back to the name box whether or not the post succeeded, so typing can go on.
    edtName->setFocus();
    return ok;
}

bool TfrmEditType::UpdateRecord()
{
    // Only the name is written on edit; the row keeps its TYPE.
    return PostRecord(dm->fdZlType, false, [this](Dataset &ds) {
        ds.setValue(QStringLiteral("TYPENAME"), edtName->text().trimmed());
    });
}
