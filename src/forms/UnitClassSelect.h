#pragma once
#include "forms/UnitBase.h"

class QPushButton;
class QTreeWidget;

// "选择": edits a class table (add, rename, delete) and picks one class, which travels as the
// class text ID + ")" + name.
class TfrmClassSelect : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmClassSelect(QWidget *parent = nullptr);

    // Loads the tree of the class table and shows the dialog modally.
    void ShowMe(const QString &ClassTableName);
    // Loads the tree without showing the dialog.
    void Load(const QString &ClassTableName);
    // Selects the class with the ID, else the first class, so Enter can choose at once.
    void SelectClass(int id);
    // The chosen class text, empty when the dialog was closed without a choice.
    QString GetClass() const { return FClass; }

    QTreeWidget *TreeView1;
    QPushButton *btnYes, *btnRootAdd, *btnSubAdd, *BitBtn1, *btnNo;

public slots:
    void btnYesClick();
    void btnRootAddClick();
    void btnSubAddClick();
    void BitBtn1Click();
    void btnNoClick();

protected:
    bool FormKeyPress(QKeyEvent *e) override;

private:
    QString FTableName;
    QString FClass;
};
