/*
 * A dialog for editing the three day bounds of the ageing buckets. Edit loads the given bounds
 * into three spin boxes and runs the dialog modally. OK reads the values back through Bounds,
 * checks them with AgeBounds::IsValid and stores them with Save, and only then accepts. Edit
 * therefore returns true only after a successful Save; Cancel rejects without storing anything.
 */
#include "UnitAgeSet.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmAgeSet::TfrmAgeSet(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmAgeSet"));
    setWindowTitle(QStringLiteral("账龄区间设置"));
    auto *form = new QFormLayout;
    const char *names[] = {"edtDay1", "edtDay2", "edtDay3"};
    const QString captions[] = {QStringLiteral("第一段截止天数"), QStringLiteral("第二段截止天数"), QStringLiteral("第三段截止天数")};
    // Pointers to the member pointers let the loop create each box and assign it to edtDay1,
    // edtDay2 and edtDay3 in turn, in the same order as names and captions.
    QSpinBox **boxes[] = {&edtDay1, &edtDay2, &edtDay3};
    for (int i = 0; i < 3; ++i) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(names[i]));
        // Each box alone only limits its value to 1…MaxDays; whether the three values are in order
        // is checked when OK is pressed.
        box->setRange(1, AgeBounds::MaxDays);
        box->setSuffix(QStringLiteral(" 天"));
        form->addRow(captions[i], box);
        *boxes[i] = box;
    }
    auto *hint = new QLabel(QStringLiteral("超过第三段天数的欠款计入最后一段。"), this);
    hint->setWordWrap(true);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button becomes the dialog's implicit default, so pressing Enter while typing a day
    // count does not press OK or Cancel.
    for (QPushButton *b : {btnOK, btnCancel})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(hint);
    lay->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAgeSet::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmAgeSet::Edit(const AgeBounds &bounds)
{
    edtDay1->setValue(bounds.d1);
    edtDay2->setValue(bounds.d2);
    edtDay3->setValue(bounds.d3);
    edtDay1->setFocus();
    edtDay1->selectAll();
    return exec() == QDialog::Accepted;
}

AgeBounds TfrmAgeSet::Bounds() const { return {edtDay1->value(), edtDay2->value(), edtDay3->value()}; }

void TfrmAgeSet::btnOKClick()
{
    const AgeBounds b = Bounds();
    // Invalid bounds keep the dialog open with the entered values, and the focus moves to the
    // second box.
    if (!b.IsValid()) {
        ShowWarnMsg(QStringLiteral("账龄区间的天数必须逐段增大，例如 30、60、90。"));
        edtDay2->setFocus();
        return;
    }
    // A failed Save shows its error and returns without accept, so the user can correct the
    // values, retry or cancel.
    try {
        b.Save();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("保存失败，错误信息：") + ErrorText(e));
        return;
    }
    accept();
}
