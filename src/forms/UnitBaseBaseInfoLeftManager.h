#pragma once
#include "FieldComboBox.h"
#include "UnitBaseBaseInfoManager.h"

class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// A base-information list with the search strip, the class tree on the left and the
// regeneration of the input codes of the page.
class TfrmBaseBaseInfoLeftManager : public TfrmBaseBaseInfoManager
{
    Q_OBJECT
public:
    explicit TfrmBaseBaseInfoLeftManager(Dataset *query, QWidget *parent = nullptr);
    ~TfrmBaseBaseInfoLeftManager() override;

    // Adds the list's search fields to cbbField.
    virtual void FillComboBoxField();
    // AField: column name; AKey: the text looked for; AExact: equal rather than containing.
    virtual void SearchRecord(const QString &AField, const QString &AKey, bool AExact);
    // Adds one search field with its caption.
    void AddFieldObj(const QString &enName, const QString &chName);
    const TFieldObj *CurrentFieldObj() const;

    QWidget *pnlSearch;
    TFieldComboBox *cbbField;
    QLineEdit *edtKey;
    QCheckBox *cbxLike;
    QPushButton *btnSearch;
    QPushButton *BitBtn1;      // "生成拼音简码"
    QTreeWidget *tvClass;
    QMenu *TreeMenu;
    QAction *N16;              // reloads the class tree

public slots:
    void cbbFieldDropDown();
    void btnSearchClick();
    void tvClassChange(QTreeWidgetItem *node);
    void btnClassClick();
    void N16Click();
    void BitBtn1Click();

protected:
    // What a concrete list gives besides its base's.
    using SearchField = TSearchField;
    QList<SearchField> FSearchFields;
    QString FClassTable;        // "ZlSpClass"; empty for a list without classes
    // The input codes: name and key column of the page's rows and the messages.
    struct IMCodeSetup
    {
        QString nameField, keyField;
        QString emptyMessage;   // "当前没有商品记录。"
        QString doneMessage;    // "生成拼音简码成功, 请刷新数据"
        bool reloadFirst = false; // reload the page before the message
    } FIMCode;

    // Puts a control of the concrete list on the search strip, after the common ones.
    void AddSearchWidget(QWidget *w);
    void FormShow() override;
    void LoadFirstPage() override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
};
