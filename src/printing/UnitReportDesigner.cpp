/*
 * Edits one stored report template in a dialog. The template is loaded by name from ReportStore
 * into m_model; the scene draws it and the property panel edits it. Every change, whether from
 * those two, the toolbar or the keys, goes through apply(), which pushes a TemplateCommand onto
 * the undo stack. The command's redo and undo call setModel, so m_model, the scene and the panel
 * change together, and the stack's clean state tells whether there is anything to save. Save
 * checks the template against the fields of the caller's data before writing it back, and closing
 * asks about unsaved changes.
 */
#include "UnitReportDesigner.h"
#include "DesignerPanel.h"
#include "DesignerScene.h"
#include "ReportFiller.h"
#include "ReportPreview.h"
#include "ReportStore.h"
#include "UnitReportExpr.h"
#include "UnitReportPageSetup.h"
#include "core/Prompter.h"
#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Every change is the template before and after it.
class TemplateCommand : public QUndoCommand
{
public:
    // Holds whole copies of the template before and after the change, so undo and redo only swap
    // the model instead of reversing each kind of edit.
    TemplateCommand(TfrmReportDesigner *form, ReportTemplate before, ReportTemplate after, const QString &text, int id)
        : QUndoCommand(text), m_form(form), m_before(std::move(before)), m_after(std::move(after)), m_id(id) {}
    void undo() override { m_form->setModel(m_before); }
    void redo() override { m_form->setModel(m_after); }
    // QUndoStack merges consecutive commands that share an id other than -1, so the nudge and grow
    // ids let a run of arrow-key moves or resizes undo as one step.
    int id() const override { return m_id; }
    bool mergeWith(const QUndoCommand *other) override
    {
        // QUndoStack calls this only for a command of the same id, so the cast is to a
        // TemplateCommand; the kept before stays the template from the start of the run.
        m_after = static_cast<const TemplateCommand *>(other)->m_after;
        return true;
    }

private:
    TfrmReportDesigner *m_form;
    ReportTemplate m_before, m_after;
    int m_id;
};

// Separate merge ids for arrow-key moves and arrow-key resizes, so a move followed by a resize
// stays two undo steps.
constexpr int kNudgeId = 1;
constexpr int kGrowId = 2;

} // namespace

// Opens the designer modally for the named template. It returns false without showing anything
// when the template cannot be loaded; otherwise it returns true only if a save succeeded while the
// dialog was open.
bool TfrmReportDesigner::Design(QWidget *parent, DbConnection &conn, const QString &reportName, const ReportData &data)
{
    TfrmReportDesigner dlg(conn, reportName, data, parent);
    if (!dlg.isLoaded())
        return false;
    dlg.exec();
    return dlg.saved();
}

TfrmReportDesigner::TfrmReportDesigner(DbConnection &conn, const QString &reportName, const ReportData &data, QWidget *parent)
    : TfrmBase(parent), m_conn(conn), m_name(reportName.trimmed()), m_data(data)
{
    setObjectName(QStringLiteral("frmReportDesigner"));
    try {
        // On a load error m_model stays default-constructed and m_loaded stays false; the UI is
        // still built, but Design does not show it.
        m_model = ReportStore(conn).load(m_name);
        m_loaded = true;
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("载入报表数据出错：") + e.message());
    }
    m_undo = new QUndoStack(this);
    buildUi();
    m_scene->setTemplate(m_model);
    // Reaching or leaving the clean state updates the asterisk in the title.
    connect(m_undo, &QUndoStack::cleanChanged, this, &TfrmReportDesigner::updateTitle);
    updateTitle();
}

TfrmReportDesigner::~TfrmReportDesigner() = default;

void TfrmReportDesigner::buildUi()
{
    resize(1280, 820);
    setSizeGripEnabled(true);
    m_scene = new DesignerScene(this);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setObjectName(QStringLiteral("gvDesign"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->installEventFilter(this);
    // Scene units are millimetres: dots per inch divided by 25.4 gives pixels per millimetre,
    // times 1.25 for the starting zoom; at 96 dpi one millimetre is about 4.7 pixels.
    m_view->setTransform(QTransform::fromScale(logicalDpiX() / 25.4 * 1.25, logicalDpiY() / 25.4 * 1.25));

    m_panel = new DesignerPanel(this);
    m_panel->setObjectName(QStringLiteral("pnlProperties"));
    auto *panelScroll = new QScrollArea(this);
    panelScroll->setObjectName(QStringLiteral("sbProperties"));
    panelScroll->setWidget(m_panel);
    panelScroll->setWidgetResizable(true);
    panelScroll->setMinimumWidth(330);
    auto *split = new QSplitter(this);
    split->addWidget(m_view);
    split->addWidget(panelScroll);
    split->setStretchFactor(0, 1);
    split->setSizes({940, 340});

    m_tools = new QToolBar(this);
    m_tools->setObjectName(QStringLiteral("tbDesign"));
    m_tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = m_tools->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // Window context makes the keys work whichever child of the dialog has focus.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("actSave", QStringLiteral("保存"), QKeySequence::Save, [this] { Save(); });
    action("actPreview", QStringLiteral("预览"), QKeySequence(Qt::Key_F5), [this] { preview(); });
    m_tools->addSeparator();
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    m_tools->addAction(undo);
    m_tools->addAction(redo);
    m_tools->addSeparator();
    action("actText", QStringLiteral("文本"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { insertObject(ObjectKind::Text); });
    action("actLine", QStringLiteral("线条"), QKeySequence(Qt::CTRL | Qt::Key_2), [this] { insertObject(ObjectKind::Line); });
    action("actFrame", QStringLiteral("矩形框"), QKeySequence(Qt::CTRL | Qt::Key_3), [this] { insertObject(ObjectKind::Frame); });
    action("actImage", QStringLiteral("图片"), QKeySequence(Qt::CTRL | Qt::Key_4), [this] { insertObject(ObjectKind::Image); });
    action("actBarcode", QStringLiteral("条码"), QKeySequence(Qt::CTRL | Qt::Key_5), [this] { insertObject(ObjectKind::Barcode); });
    m_tools->addSeparator();
    auto *bandMenu = new QMenu(this);
    bandMenu->setObjectName(QStringLiteral("pmBands"));
    // One entry for each BandKind value from 0 through PageFooter, each adding a band of that
    // kind.
    for (int k = 0; k <= int(BandKind::PageFooter); ++k) {
        QAction *a = bandMenu->addAction(design::bandTitle(BandKind(k)));
        a->setObjectName(QStringLiteral("actBand%1").arg(k));
        connect(a, &QAction::triggered, this, [this, k] { addBand(BandKind(k)); });
    }
    auto *addBandButton = new QToolButton(this);
    addBandButton->setObjectName(QStringLiteral("btnAddBand"));
    addBandButton->setText(QStringLiteral("添加区"));
    addBandButton->setMenu(bandMenu);
    addBandButton->setPopupMode(QToolButton::InstantPopup);
    m_tools->addWidget(addBandButton);
    // The tool button is not an action, so Ctrl+B opens its menu through a separate shortcut.
    auto *bandKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    connect(bandKey, &QShortcut::activated, addBandButton, &QToolButton::showMenu);
    action("actDelete", QStringLiteral("删除"), {}, [this] { deleteSelection(); });
    m_tools->addSeparator();
    action("actAlignLeft", QStringLiteral("左对齐"), {}, [this] { alignSelection(design::AlignLeft); });
    action("actAlignRight", QStringLiteral("右对齐"), {}, [this] { alignSelection(design::AlignRight); });
    action("actAlignTop", QStringLiteral("顶端对齐"), {}, [this] { alignSelection(design::AlignTop); });
    action("actAlignBottom", QStringLiteral("底端对齐"), {}, [this] { alignSelection(design::AlignBottom); });
    m_tools->addSeparator();
    action("actPageSetup", QStringLiteral("页面设置"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] { pageSetup(); });
    action("actZoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn, [this] { m_view->scale(1.25, 1.25); });
    action("actZoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] { m_view->scale(0.8, 0.8); });
    m_tools->addSeparator();
    auto *gridLabel = new QLabel(QStringLiteral(" 网格："), this);
    m_tools->addWidget(gridLabel);
    m_grid = new QDoubleSpinBox(this);
    m_grid->setObjectName(QStringLiteral("spnGrid"));
    m_grid->setRange(0.5, 10);
    m_grid->setSingleStep(0.5);
    m_grid->setDecimals(1);
    m_grid->setSuffix(QStringLiteral(" mm"));
    m_grid->setValue(1);
    gridLabel->setBuddy(m_grid);
    m_tools->addWidget(m_grid);
    // The grid step drives both the scene's grid and the distance each arrow key moves or resizes
    // by.
    connect(m_grid, &QDoubleSpinBox::valueChanged, m_scene, &DesignerScene::setGridStep);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(m_tools);
    lay->addWidget(split, 1);

    // Scene edits such as drags arrive as a finished template and go through apply like every
    // other change.
    connect(m_scene, &DesignerScene::edited, this, [this](const ReportTemplate &after, const QString &text) { apply(after, text); });
    connect(m_scene, &DesignerScene::objectActivated, this, &TfrmReportDesigner::editExpression);
    connect(m_scene, &QGraphicsScene::selectionChanged, this,
            [this] { m_panel->showSelection(m_model, m_scene->selectedObjects(), m_scene->currentBand()); });
    connect(m_panel, &DesignerPanel::edited, this, [this](const ReportTemplate &after, const QString &text) { apply(after, text); });
    // The panel's expression request applies only to a single selected object; with none or
    // several it is ignored.
    connect(m_panel, &DesignerPanel::expressionRequested, this, [this] {
        const auto refs = m_scene->selectedObjects();
        if (refs.size() == 1)
            editExpression(refs.first());
    });
}

double TfrmReportDesigner::gridStep() const { return m_grid->value(); }

void TfrmReportDesigner::setGridStep(double mm) { m_grid->setValue(mm); }

bool TfrmReportDesigner::isModified() const { return !m_undo->isClean(); }

void TfrmReportDesigner::updateTitle()
{
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(m_name, isModified() ? QStringLiteral(" *") : QString()));
}

void TfrmReportDesigner::apply(const ReportTemplate &after, const QString &text, int mergeId)
{
    // An edit that leaves the template equal is not pushed, so it adds no undo step and does not
    // mark the template modified.
    if (after == m_model)
        return;
    // QUndoStack::push calls the command's redo at once, and that is what stores after into
    // m_model; with a matching merge id the command is folded into the top one instead of adding a
    // step.
    m_undo->push(new TemplateCommand(this, m_model, after, text, mergeId));
}

void TfrmReportDesigner::setModel(const ReportTemplate &t)
{
    m_model = t;
    m_scene->setTemplate(t);
    // The panel is refreshed after the scene rebuilds, so it shows the objects still selected in
    // the new template.
    m_panel->showSelection(m_model, m_scene->selectedObjects(), m_scene->currentBand());
}

report::Schema TfrmReportDesigner::schema() const
{
    // The field names that expressions offer and that Save checks come from the template and the
    // caller's data.
    return design::schemaFor(m_model, m_data);
}

void TfrmReportDesigner::insertObject(ObjectKind kind)
{
    // The target band is the scene's current band, else the first MasterData band, else the first
    // band; the loop stops at the first MasterData band because band is then no longer negative.
    int band = m_scene->currentBand();
    for (int b = 0; band < 0 && b < m_model.bands.size(); ++b)
        if (m_model.bands[b].kind == BandKind::MasterData)
            band = b;
    if (band < 0 && !m_model.bands.isEmpty())
        band = 0;
    if (band < 0) {
        ShowWarnMsg(QStringLiteral("请先添加一个区。"));
        return;
    }
    QByteArray image;
    if (kind == ObjectKind::Image) {
        const QString file = Prompter::instance()->openFileName(QStringLiteral("载入图片"), QString(),
                                                               QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)"));
        if (file.isEmpty())
            return;
        QFile f(file);
        // A file that cannot be opened leaves the data empty, and that fails the image check
        // below.
        image = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (QImage::fromData(image).isNull()) {
            ShowWarnMsg(QStringLiteral("不是有效的图片文件。"));
            return;
        }
    }
    design::ObjRef added;
    ReportTemplate after = design::withNewObject(m_model, band, kind, &added);
    // The image bytes are set after design::withNewObject places the object, through the reference
    // it returns; for other kinds they stay empty.
    after.bands[added.band].objects[added.object].image = image;
    apply(after, QStringLiteral("插入") + design::objectTitle(kind));
    // The new object is selected after apply, once the scene has been rebuilt with it.
    m_scene->selectObjects({added});
    m_view->setFocus();
}

void TfrmReportDesigner::addBand(BandKind kind)
{
    int added = -1;
    apply(design::withBand(m_model, kind, &added), QStringLiteral("添加区"));
    // Selecting the new band makes it the target of the next insert.
    m_scene->selectBand(added);
    m_view->setFocus();
}

void TfrmReportDesigner::deleteSelection()
{
    const auto refs = m_scene->selectedObjects();
    // Removes the selected objects if there are any; otherwise it removes the current band; with
    // neither, it does nothing.
    if (!refs.isEmpty())
        apply(design::withoutObjects(m_model, refs), QStringLiteral("删除"));
    else if (m_scene->currentBand() >= 0)
        apply(design::withoutBand(m_model, m_scene->currentBand()), QStringLiteral("删除区"));
}

void TfrmReportDesigner::nudge(int dx, int dy)
{
    const auto refs = m_scene->selectedObjects();
    if (refs.isEmpty())
        return;
    const double step = gridStep();
    // Moves every selected object by whole grid steps in the pressed direction; the step and the
    // scene's content width also go to design::moved.
    apply(design::moved(m_model, refs, QPointF(dx * step, dy * step), step, m_scene->contentWidth()), QStringLiteral("移动"), kNudgeId);
}

void TfrmReportDesigner::grow(int dw, int dh)
{
    const auto refs = m_scene->selectedObjects();
    if (refs.size() != 1)
        return;
    const double step = gridStep();
    QRectF r = design::object(m_model, refs.first())->rect;
    // Only a single selected object is resized; each key changes width or height by one grid step,
    // never below zero.
    r.setWidth(std::max(0.0, r.width() + dw * step));
    r.setHeight(std::max(0.0, r.height() + dh * step));
    apply(design::withRect(m_model, refs.first(), r, step), QStringLiteral("改变大小"), kGrowId);
}

void TfrmReportDesigner::selectNext(int direction)
{
    // Bands and their objects in the order they are drawn.
    QVector<design::ObjRef> order;
    // Each band appears with object -1 just before its own objects, matching ObjRef's use of -1
    // for the band itself.
    for (int b = 0; b < m_model.bands.size(); ++b) {
        order << design::ObjRef{b, -1};
        for (int o = 0; o < m_model.bands[b].objects.size(); ++o)
            order << design::ObjRef{b, o};
    }
    if (order.isEmpty())
        return;
    const auto objects = m_scene->selectedObjects();
    // With no object selected the search starts from the current band; when that is not in the
    // list, the first entry is chosen.
    const design::ObjRef current = objects.isEmpty() ? design::ObjRef{m_scene->currentBand(), -1} : objects.first();
    const int at = int(order.indexOf(current));
    // Adding order.size() keeps the index non-negative when moving back: with four entries, back
    // from 0 gives (0 - 1 + 4) % 4 = 3, and forward from 3 gives 0.
    const int next = at < 0 ? 0 : int((at + direction + order.size()) % order.size());
    if (order[next].object < 0)
        m_scene->selectBand(order[next].band);
    else
        m_scene->selectObjects({order[next]});
}

void TfrmReportDesigner::alignSelection(int edge)
{
    // The edge arrives as an int from the toolbar and is cast back to design::Edge.
    apply(design::aligned(m_model, m_scene->selectedObjects(), design::Edge(edge)), QStringLiteral("对齐"));
}

void TfrmReportDesigner::pageSetup()
{
    // The page-setup dialog edits a copy of the page, so cancelling leaves the template untouched.
    TfrmReportPageSetup dlg(m_model.page, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ReportTemplate after = m_model;
    after.page = dlg.page();
    apply(after, QStringLiteral("页面设置"));
}

void TfrmReportDesigner::editExpression(design::ObjRef ref)
{
    const ReportObject *o = design::object(m_model, ref);
    // Only text and barcode objects carry an expression; activating any other kind does nothing.
    if (!o || (o->kind != ObjectKind::Text && o->kind != ObjectKind::Barcode))
        return;
    TfrmReportExpr dlg(schema(), o->text, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ReportTemplate after = m_model;
    after.bands[ref.band].objects[ref.object].text = dlg.text();
    apply(after, QStringLiteral("表达式"));
}

void TfrmReportDesigner::preview()
{
    // Without the caller's data the preview shows the template over empty sources.
    const report::Schema names = schema();
    MemorySource master, detail;
    master.fields = names.masterFields;
    // The empty master gets one row of nulls, one per master field, so row 0 exists; the detail
    // gets no rows.
    master.rows = {QVector<QVariant>(names.masterFields.size())};
    detail.fields = names.detailFields;
    ReportData data = m_data;
    if (!data.master) {
        data.master = &master;
        data.masterRow = 0;
    }
    if (!data.detail)
        data.detail = &detail;
    // Standard variables are built only when the caller gave none, counted over the detail rows in
    // use.
    if (data.variables.isEmpty())
        data.variables = standardVariables(data.detail->rowCount(), {}, {}, {});
    PreparedDocument doc;
    try {
        doc = report::prepareReport(m_model, data);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("错误信息：") + e.message());
        return;
    }
    TfrmBase dlg(this);
    dlg.setObjectName(QStringLiteral("frmDesignPreview"));
    dlg.setWindowTitle(QStringLiteral("预览 - ") + m_name);
    auto *view = new ReportPreview(&dlg);
    view->setObjectName(QStringLiteral("pvReport"));
    // The preview starts on the template's own printer.
    view->setPrinterName(m_model.page.printerName);
    view->setDocument(std::move(doc));
    auto *lay = new QVBoxLayout(&dlg);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(view);
    dlg.resize(size());
    dlg.exec();
}

bool TfrmReportDesigner::Save()
{
    // With nothing changed, Save reports success without checking or writing.
    if (!isModified())
        return true;
    try {
        // The template is checked against the schema first; a failed check or a failed write
        // leaves the stack unclean, so the changes still count as unsaved.
        report::checkTemplate(m_model, schema());
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("错误信息：") + e.message());
        return false;
    }
    try {
        ReportStore(m_conn).save(m_name, m_model);
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("保存失败：") + e.message());
        return false;
    }
    // Marking clean also clears the title's asterisk through cleanChanged; m_saved is what Design
    // returns.
    m_undo->setClean();
    m_saved = true;
    updateTitle();
    return true;
}

bool TfrmReportDesigner::confirmClose()
{
    if (!isModified())
        return true;
    // 0 is 保存 and 1 is 不保存; any other answer cancels the close.
    switch (AskChoice(QStringLiteral("报表格式已修改，是否保存？"),
                      {QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")})) {
    case 0: return Save();
    case 1: return true;
    default: return false;
    }
}

// QDialog routes Escape and the window's close button through reject, so both ask about unsaved
// changes first.
void TfrmReportDesigner::reject()
{
    if (confirmClose())
        TfrmBase::reject();
}

bool TfrmReportDesigner::eventFilter(QObject *obj, QEvent *ev)
{
    // The view's keys are caught before the view sees them, so arrows move the selection instead
    // of scrolling.
    if (obj == m_view && ev->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(ev);
        // Shift with an arrow resizes; Shift with any other key falls through to the plain
        // handling below.
        if (k->modifiers() & Qt::ShiftModifier) {
            switch (k->key()) {
            case Qt::Key_Left: grow(-1, 0); return true;
            case Qt::Key_Right: grow(1, 0); return true;
            case Qt::Key_Up: grow(0, -1); return true;
            case Qt::Key_Down: grow(0, 1); return true;
            default: break;
            }
        }
        switch (k->key()) {
        case Qt::Key_PageDown: selectNext(1); return true;
        case Qt::Key_PageUp: selectNext(-1); return true;
        case Qt::Key_Left: nudge(-1, 0); return true;
        case Qt::Key_Right: nudge(1, 0); return true;
        case Qt::Key_Up: nudge(0, -1); return true;
        case Qt::Key_Down: nudge(0, 1); return true;
        case Qt::Key_Delete: deleteSelection(); return true;
        default: break;
        }
    }
    // Keys not handled here, and the events of other objects, go on as usual.
    return TfrmBase::eventFilter(obj, ev);
}
