#pragma once
#include "forms/UnitSelectBase.h"

// "商品选择": several goods at once, ticked in the grid. Esc closes it; Enter is left to the
// focused control.
class TfrmSelectSp : public TfrmSelectBase
{
    Q_OBJECT
public:
    explicit TfrmSelectSp(QWidget *parent = nullptr);

    // Prepares and shows the picker modally; the caller reads FIsSelect and the ticked rows.
    void ShowSpInfo(const QString &AstrBillType);
    // Reloads the active goods with an extra condition (" AND ...").
    void RefreshRecord(const QString &sWhere);
    QString SearchWhere(const QString &key) const override;
    // The ticked rows, in row order.
    QList<int> SelectedRows() const;

    bool bIsSnScan = false; // the caller has loaded the candidates
    QString FBillType;
    QPushButton *btnSelectAll, *btnClearAll;

public slots:
    void btnSelectAllClick();
    void btnClearAllClick();

protected:
    bool FormKeyPress(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void Choose() override;
};
