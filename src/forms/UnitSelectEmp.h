#pragma once
#include "UnitSelectBase.h"

// "员工选择": one employee; prepares itself on show. Esc does not close it.
class TfrmSelectEmp : public TfrmSelectBase
{
    Q_OBJECT
public:
    explicit TfrmSelectEmp(QWidget *parent = nullptr);
    QString SearchWhere(const QString &key) const override;
    // Opens the picker; the picked employee's name, trimmed, or a null string when none was picked.
    static QString PickName(QWidget *parent);

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void ShowLoadError(const QString &text) override;

private:
    bool m_prepared = false;
};
