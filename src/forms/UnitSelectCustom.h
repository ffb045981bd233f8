#pragma once
#include "UnitSelectBase.h"

// "往来单位选择": one customer; prepares itself on show. Neither Enter nor Esc is handled by the
// form: Enter reaches the focused control, Esc does not close it.
class TfrmSelectCustom : public TfrmSelectBase
{
    Q_OBJECT
public:
    explicit TfrmSelectCustom(QWidget *parent = nullptr);
    QString SearchWhere(const QString &key) const override;
    // Shows the picker; the picked customer as its customer text "code)name", empty when none.
    static QString PickText(QWidget *parent);

protected:
    bool FormKeyPress(QKeyEvent *) override { return false; }
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void ShowLoadError(const QString &text) override;
    QString PageSizeKey() const override { return QStringLiteral("iPageSize_Select"); }

private:
    bool m_prepared = false;
};
