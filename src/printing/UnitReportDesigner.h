#pragma once
#include "DesignerEdit.h"
#include "ReportData.h"
#include "ReportTemplate.h"
#include "forms/UnitBase.h"

class DbConnection;
class DesignerPanel;
class DesignerScene;
class QDoubleSpinBox;
class QGraphicsView;
class QToolBar;
class QUndoStack;

// The report designer: edits one stored template (bands, objects, page) with undo and redo,
// previews it on the data it was opened with and saves it straight into REPORTS.
class TfrmReportDesigner : public TfrmBase
{
    Q_OBJECT
public:
    // Opens the designer modally on the stored template reportName of the account set behind
    // conn. data gives the fields of "主表" and "从表" and the variables offered by the
    // expression dialog and used by the preview; a source left null offers the fields the
    // template already names. Returns true when the template was saved.
    static bool Design(QWidget *parent, DbConnection &conn, const QString &reportName, const ReportData &data);

    // Loads the template; a load failure is shown ("载入报表数据出错：…") and leaves isLoaded() false.
    TfrmReportDesigner(DbConnection &conn, const QString &reportName, const ReportData &data, QWidget *parent = nullptr);
    ~TfrmReportDesigner() override;

    bool isLoaded() const { return m_loaded; }
    bool saved() const { return m_saved; }
    bool isModified() const;
    const ReportTemplate &model() const { return m_model; }
    QUndoStack *undoStack() const { return m_undo; }
    DesignerScene *scene() const { return m_scene; }
    QGraphicsView *view() const { return m_view; }
    double gridStep() const;
    void setGridStep(double mm);

    // Checks every expression and writes the template over the stored one; false (with the
    // message shown) when refused or failed, the changes kept.
    bool Save();
    // Replaces the model as one undoable step.
    void apply(const ReportTemplate &after, const QString &text, int mergeId = -1);
    // Called by the undo commands.
    void setModel(const ReportTemplate &t);

protected:
    void reject() override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void buildUi();
    void insertObject(ObjectKind kind);
    void addBand(BandKind kind);
    void deleteSelection();
    void nudge(int dx, int dy);
    void grow(int dw, int dh);
    // Page Down / Page Up: the next or previous band or object.
    void selectNext(int direction);
    void alignSelection(int edge);
    void pageSetup();
    void preview();
    void editExpression(design::ObjRef ref);
    report::Schema schema() const;
    // The unsaved-changes question; false when the user cancelled.
    bool confirmClose();
    void updateTitle();

    DbConnection &m_conn;
    QString m_name;
    ReportData m_data;
    ReportTemplate m_model;
    bool m_loaded = false;
    bool m_saved = false;
    bool m_closing = false;
    QUndoStack *m_undo = nullptr;
    DesignerScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    DesignerPanel *m_panel = nullptr;
    QToolBar *m_tools = nullptr;
    QDoubleSpinBox *m_grid = nullptr;
};
