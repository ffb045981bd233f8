#pragma once
#include "DesignerEdit.h"
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The properties of the selected object (one at a time) or band; every change comes out as
// edited() with the whole changed template.
class DesignerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerPanel(QWidget *parent = nullptr);

    // Shows the object when exactly one is selected, else the band (or nothing when band < 0).
    void showSelection(const ReportTemplate &t, const QVector<design::ObjRef> &objects, int band);

    QLineEdit *edtName, *edtText, *edtBandName;
    QDoubleSpinBox *spnLeft, *spnTop, *spnWidth, *spnHeight, *spnFontSize, *spnBorder, *spnPen, *spnBandHeight;
    QFontComboBox *cbFont;
    QCheckBox *chkBold, *chkItalic, *chkWrap, *chkGrow, *chkShowText, *chkKeepRatio;
    QComboBox *cbHAlign, *cbVAlign, *cbFormat, *cbBarcode, *cbDataSource;
    QPushButton *btnExpr, *btnImage;

signals:
    void edited(const ReportTemplate &after, const QString &text);
    void expressionRequested();

private:
    void commit();
    void loadImage();
    void setRows(const QList<QWidget *> &shown);

    QFormLayout *m_form;
    QLabel *m_caption;
    QList<QWidget *> m_fields;
    ReportTemplate m_t;
    design::ObjRef m_obj;
    int m_band = -1;
    bool m_loading = false;
};
