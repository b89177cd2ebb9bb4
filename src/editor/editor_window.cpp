// SPDX-License-Identifier: MIT
#include "editor_window.h"

#include "app_state.h"
#include "busy.h"
#include "dialogs.h"
#include "editor_canvas.h"
#include "hint_line.h"
#include "main_view.h"
#include "numbers.h"
#include "operation.h"
#include "point_entry.h"
#include "scope_import.h"
#include "settings_database.h"
#include "twips.h"
#include "waveform_csv.h"
#include "window_placement.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <algorithm>

namespace {
const QColor kStripBackground{255, 192, 128};  // &H0080C0FF
const QColor kCanvasBackground{255, 255, 128}; // &H0080FFFF
const QColor kGridColour{192, 192, 192};       // &H00C0C0C0
const QColor kMarginColour{192, 192, 255};     // &H00FFC0C0
const QColor kDotColour{255, 0, 0};            // QBColor(12)
const QColor kCurveColour{0, 0, 0};
const QColor kCrosshairColour{0, 0, 255}; // QBColor(9)
const QColor kBandColour{192, 192, 192};  // QBColor(7)
const QColor kFigureColour{0, 128, 0};    // QBColor(2)

constexpr int kStripLeftTwips = 60;
constexpr int kStripHeightTwips = 975;
constexpr int kMinWidthTwips = 8000;
constexpr int kMinHeightTwips = 6000;
constexpr int kDotWidth = 7;
constexpr int kIconSize = 22;

const QString kConstructionFilter = QStringLiteral("Settings (*.con) |*.con");
constexpr int kOpenConstructionFlags = 0x1804; // file and path must exist, no read-only box
constexpr int kNewConstructionFlags = 0x2006;  // overwrite and create prompts, no read-only box

QString Trimmed(const QString& name)
{
    QString s = name;
    while (!s.isEmpty() && s.back().isSpace()) {
        s.chop(1);
    }
    return s;
}

// Which file of a name is there now: a file replaced by renaming a new one over it is
// another file, although its name is the same.
QString FileIdentity(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
#else
    const QFileInfo info(path);
    return info.exists() ? info.birthTime().toString(Qt::ISODateWithMs) : QString();
#endif
}

// Adds (address, value) rows to a point table in the table's own field order: a file
// written by another program may hold Value before Adr, or further fields.
bool AddPointRows(Recordset& rs, const std::vector<QVariantList>& rows)
{
    const QStringList fields = rs.fieldNames();
    const auto field = [&](QStringView name) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return qsizetype{-1};
    };
    const qsizetype adr = field(u"Adr");
    const qsizetype value = field(u"Value");
    if (adr < 0 || value < 0) {
        return false;
    }
    if (adr == 0 && value == 1 && fields.size() == 2) {
        return rs.addRows(rows); // the program's own layout
    }
    std::vector<QVariantList> ordered;
    ordered.reserve(rows.size());
    for (const QVariantList& row : rows) {
        QVariantList r(fields.size());
        r[adr] = row.value(0);
        r[value] = row.value(1);
        ordered.push_back(std::move(r));
    }
    return rs.addRows(ordered);
}

// The pen icons, drawn here: a pencil stroke, a cross, two sheets, a sheet on a board.
QIcon PenIcon(int pen)
{
    QPixmap pixmap(kIconSize * 2, kIconSize * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(QColor(40, 40, 40), 1.4);
    p.setPen(outline);
    switch (pen) {
    case 0: // Set Point/Line: a line through two points
        p.setPen(QPen(QColor(0, 0, 0), 2.0));
        p.drawLine(QPointF(4, 17), QPointF(18, 5));
        p.setBrush(QColor(220, 0, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(4, 17), 2.6, 2.6);
        p.drawEllipse(QPointF(18, 5), 2.6, 2.6);
        break;
    case 1: // Delete: a point struck out
        p.setPen(QPen(QColor(200, 0, 0), 2.4));
        p.drawLine(QPointF(5, 5), QPointF(17, 17));
        p.drawLine(QPointF(17, 5), QPointF(5, 17));
        break;
    case 2: // Copy: two sheets
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(3.5, 3.5, 10, 12));
        p.drawRect(QRectF(8.5, 7.5, 10, 12));
        break;
    default: // Paste: a sheet on a board
        p.setBrush(QColor(200, 150, 90));
        p.drawRoundedRect(QRectF(3.5, 4.5, 13, 15), 1.5, 1.5);
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(9.5, 8.5, 9, 11));
        break;
    }
    return QIcon(pixmap);
}
} // namespace

EditorWindow::EditorWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Editor"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildMenus();
    buildControls();
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(kRedrawInterval);
    connect(&m_timer1, &QTimer::timeout, this, &EditorWindow::Timer1_Timer);
    m_timer1.start();
    Form_Load();
}

EditorWindow::~EditorWindow()
{
    Form_Unload();
}

void EditorWindow::buildMenus()
{
    auto add = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QMenu* memory = menuBar()->addMenu(QStringLiteral("&Memory"));
    memory->setObjectName(QStringLiteral("mnumemory"));
    m_mnu4ksig = add(memory, "mnu4ksig", QStringLiteral("&4K Signal"));
    m_mnu16ksig = add(memory, "mnu16ksig", QStringLiteral("&16K Signal "));
    m_mnu4ksig->setCheckable(true);
    m_mnu16ksig->setCheckable(true);
    m_mnu4ksig->setChecked(true);
    connect(m_mnu4ksig, &QAction::triggered, this, &EditorWindow::mnu4ksig_Click);
    connect(m_mnu16ksig, &QAction::triggered, this, &EditorWindow::mnu16ksig_Click);
    memory->addSeparator();
    connect(add(memory, "mnuImportCsv", QStringLiteral("Import CSV...")), &QAction::triggered, this,
            &EditorWindow::importCsv);
    connect(add(memory, "mnuExportCsv", QStringLiteral("Export CSV...")), &QAction::triggered, this,
            &EditorWindow::exportCsv);

    QMenu* signal = menuBar()->addMenu(QStringLiteral("&Signal"));
    signal->setObjectName(QStringLiteral("mnusignal"));
    m_mnuncon = add(signal, "mnuncon", QStringLiteral("&New construction data"));
    m_mnulcon = add(signal, "mnulcon", QStringLiteral("&Load construction data"));
    connect(add(signal, "mnudelete", QStringLiteral("&Delete signal / memory")),
            &QAction::triggered, this, &EditorWindow::mnudelete_Click);
    connect(add(signal, "mnulinint", QStringLiteral("&Generate memory data")), &QAction::triggered,
            this, &EditorWindow::mnulinint_Click);

    QMenu* scope = menuBar()->addMenu(QStringLiteral("&Import from KD290"));
    scope->setObjectName(QStringLiteral("mnukd290"));
    const auto item = [&](const char* name, const QString& caption,
                          void (EditorWindow::*handler)()) {
        connect(add(scope, name, caption), &QAction::triggered, this, handler);
    };
    item("mnurdbincha", QStringLiteral("Read Ch&A  and paste(over DDE)"),
         &EditorWindow::mnurdbincha_Click);
    item("mnuchamulti", QStringLiteral("Read ChA  &multiple to the memory(over DDE)"),
         &EditorWindow::mnuchamulti_Click);
    item("mnuchafit", QStringLiteral("Read ChA  &fit to signal (over DDE)"),
         &EditorWindow::mnuchafit_Click);
    scope->addSeparator();
    item("mnurdbinchb", QStringLiteral("Read Ch&B and paste(over DDE)"),
         &EditorWindow::mnurdbinchb_Click);
    item("mnuchbmulti", QStringLiteral("Read ChB  m&ultiple to the memory(over DDE)"),
         &EditorWindow::mnuchbmulti_Click);
    item("mnuchbfit", QStringLiteral("Read ChB  f&it to signal (over DDE)"),
         &EditorWindow::mnuchbfit_Click);
}

void EditorWindow::buildControls()
{
    auto* central = new QWidget(this);
    const double dpi = logicalDpi();
    const int margin = TwipsToPixels(kStripLeftTwips, dpi);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(margin);

    m_picture1 = new EditorCanvas(kStripBackground, central);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setAccessibleName(QStringLiteral("Waveform overview"));
    m_picture1->setFixedHeight(TwipsToPixels(kStripHeightTwips, dpi));
    m_picture1->setToolTip(QStringLiteral("Drag to choose the addresses the canvas shows"));
    layout->addWidget(m_picture1);

    auto option = [](QButtonGroup* group, int id, const QString& name, const QString& caption,
                     QWidget* parent) {
        auto* b = new QRadioButton(caption, parent);
        b->setObjectName(name + QString::number(id));
        group->addButton(b, id);
        return b;
    };
    auto* row1 = new QHBoxLayout;
    row1->setSpacing(6);
    m_opEditmode = new QButtonGroup(this);
    m_opEditmode->setObjectName(QStringLiteral("opEditmode"));
    row1->addWidget(option(m_opEditmode, 0, QStringLiteral("opEditmode"),
                           QStringLiteral("Edit memory"), central));
    row1->addWidget(option(m_opEditmode, 1, QStringLiteral("opEditmode"),
                           QStringLiteral("Edit signal"), central));
    row1->addSpacing(12);

    m_opPenmode = new QButtonGroup(this);
    m_opPenmode->setObjectName(QStringLiteral("opPenmode"));
    const QStringList pens{QStringLiteral("Set Point/Line"), QStringLiteral("Delete"),
                           QStringLiteral("Copy"), QStringLiteral("Paste")};
    for (int i = 0; i < pens.size(); ++i) {
        auto* pen = new QToolButton(central);
        pen->setObjectName(QStringLiteral("opPenmode%1").arg(i));
        pen->setCheckable(true);
        pen->setAutoRaise(true);
        pen->setIcon(PenIcon(i));
        pen->setIconSize(QSize(kIconSize, kIconSize));
        pen->setToolTip(pens[i]);
        pen->setAccessibleName(pens[i]);
        m_opPenmode->addButton(pen, i);
        row1->addWidget(pen);
    }
    row1->addSpacing(12);

    m_opintmode = new QButtonGroup(this);
    m_opintmode->setObjectName(QStringLiteral("Opintmode"));
    row1->addWidget(
        option(m_opintmode, 0, QStringLiteral("Opintmode"), QStringLiteral("Linear"), central));
    row1->addWidget(
        option(m_opintmode, 1, QStringLiteral("Opintmode"), QStringLiteral("Spline"), central));
    m_opintmode->button(0)->setChecked(true);
    row1->addStretch(1);

    // Three rows, so that everything fits the smallest window.
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(6);
    m_marker = new QCheckBox(QStringLiteral("V. points"), central);
    m_marker->setObjectName(QStringLiteral("Marker"));
    row2->addWidget(m_marker);
    row2->addSpacing(12);
    m_opFit = new QPushButton(QStringLiteral("Fit copied to signal"), central);
    m_opFit->setObjectName(QStringLiteral("opFit"));
    row2->addWidget(m_opFit);
    row2->addSpacing(12);
    const QStringList boxNames{QStringLiteral("Address"), QStringLiteral("Value")};
    for (int i = 0; i < 2; ++i) {
        auto* caption = new QLabel(boxNames[i] + u':', central);
        auto* box = new QLineEdit(central);
        box->setObjectName(QStringLiteral("Text1_%1").arg(i));
        box->setAccessibleName(boxNames[i]);
        box->setAlignment(Qt::AlignRight);
        box->setMaxLength(6);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-000000")) + 12);
        auto* filter = new EntryValidator(box);
        box->setValidator(filter);
        box->setText(QStringLiteral("0"));
        box->installEventFilter(this);
        m_entryFilter[static_cast<std::size_t>(i)] = filter;
        m_entryConfirmed[static_cast<std::size_t>(i)] = box->text();
        caption->setBuddy(box);
        m_text1[static_cast<std::size_t>(i)] = box;
        row2->addWidget(caption);
        row2->addWidget(box);
    }
    row2->addStretch(1);
    auto* row3 = new QHBoxLayout;
    row3->setSpacing(6);
    const QStringList readouts{QStringLiteral("X= "), QStringLiteral("Y= ")};
    const QStringList percents{QStringLiteral("X: %"), QStringLiteral("Y: %")};
    const int readoutWidth = fontMetrics().horizontalAdvance(QStringLiteral("X= -00000.0%")) + 8;
    for (int i = 0; i < 2; ++i) {
        auto* c = new QLabel(readouts[i], central);
        c->setObjectName(QStringLiteral("corint%1").arg(i));
        c->setMinimumWidth(readoutWidth);
        m_corint[static_cast<std::size_t>(i)] = c;
        row3->addWidget(c);
    }
    for (int i = 0; i < 2; ++i) {
        auto* c = new QLabel(percents[i], central);
        c->setObjectName(QStringLiteral("corper%1").arg(i));
        c->setMinimumWidth(readoutWidth);
        m_corper[static_cast<std::size_t>(i)] = c;
        row3->addWidget(c);
    }
    row3->addStretch(1);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addLayout(row3);

    m_picture2 = new EditorCanvas(kCanvasBackground, central);
    m_picture2->setObjectName(QStringLiteral("Picture2"));
    m_picture2->setAccessibleName(QStringLiteral("Waveform canvas"));
    layout->addWidget(m_picture2, 1);
    setCentralWidget(central);

    connect(m_opEditmode, &QButtonGroup::idClicked, this, [this](int id) {
        m_unreadableReported.clear();
        if (id != m_editMode) {
            opEditmode_Click(id);
        }
    });
    connect(m_opPenmode, &QButtonGroup::idClicked, this, &EditorWindow::opPenmode_Click);
    connect(m_opPenmode, &QButtonGroup::idReleased, this, &EditorWindow::opPenmode_MouseUp);
    connect(m_opFit, &QPushButton::clicked, this, &EditorWindow::opFit_Click);
    connect(m_picture2, &EditorCanvas::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF xy) {
                Picture2_MouseDown(button, shift, xy);
            });
    connect(m_opintmode, &QButtonGroup::idClicked, this, &EditorWindow::Opintmode_Click);
    connect(m_marker, &QCheckBox::clicked, this, &EditorWindow::Marker_Click);
    connect(m_picture1, &EditorCanvas::mouseMoved, this, &EditorWindow::Picture1_MouseMove);
    connect(m_picture2, &EditorCanvas::mouseMoved, this, &EditorWindow::Picture2_MouseMove);
    const auto userActed = [this] { m_unreadableReported.clear(); };
    connect(m_picture1, &EditorCanvas::mousePressed, this, userActed);
    connect(m_picture2, &EditorCanvas::mousePressed, this, userActed);

    setMinimumSize(TwipsToPixels(kMinWidthTwips, dpi), TwipsToPixels(kMinHeightTwips, dpi));
}

double EditorWindow::logicalDpi() const
{
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->logicalDotsPerInchX() : 96.0;
}

bool EditorWindow::memory4k() const
{
    return m_mnu4ksig->isChecked();
}

bool EditorWindow::editingSignal() const
{
    return m_editMode == 1;
}

bool EditorWindow::splineSelected() const
{
    return m_opintmode->checkedId() == 1;
}

bool EditorWindow::markerChecked() const
{
    return m_marker->isChecked();
}

QString EditorWindow::currentDatabase() const
{
    const AppState& app = App();
    return Trimmed(editingSignal() ? app.ConstructionFileName : app.SettingsFileName);
}

QString EditorWindow::recordSource() const
{
    return memory4k() ? QStringLiteral("select * from arb4 order by adr")
                      : QStringLiteral("select * from arb16 order by adr");
}

void EditorWindow::Form_Load()
{
    AppState& app = App();
    EditorState& ed = app.Editor;
    m_mnulcon->setEnabled(false);
    m_mnuncon->setEnabled(false);
    app.EditorOpen = true;
    bindData1(app.SettingsFileName);
    m_mnu4ksig->setChecked(true);
    m_mnu16ksig->setChecked(false);
    ed.LastIndex = LastIndexFor(true);
    selectEditMode(0);
    selectPen(0);
    ed.ViewStart = 1000;
    ed.ViewEnd = 2000;
    ed.LinePending = false;
    ed.CopySelecting = false;
    ed.PasteMoving = false;
    applyPlacement();
    SetMemoryEditMode();
}

void EditorWindow::applyPlacement()
{
    const EditorWindowPlacement& p = App().EditorPlacement;
    const double dpi = logicalDpi();
    resize(TwipsToPixels(p.width, dpi), TwipsToPixels(p.height, dpi));
    ApplyStoredPlacement(*this, QPoint(TwipsToPixels(p.left, dpi), TwipsToPixels(p.top, dpi)),
                         p.state);
}

void EditorWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void EditorWindow::Form_Resize()
{
    if (isMinimized()) {
        return;
    }
    // The minimum size holds the window at 8000 x 6000 twips; the layout sizes the canvases.
    App().Editor.RedrawPending = true;
}

void EditorWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Form_Activate();
    }
}

bool EditorWindow::event(QEvent* event)
{
    // Any press of a key or a button is a new action of the user's: a failure reported
    // before may be reported again.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) {
        m_unreadableReported.clear();
    }
    return QMainWindow::event(event);
}

void EditorWindow::Form_Activate()
{
    refreshData1();
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (OperationRunning()) {
        event->ignore(); // a fetch is waiting in this window's handler; it ends soon
        return;
    }
    Form_Unload();
    event->accept();
}

void EditorWindow::Form_Unload()
{
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    m_timer1.stop();
    AppState& app = App();
    EditorWindowPlacement& p = app.EditorPlacement;
    const Qt::WindowStates state = windowState();
    if ((state & Qt::WindowMinimized) != 0) {
        p.state = 1;
    } else if ((state & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) {
        p.state = 2;
    } else {
        p.state = 0;
        // What does not fit the 16-bit fields keeps the value stored before.
        const double dpi = logicalDpi();
        p.top = StoredTwips(pos().y(), dpi).value_or(p.top);
        p.left = StoredTwips(pos().x(), dpi).value_or(p.left);
        p.width = StoredTwips(width(), dpi).value_or(p.width);
        p.height = StoredTwips(height(), dpi).value_or(p.height);
    }
    m_data1.reset();
    m_data1Db.close();
    BeginBusy();
    // Only the memory: parameters changed in the main window meanwhile stay as they are.
    ReadMemoryTables();
    View().drawSignalPreview();
    EndBusy();
    app.EditorOpen = false;
}

void EditorWindow::Timer1_Timer()
{
    EditorState& ed = App().Editor;
    if (ed.RedrawPending) {
        ed.RedrawPending = false;
        RedrawEditor();
    }
}

void EditorWindow::Marker_Click()
{
    m_unreadableReported.clear();
    App().Editor.RedrawPending = true;
}

void EditorWindow::Opintmode_Click(int)
{
    m_unreadableReported.clear();
    RedrawEditor();
}

void EditorWindow::opPenmode_Click(int index)
{
    const EditorState& ed = App().Editor;
    if (index == 3 && ed.CopyEnd == ed.CopyStart) {
        selectPen(2); // nothing to paste yet
    }
}

void EditorWindow::opPenmode_MouseUp(int)
{
    m_text1[0]->setFocus(Qt::MouseFocusReason);
}

void EditorWindow::selectEditMode(int index)
{
    QAbstractButton* b = m_opEditmode->button(index);
    if (!b->isChecked()) {
        b->setChecked(true);
        opEditmode_Click(index);
    }
}

void EditorWindow::showEditMode(int index)
{
    m_opEditmode->button(index)->setChecked(true);
}

void EditorWindow::selectPen(int index)
{
    QAbstractButton* b = m_opPenmode->button(index);
    if (!b->isChecked()) {
        b->setChecked(true);
        opPenmode_Click(index);
    }
}

void EditorWindow::opEditmode_Click(int index)
{
    AppState& app = App();
    if (index == 0) {
        m_editMode = 0;
        bindData1(app.SettingsFileName);
        SetMemoryEditMode();
    } else {
        if (!chooseConstructionFile()) {
            // Cancelled: the editor goes on with the memory, and the options say so.
            showEditMode(m_editMode == 1 ? 1 : 0);
            EndBusy();
            return;
        }
        m_editMode = 1;
        bindData1(app.ConstructionFileName);
        SetSignalEditMode();
    }
    refreshData1();
    app.Editor.RedrawPending = true;
    EndBusy();
}

bool EditorWindow::chooseConstructionFile()
{
    AppState& app = App();
    if (!Trimmed(app.ConstructionFileName).isEmpty()) {
        return true;
    }
    FileDialogState& box = app.boxfile;
    const MessageAnswer answer = Dialogs().message(
        QStringLiteral("Do you want to create a new Signal?"), kTitle, MessageButtons::YesNo);
    std::optional<QString> chosen;
    if (answer == MessageAnswer::Yes) {
        box.title = QStringLiteral("New construction data");
        box.filter = kConstructionFilter;
        box.fileName = QStringLiteral("*.con");
        box.defaultExt = QStringLiteral("con");
        box.filterIndex = 1;
        box.flags = kNewConstructionFlags;
        chosen = Dialogs().saveFile(box);
    } else {
        box.title = QStringLiteral("Select construction data");
        box.filter = kConstructionFilter;
        box.fileName = QStringLiteral("*.con");
        box.defaultExt = QStringLiteral("CON");
        box.flags = kOpenConstructionFlags;
        chosen = Dialogs().openFile(box);
    }
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    BeginBusy();
    if (answer == MessageAnswer::Yes) {
        app.ConstructionFileName = WithDefaultExtension(*chosen, box.defaultExt);
        CreateArbDatabase();
        WriteArbTables();
    } else {
        app.ConstructionFileName = *chosen;
    }
    return true;
}

void EditorWindow::SetSignalEditMode()
{
    setWindowTitle(kTitle + QStringLiteral("    ") + App().ConstructionFileName);
    selectEditMode(1);
    selectPen(0);
    for (const int pen : {0, 1, 3}) {
        m_opPenmode->button(pen)->setEnabled(true);
    }
    m_opPenmode->button(2)->setEnabled(false);
    m_opintmode->button(0)->setEnabled(true);
    m_opintmode->button(1)->setEnabled(true);
}

void EditorWindow::SetMemoryEditMode()
{
    setWindowTitle(kTitle + QStringLiteral("    ") + App().SettingsFileName);
    selectEditMode(0);
    selectPen(0);
    for (QAbstractButton* pen : m_opPenmode->buttons()) {
        pen->setEnabled(true);
    }
    m_opintmode->button(0)->setEnabled(false);
    m_opintmode->button(1)->setEnabled(false);
}

void EditorWindow::mnu4ksig_Click()
{
    m_unreadableReported.clear();
    m_mnu4ksig->setChecked(true);
    m_mnu16ksig->setChecked(false);
    refreshData1();
    RedrawEditor();
}

void EditorWindow::mnu16ksig_Click()
{
    m_unreadableReported.clear();
    m_mnu4ksig->setChecked(false);
    m_mnu16ksig->setChecked(true);
    refreshData1();
    RedrawEditor();
}

void EditorWindow::reportFileFailure(const QString& path)
{
    EndBusy();
    Dialogs().message(QStringLiteral("The waveform file can not be written:\n") +
                          QDir::toNativeSeparators(path),
                      kTitle, MessageButtons::Ok);
}

void EditorWindow::mnudelete_Click()
{
    m_unreadableReported.clear();
    if (Dialogs().message(QStringLiteral("Are you sure to set all Values to zero?"), kTitle,
                          MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    BeginBusy();
    const QString table = memory4k() ? QStringLiteral("ARB4") : QStringLiteral("ARB16");
    const QString path = currentDatabase();
    writeTable(path, table, [&](SqlDatabase& db) {
        QSqlQuery q(db.connection());
        if (!editingSignal()) {
            // Every record keeps its address; every value becomes 0.
            return q.exec(QStringLiteral("UPDATE %1 SET Value = 0").arg(table));
        }
        // A new signal of this size: its two end points.
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(table)) ||
            !q.prepare(
                QStringLiteral("INSERT INTO %1 (Adr, Value) VALUES (?, 0), (?, 0)").arg(table))) {
            return false;
        }
        q.bindValue(0, 0);
        q.bindValue(1, memory4k() ? kArb4LastConstruction : kArb16LastConstruction);
        return q.exec();
    });
    RedrawEditor();
    refreshData1();
    EndBusy();
}

bool EditorWindow::writeTable(const QString& path, const QString& table,
                              const std::function<bool(SqlDatabase&)>& work)
{
    // One table of a file in one transaction: all of it or, on a failure, none of it.
    bool ok = false;
    {
        SqlDatabase db;
        if (QFileInfo::exists(path) && db.open(path) && db.hasTable(table) &&
            db.beginTransaction()) {
            ok = work(db) && db.commit();
            if (!ok) {
                db.rollback();
            }
        }
    }
    if (!ok) {
        reportFileFailure(path);
    }
    return ok;
}

bool EditorWindow::WriteMemoryTable()
{
    return writeMemoryTable(memory4k());
}

bool EditorWindow::writeMemoryTable(bool small)
{
    AppState& app = App();
    const QString table = small ? QStringLiteral("ARB4") : QStringLiteral("ARB16");
    const std::span<const std::int16_t> points =
        small ? std::span<const std::int16_t>(app.Arb4Points).first(kArb4StoredPoints)
              : std::span<const std::int16_t>(app.Arb16Points).first(kArb16StoredPoints);
    const QString path = Trimmed(app.SettingsFileName);
    return writeTable(path, table, [&](SqlDatabase& db) {
        QSqlQuery clear(db.connection());
        Recordset rs(db, QStringLiteral("select * from ") + table, Recordset::Mode::Dynaset);
        std::vector<QVariantList> rows;
        rows.reserve(points.size());
        for (std::size_t a = 0; a < points.size(); ++a) {
            rows.push_back({static_cast<int>(a), points[a]});
        }
        return clear.exec(QStringLiteral("DELETE FROM ") + table) && rs.isOpen() &&
               AddPointRows(rs, rows);
    });
}

bool EditorWindow::readData1Points(std::vector<WavePoint>& points, PointReading& reading)
{
    points.clear();
    reading = {};
    refreshData1();
    if (!m_data1 || !m_data1->isOpen()) {
        return false;
    }
    points.reserve(static_cast<std::size_t>(m_data1->recordCount()));
    const int lastIndex = LastIndexFor(memory4k());
    for (m_data1->moveFirst(); !m_data1->eof(); m_data1->moveNext()) {
        if (const std::optional<WavePoint> p = PointFromRow(
                m_data1->value(QStringLiteral("Adr")).toDouble(),
                m_data1->value(QStringLiteral("Value")).toDouble(), lastIndex, reading)) {
            points.push_back(*p);
        }
    }
    return true;
}

void EditorWindow::mnulinint_Click()
{
    m_unreadableReported.clear();
    AppState& app = App();
    EditorState& ed = app.Editor;
    std::vector<WavePoint> points;
    PointReading reading;
    if (!readData1Points(points, reading) || points.empty()) {
        Dialogs().message(QStringLiteral("The signal has no points: no memory data generated."),
                          kTitle, MessageButtons::Ok);
        return;
    }
    BeginBusy();
    const std::span<std::int16_t> memory = memoryPoints();
    if (m_opintmode->checkedId() == 0 || points.size() < 3) {
        // Fewer than three points are drawn as a polyline, and generated as one.
        InterpolateLinear(points, ed.LastIndex, memory);
    } else {
        // The spline of the points bound now, never one left from an earlier drawing.
        InterpolateSpline(points, ed.LastIndex, ed.InterpolatedPoints);
        std::copy_n(ed.InterpolatedPoints.begin(), ed.LastIndex + 1, memory.begin());
    }
    // A line continued beyond the first or the last point can leave the instrument's range.
    const int generatedHeld =
        HoldToPointRange(memory.first(static_cast<std::size_t>(ed.LastIndex) + 1));
    WriteMemoryTable();
    m_editMode = 0;
    bindData1(app.SettingsFileName);
    SetMemoryEditMode();
    RedrawEditor();
    QCoreApplication::processEvents();
    refreshData1();
    EndBusy();
    showReadingHint(reading, generatedHeld);
}

void EditorWindow::showReadingHint(const PointReading& reading, int generatedHeld)
{
    QStringList parts;
    if (reading.leftOut > 0) {
        parts << QStringLiteral("%1 point(s) outside 0..%2 left out")
                     .arg(reading.leftOut)
                     .arg(App().Editor.LastIndex);
    }
    if (reading.heldValues + generatedHeld > 0) {
        parts << QStringLiteral("%1 value(s) held to -2047..+2047")
                     .arg(reading.heldValues + generatedHeld);
    }
    if (!parts.isEmpty()) {
        ShowHint(parts.join(QStringLiteral("; ")));
    }
}

void EditorWindow::importScopeChannel(const QString& command)
{
    EditorState& ed = App().Editor;
    std::optional<ScopeBuffer> samples;
    bool stopped = false;
    {
        // The window repaints while the other program is awaited; nothing else starts.
        const InstrumentOperation operation;
        if (!operation.started()) {
            ed.ScopeImportFailed = true;
            return;
        }
        BeginBusy();
        const std::optional<QString> item = FetchScopeItem(command);
        if (item) {
            samples = ReadScopeSamples(*item);
        }
        stopped = StopRequested();
        EndBusy();
    }
    if (stopped) {
        // The user is leaving the program: no box over the exit, nothing taken.
        ed.ScopeImportFailed = true;
        return;
    }
    if (!samples) {
        ed.ScopeImportFailed = true;
        Dialogs().message(QStringLiteral("DDE-Error (Is KD290 running?)"),
                          QStringLiteral("DDE comunication"), MessageButtons::Ok);
        return;
    }
    std::copy(samples->begin() + 1, samples->end(), ed.CopyBuffer.begin() + 1);
    // A paste of the range 0..2048 takes element 0 as well: the first sample, not a value
    // left from an earlier copy.
    ed.CopyBuffer[0] = ed.CopyBuffer[1];
    ed.CopyStart = 0;
    ed.CopyEnd = kScopeSamples;
    ed.ScopeImportFailed = false;
}

void EditorWindow::ImportScopeChannelA()
{
    importScopeChannel(QStringLiteral("getbincha"));
}

void EditorWindow::ImportScopeChannelB()
{
    importScopeChannel(QStringLiteral("getbinchb"));
}

void EditorWindow::pasteScope(bool channelA)
{
    m_unreadableReported.clear();
    channelA ? ImportScopeChannelA() : ImportScopeChannelB();
    if (!App().Editor.ScopeImportFailed) {
        selectPen(3);
    }
}

void EditorWindow::multiplyScope(bool channelA)
{
    m_unreadableReported.clear();
    channelA ? ImportScopeChannelA() : ImportScopeChannelB();
    AppState& app = App();
    EditorState& ed = app.Editor;
    if (ed.ScopeImportFailed) {
        return;
    }
    BeginBusy();
    const QString path = Trimmed(app.SettingsFileName);
    const QString table = memory4k() ? QStringLiteral("ARB4") : QStringLiteral("ARB16");
    writeTable(path, table, [&](SqlDatabase& db) {
        Recordset rs(db, QStringLiteral("select * from ") + table, Recordset::Mode::Dynaset);
        bool ok = rs.isOpen();
        int k = 0;
        for (rs.moveFirst(); ok && !rs.eof(); rs.moveNext()) {
            rs.edit();
            rs.setValue(QStringLiteral("Value"), ed.CopyBuffer[ScopeSampleForRow(k)]);
            ++k;
            ok = rs.update();
        }
        return ok;
    });
    m_editMode = 0;
    bindData1(app.SettingsFileName);
    SetMemoryEditMode();
    refreshData1();
    mirrorData1();
    ed.RedrawPending = true;
    EndBusy();
}

void EditorWindow::fitScope(bool channelA)
{
    m_unreadableReported.clear();
    channelA ? ImportScopeChannelA() : ImportScopeChannelB();
    AppState& app = App();
    EditorState& ed = app.Editor;
    if (ed.ScopeImportFailed) {
        return;
    }
    if (!chooseConstructionFile()) {
        EndBusy();
        return; // cancelled: fetched, but nothing written
    }
    BeginBusy();
    const QString path = Trimmed(app.ConstructionFileName);
    const bool small = memory4k();
    const QString table = small ? QStringLiteral("ARB4") : QStringLiteral("ARB16");
    writeTable(path, table, [&](SqlDatabase& db) {
        QSqlQuery clear(db.connection());
        Recordset rs(db, QStringLiteral("select * from ") + table, Recordset::Mode::Dynaset);
        std::vector<QVariantList> rows;
        rows.reserve(kScopeSamples + 1);
        for (const WavePoint& p :
             ScopeFitPoints(std::span(ed.CopyBuffer).first<kScopeSamples + 1>(), small)) {
            rows.push_back({p.adr, p.value});
        }
        return clear.exec(QStringLiteral("DELETE FROM ") + table) && rs.isOpen() &&
               AddPointRows(rs, rows);
    });
    m_editMode = 1;
    bindData1(path);
    SetSignalEditMode();
    refreshData1();
    ed.RedrawPending = true;
    EndBusy();
}

void EditorWindow::mnurdbincha_Click()
{
    pasteScope(true);
}
void EditorWindow::mnuchamulti_Click()
{
    multiplyScope(true);
}
void EditorWindow::mnuchafit_Click()
{
    fitScope(true);
}
void EditorWindow::mnurdbinchb_Click()
{
    pasteScope(false);
}
void EditorWindow::mnuchbmulti_Click()
{
    multiplyScope(false);
}
void EditorWindow::mnuchbfit_Click()
{
    fitScope(false);
}

void EditorWindow::importCsv()
{
    m_unreadableReported.clear();
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Import CSV");
    box.filter = QStringLiteral("Waveform (*.csv) |*.csv");
    box.fileName = QStringLiteral("*.csv");
    box.defaultExt = QStringLiteral("csv");
    box.flags = kOpenConstructionFlags;
    const std::optional<QString> chosen = Dialogs().openFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Into the memory of the checked size of the settings file being edited.
    RedrawEditor(); // the arrays mirror the file
    const int size = memory4k() ? kArb4StoredPoints : kArb16StoredPoints;
    std::vector<std::int16_t> memory(memoryPoints().begin(), memoryPoints().begin() + size);
    QString error;
    int held = 0;
    if (!ImportWaveformCsv(*chosen, memory, error, held)) {
        Dialogs().message(error, QStringLiteral("Import CSV"), MessageButtons::Ok);
        return;
    }
    std::copy(memory.begin(), memory.end(), memoryPoints().begin());
    BeginBusy();
    WriteMemoryTable();
    m_editMode = 0;
    bindData1(App().SettingsFileName);
    SetMemoryEditMode();
    refreshData1();
    RedrawEditor();
    EndBusy();
    if (held > 0) {
        Dialogs().message(QStringLiteral("%1 value(s) were held to -2047..+2047.").arg(held),
                          QStringLiteral("Import CSV"), MessageButtons::Ok);
    }
}

void EditorWindow::exportCsv()
{
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Export CSV");
    box.filter = QStringLiteral("Waveform (*.csv) |*.csv");
    box.defaultExt = QStringLiteral("csv");
    box.filterIndex = 1;
    box.flags = kNewConstructionFlags;
    const std::optional<QString> chosen = Dialogs().saveFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const bool wasSignal = editingSignal();
    if (wasSignal) {
        // The memory of the settings file, whatever the editor shows.
        std::vector<WavePoint> rows;
        const int saved = m_editMode;
        m_editMode = 0;
        readRows(currentDatabase(), rows);
        m_editMode = saved;
        for (const WavePoint& r : rows) {
            if (r.adr >= 0 && r.adr < static_cast<int>(memoryPoints().size())) {
                memoryPoints()[static_cast<std::size_t>(r.adr)] =
                    static_cast<std::int16_t>(r.value);
            }
        }
    } else {
        RedrawEditor();
    }
    const int size = memory4k() ? kArb4StoredPoints : kArb16StoredPoints;
    QString error;
    if (!ExportWaveformCsv(WithDefaultExtension(*chosen, box.defaultExt),
                           memoryPoints().first(static_cast<std::size_t>(size)), error)) {
        Dialogs().message(error, QStringLiteral("Export CSV"), MessageButtons::Ok);
    }
}

void EditorWindow::settingsFileLoaded()
{
    m_unreadableReported.clear();
    bindData1(App().SettingsFileName);
    refreshData1();
    SetMemoryEditMode();
    m_editMode = 0;
    App().Editor.RedrawPending = true;
}

void EditorWindow::databaseReplaced(const QString& path)
{
    if (Trimmed(path) == Trimmed(m_data1Path)) {
        bindData1(m_data1Path);
    }
}

void EditorWindow::settingsFileSaved()
{
    AppState& app = App();
    if (editingSignal()) {
        databaseReplaced(app.SettingsFileName); // the signal's file, if saved over it
        return;
    }
    m_unreadableReported.clear();
    bindData1(app.SettingsFileName);
    setWindowTitle(kTitle + QStringLiteral("    ") + app.SettingsFileName);
    app.Editor.RedrawPending = true;
}

void EditorWindow::memoryChangedInProgram(bool small)
{
    BeginBusy();
    writeMemoryTable(small);
    refreshData1(); // the rows were written anew
    RedrawEditor();
    EndBusy();
}

void EditorWindow::bindData1(const QString& path)
{
    m_data1.reset();
    m_data1Db.close();
    m_data1Path = Trimmed(path);
    m_data1Identity = FileIdentity(m_data1Path);
    if (m_data1Path.isEmpty() || !QFileInfo::exists(m_data1Path) || !m_data1Db.open(m_data1Path)) {
        return;
    }
    m_data1 = std::make_unique<Recordset>(m_data1Db, recordSource(), Recordset::Mode::Dynaset);
}

void EditorWindow::refreshData1()
{
    // Settings and construction files are replaced by renaming a new file over them: a
    // connection to the old one would go on reading what is no longer there.
    if (FileIdentity(m_data1Path) != m_data1Identity || !m_data1 ||
        m_data1->table().compare(memory4k() ? u"arb4" : u"arb16", Qt::CaseInsensitive) != 0) {
        bindData1(m_data1Path);
        return;
    }
    m_data1->requery();
}

bool EditorWindow::readRows(const QString& path, std::vector<WavePoint>& rows,
                            PointReading* reading)
{
    rows.clear();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return false;
    }
    SqlDatabase db;
    if (!db.open(path, true)) {
        return false;
    }
    QSqlQuery query(db.connection());
    query.setForwardOnly(true);
    if (!query.exec(memory4k() ? QStringLiteral("select adr, value from ARB4 order by adr")
                               : QStringLiteral("select adr, value from ARB16 order by adr"))) {
        return false;
    }
    rows.reserve(static_cast<std::size_t>(kArb16Size));
    PointReading local;
    PointReading& counts = reading != nullptr ? *reading : local;
    counts = {};
    const int lastIndex = LastIndexFor(memory4k());
    while (query.next()) {
        if (const std::optional<WavePoint> p = PointFromRow(
                query.value(0).toDouble(), query.value(1).toDouble(), lastIndex, counts)) {
            rows.push_back(*p);
        }
    }
    return true; // a table without rows is read as well: an empty signal
}

void EditorWindow::reportUnreadable(const QString& path)
{
    if (m_unreadableReported == path) {
        return;
    }
    m_unreadableReported = path;
    EndBusy();
    Dialogs().message(QStringLiteral("The waveform file can not be read:\n") +
                          QDir::toNativeSeparators(path),
                      kTitle, MessageButtons::Ok);
}

void EditorWindow::RedrawEditor()
{
    AppState& app = App();
    EditorState& ed = app.Editor;
    ed.LastIndex = LastIndexFor(memory4k());
    const int lastIndex = ed.LastIndex;
    if (memory4k() && ed.ViewStart >= 4095) {
        ed.ViewStart = 1000;
        ed.ViewEnd = 2000;
    }
    // A window chosen in the 16K range may be wider than the 4K one, or lie beyond it.
    const ViewWindow inside = WindowInside({ed.ViewStart, ed.ViewEnd}, lastIndex);
    ed.ViewStart = static_cast<std::int16_t>(inside.start);
    ed.ViewEnd = static_cast<std::int16_t>(inside.end);
    BeginBusy();
    ed.CrosshairCleared = true;
    ed.CopySelecting = false;
    ed.PasteMoving = false;

    ed.ViewMargin = ViewMarginFor(ed.ViewStart, ed.ViewEnd);
    m_picture1->setScale(StripScale(lastIndex));
    m_picture2->setScale(CanvasScale(ed.ViewStart, ed.ViewEnd, ed.ViewMargin));
    m_picture1->clear();
    m_picture2->clear();

    const QString path = currentDatabase();
    std::vector<WavePoint> rows;
    PointReading reading;
    if (!readRows(path, rows, &reading)) {
        // The canvases stay cleared; the editor goes on working.
        reportUnreadable(path);
        EndBusy();
        return;
    }
    drawScalesAndGrid(lastIndex);
    if (rows.size() >= 3 && editingSignal() && splineSelected()) {
        drawSpline(rows, lastIndex);
    } else {
        drawPolyline(rows);
    }
    if (!editingSignal() && !OperationRunning()) {
        // The point arrays mirror the memory table while the editor is open; during a
        // transfer they are the transfer's, and the table follows them afterwards.
        const std::span<std::int16_t> points = memory4k()
                                                   ? std::span<std::int16_t>(app.Arb4Points)
                                                   : std::span<std::int16_t>(app.Arb16Points);
        for (const WavePoint& r : rows) {
            if (r.adr >= 0 && r.adr < static_cast<int>(points.size())) {
                points[static_cast<std::size_t>(r.adr)] = static_cast<std::int16_t>(r.value);
            }
        }
    }
    drawMarginFrame();
    // A line in progress is drawn once more, so that the next mouse move erases it.
    if (ed.LinePending && ed.PendingLine.X2 >= 0.0F) {
        drawPendingFigure();
    }
    EndBusy();
    // Rows the drawing left out are told once, not at every redraw of the same file.
    if (reading.leftOut != m_leftOutHinted) {
        m_leftOutHinted = reading.leftOut;
        showReadingHint({0, reading.leftOut}, 0);
    }
}

void EditorWindow::drawScalesAndGrid(int lastIndex)
{
    const EditorState& ed = App().Editor;
    m_picture1->fillBox(QPointF(ed.ViewStart, -kMaxPointValue), QPointF(ed.ViewEnd, kMaxPointValue),
                        kCanvasBackground);
    m_picture1->drawLine(QPointF(0, 0), QPointF(lastIndex, 0), kGridColour, 2);
    const int middle = MiddleGridLine(lastIndex);
    for (const int i : GridLines(lastIndex)) {
        const int width = i == middle ? 2 : 1;
        m_picture1->drawLine(QPointF(i, -kMaxPointValue), QPointF(i, kMaxPointValue), kGridColour,
                             width);
        if (ed.ViewStart <= i && i <= ed.ViewEnd) {
            m_picture2->drawLine(QPointF(i, -kMaxPointValue), QPointF(i, kMaxPointValue),
                                 kGridColour, width);
        }
    }
    m_picture2->drawLine(QPointF(ed.ViewStart, 0), QPointF(ed.ViewEnd, 0), kGridColour, 2);
}

void EditorWindow::drawSpline(const std::vector<WavePoint>& rows, int lastIndex)
{
    AppState& app = App();
    EditorState& ed = app.Editor;
    InterpolateSpline(rows, lastIndex, ed.InterpolatedPoints);
    const auto& curve = ed.InterpolatedPoints;
    QPolygonF strip;
    strip.reserve(lastIndex + 1);
    for (int i = 0; i <= lastIndex; ++i) {
        strip << QPointF(i, curve[static_cast<std::size_t>(i)]);
    }
    m_picture1->drawPolyline(strip, kCurveColour, 1);
    // On the canvas the segments that end inside the window.
    const int from = std::max(ed.ViewStart - 1, 0);
    const int to = std::min<int>(ed.ViewEnd, lastIndex);
    QPolygonF canvas;
    for (int i = from; i <= to; ++i) {
        canvas << QPointF(i, curve[static_cast<std::size_t>(i)]);
    }
    m_picture2->drawPolyline(canvas, kCurveColour, 3);
    if (markerChecked()) {
        for (const WavePoint& r : rows) {
            if (ed.ViewStart <= r.adr && r.adr <= ed.ViewEnd) {
                m_picture2->drawDot(QPointF(r.adr, r.value), kDotColour, kDotWidth);
            }
        }
    }
}

void EditorWindow::drawPolyline(const std::vector<WavePoint>& rows)
{
    const EditorState& ed = App().Editor;
    QPolygonF strip;
    strip.reserve(static_cast<qsizetype>(rows.size()));
    for (const WavePoint& r : rows) {
        strip << QPointF(r.adr, r.value);
    }
    m_picture1->drawPolyline(strip, kCurveColour, 2);

    // On the canvas: the rows inside the window joined, with the segment that enters it from
    // the left and the one that leaves it to the right. A line that crosses the whole window
    // between two rows outside it is drawn as well.
    const CanvasRows shown = CanvasRowsFor(rows, ed.ViewStart, ed.ViewEnd);
    QPolygonF canvas;
    for (std::size_t i = shown.joined.first; i < shown.joined.last; ++i) {
        canvas << QPointF(rows[i].adr, rows[i].value);
    }
    m_picture2->drawPolyline(canvas, kCurveColour, 3);
    if (markerChecked()) {
        for (std::size_t i = shown.inside.first; i < shown.inside.last; ++i) {
            m_picture2->drawDot(QPointF(rows[i].adr, rows[i].value), kDotColour, kDotWidth);
        }
    }
}

void EditorWindow::drawMarginFrame()
{
    const EditorState& ed = App().Editor;
    const double top = kCanvasTop;
    const double start = ed.ViewStart;
    const double end = ed.ViewEnd;
    const double margin = ed.ViewMargin;
    m_picture2->fillBox(QPointF(start - margin, -top), QPointF(start, top), kMarginColour);
    m_picture2->fillBox(QPointF(end, -top), QPointF(end + margin, top), kMarginColour);
    m_picture2->fillBox(QPointF(start, kMaxPointValue + 1), QPointF(end, top), kMarginColour);
    m_picture2->fillBox(QPointF(start, -top), QPointF(end, -kMaxPointValue - 1), kMarginColour);
}

void EditorWindow::Picture1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = App().Editor;
    const std::int16_t x = StripAddress(xy.x(), ed.LastIndex);
    const auto band = [this, &ed](double to) {
        m_picture1->fillBox(QPointF(ed.ZoomDragStart, -kMaxPointValue), QPointF(to, kMaxPointValue),
                            kBandColour);
    };
    if ((button & Qt::LeftButton) != 0) {
        if (!ed.ZoomDragActive) {
            ed.ZoomDragActive = true;
            ed.ZoomDragStart = x;
            ed.ZoomDragEnd = -1;
            return;
        }
        m_picture1->setInverting(true);
        if (ed.ZoomDragEnd != -1) {
            band(ed.ZoomDragEnd);
        }
        ed.ZoomDragEnd = x;
        band(ed.ZoomDragEnd);
        m_picture1->setInverting(false);
        return;
    }
    if (ed.ZoomDragActive) {
        m_picture1->setInverting(false);
        ed.ZoomDragActive = false;
        ed.ZoomDragEnd = x;
        const ViewWindow w = WindowFromDrag(ed.ZoomDragStart, ed.ZoomDragEnd, ed.LastIndex);
        ed.ViewStart = static_cast<std::int16_t>(w.start);
        ed.ViewEnd = static_cast<std::int16_t>(w.end);
        ed.RedrawPending = true;
    }
}

void EditorWindow::drawCrosshair(QPointF at)
{
    const EditorState& ed = App().Editor;
    m_picture2->drawLine(QPointF(at.x(), kMaxPointValue), QPointF(at.x(), -kMaxPointValue),
                         kCrosshairColour, 1);
    m_picture2->drawLine(QPointF(ed.ViewStart, at.y()), QPointF(ed.ViewEnd, at.y()),
                         kCrosshairColour, 1);
}

void EditorWindow::Picture2_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = App().Editor;
    xy = ClampToCanvas(xy, ed.ViewStart, ed.ViewEnd);
    const Readouts r = ReadoutsFor(xy, ed.LastIndex, DecimalSeparator());
    m_corint[0]->setText(r.address);
    m_corint[1]->setText(r.value);
    m_corper[0]->setText(r.addressPercent);
    m_corper[1]->setText(r.valuePercent);

    m_picture2->setInverting(true);
    if (!ed.CrosshairCleared) {
        // Erased at exactly the position it was drawn at: a mouse position lies on a pixel's
        // edge, where a position kept in single precision may round to the next pixel.
        drawCrosshair(m_crosshairAt);
    }
    m_crosshairAt = xy;
    drawCrosshair(m_crosshairAt);
    ed.CrosshairX = static_cast<float>(xy.x());
    ed.CrosshairY = static_cast<float>(xy.y());
    ed.CrosshairCleared = false;
    m_picture2->setInverting(false);

    const int pen = m_opPenmode->checkedId();
    const bool left = (button & Qt::LeftButton) != 0;
    const int x = static_cast<int>(RoundHalfEven(xy.x()));
    if (ed.LinePending) {
        if (ed.PendingLine.X2 >= 0.0F) {
            drawPendingFigure(); // erases the one at the old end
        }
        ed.PendingLine.X2 = static_cast<float>(xy.x());
        ed.PendingLine.Y2 = static_cast<float>(xy.y());
        drawPendingFigure();
    }
    const auto band = [this](double from, double to) {
        for (EditorCanvas* c : {m_picture1, m_picture2}) {
            c->setInverting(true);
            c->fillBox(QPointF(from, -kMaxPointValue), QPointF(to, kMaxPointValue), kFigureColour);
            c->setInverting(false);
        }
    };
    if (!editingSignal() && pen == 2 && left) {
        // The drag has its own range: one abandoned by a redraw leaves the last completed
        // copy as it was.
        if (!ed.CopySelecting) {
            ed.CopySelecting = true;
            ed.CopyDragStart = static_cast<std::int16_t>(x);
            ed.CopyDragEnd = -1;
            return;
        }
        if (ed.CopyDragEnd != -1) {
            band(ed.CopyDragStart, ed.CopyDragEnd);
        }
        ed.CopyDragEnd = static_cast<std::int16_t>(x);
        band(ed.CopyDragStart, ed.CopyDragEnd);
        return;
    }
    if (pen == 3 && left) {
        const int width = std::abs(ed.CopyEnd - ed.CopyStart);
        if (ed.PasteMoving) {
            band(ed.PastePosition, ed.PastePosition + width);
        }
        ed.PastePosition = static_cast<std::int16_t>(x);
        band(ed.PastePosition, ed.PastePosition + width);
        ed.PasteMoving = true;
        return;
    }
    if (ed.PasteMoving) {
        completePaste();
    } else if (ed.CopySelecting) {
        completeCopy(xy.x());
    }
}

void EditorWindow::drawLineFigure(const PendingLineCoords& line)
{
    const EditorState& ed = App().Editor;
    const std::span<std::int16_t> memory = memoryPoints();
    const auto memoryAt = [&](float x) {
        const auto a =
            static_cast<std::size_t>(std::clamp<double>(RoundHalfEven(x), 0.0, ed.LastIndex));
        return memory[a];
    };
    for (const auto& [canvas, width] : {std::pair{m_picture2, 3}, std::pair{m_picture1, 1}}) {
        canvas->setInverting(true);
        canvas->drawLine(QPointF(line.X1, line.Y1), QPointF(line.X2, line.Y2), kFigureColour,
                         width);
        if (line.X1 > 0.0F) {
            canvas->drawLine(QPointF(line.X1, memoryAt(line.X1)), QPointF(line.X1, line.Y1),
                             kFigureColour, width);
        }
        if (line.X2 < static_cast<float>(ed.LastIndex)) {
            canvas->drawLine(QPointF(line.X2, line.Y2), QPointF(line.X2, memoryAt(line.X2)),
                             kFigureColour, width);
        }
        canvas->setInverting(false);
    }
}

void EditorWindow::drawPendingFigure()
{
    drawLineFigure(App().Editor.PendingLine);
}

std::span<std::int16_t> EditorWindow::memoryPoints() const
{
    AppState& app = App();
    return memory4k() ? std::span<std::int16_t>(app.Arb4Points)
                      : std::span<std::int16_t>(app.Arb16Points);
}

int EditorWindow::lastWritableAddress() const
{
    return LastWritableAddress(App().Editor.LastIndex, editingSignal());
}

bool EditorWindow::beginWrite()
{
    // A file replaced behind the editor is opened anew; one that is gone cannot be written.
    if (FileIdentity(m_data1Path) != m_data1Identity && QFileInfo::exists(m_data1Path)) {
        bindData1(m_data1Path);
    }
    if (!m_data1 || !m_data1->isOpen() || FileIdentity(m_data1Path).isEmpty() ||
        FileIdentity(m_data1Path) != m_data1Identity || !QFileInfo(m_data1Path).isWritable() ||
        !m_data1Db.beginTransaction()) {
        reportUnwritable();
        return false;
    }
    return true;
}

bool EditorWindow::endWrite(bool ok)
{
    if (ok && m_data1Db.commit()) {
        return true;
    }
    m_data1Db.rollback();
    reportUnwritable();
    // The rows the recordset holds may no longer be the file's.
    refreshData1();
    return false;
}

void EditorWindow::reportUnwritable()
{
    EndBusy();
    Dialogs().message(QStringLiteral("The waveform file can not be written:\n") +
                          QDir::toNativeSeparators(m_data1Path),
                      kTitle, MessageButtons::Ok);
}

void EditorWindow::Picture2_MouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = App().Editor;
    m_unreadableReported.clear();
    if ((button & Qt::RightButton) != 0) {
        moveWindow(xy.x());
        return;
    }
    if ((button & Qt::LeftButton) == 0) {
        return;
    }
    // The mouse writes what the typed entry may: -2047..+2047.
    const double y = std::clamp(xy.y(), -1.0 * kMaxPointValue, 1.0 * kMaxPointValue);
    const int x = static_cast<int>(RoundHalfEven(xy.x()));
    const int pen = m_opPenmode->checkedId();
    const bool inRange = xy.x() >= 0.0 && xy.x() <= ed.LastIndex;
    if (pen == 0 && inRange && !editingSignal()) {
        if (!ed.LinePending) {
            ed.LinePending = true;
            ed.PendingLine = {static_cast<float>(xy.x()), static_cast<float>(y), -1.0F, 0.0F};
            return;
        }
        ed.LinePending = false;
        PendingLineCoords& l = ed.PendingLine;
        const PenLine line = LineBetweenClicks(QPointF(l.X1, l.Y1), QPointF(xy.x(), y));
        if (l.X1 > xy.x()) {
            l.X2 = l.X1;
            l.Y2 = l.Y1;
            l.X1 = static_cast<float>(xy.x());
            l.Y1 = static_cast<float>(y);
        } else {
            l.X2 = static_cast<float>(xy.x());
            l.Y2 = static_cast<float>(y);
        }
        writeLine(line);
        return;
    }
    if (pen == 0 && inRange && editingSignal()) {
        setSignalPoint(x, static_cast<int>(RoundHalfEven(y)));
        return;
    }
    if (pen == 1 && x >= 1 && x < ed.LastIndex) {
        if (editingSignal()) {
            deleteNearestPoint(x);
        } else {
            setMemoryValue(x, 0);
        }
    }
}

void EditorWindow::writeLine(const PenLine& line)
{
    const int from = line.from;
    const int to = std::min(line.to, lastWritableAddress());
    if (!m_data1 || !m_data1->findFirst(QStringLiteral("adr = %1").arg(from))) {
        return; // the figure stays until the next redraw
    }
    if (!beginWrite()) {
        return;
    }
    BeginBusy();
    bool ok = true;
    const auto write = [this, &ok](int value) {
        m_data1->edit();
        m_data1->setValue(QStringLiteral("Value"), value);
        ok = ok && m_data1->update();
    };
    if (line.to == line.from) {
        write(line.valueAt(from));
    } else {
        for (int a = from; a <= to && ok; ++a) {
            // The table holds every address in order; a row out of place is looked up.
            if (m_data1->eof() || m_data1->value(QStringLiteral("Adr")).toInt() != a) {
                if (!m_data1->findFirst(QStringLiteral("adr = %1").arg(a))) {
                    break;
                }
            }
            write(line.valueAt(a));
            m_data1->moveNext();
        }
    }
    if (endWrite(ok)) {
        RedrawEditor(); // Data1 holds what it wrote: no need to read it again
    }
    EndBusy();
}

void EditorWindow::setMemoryValue(int adr, int value)
{
    if (!m_data1 || !m_data1->findFirst(QStringLiteral("adr = %1").arg(adr)) || !beginWrite()) {
        return; // no record there: nothing changes
    }
    m_data1->edit();
    m_data1->setValue(QStringLiteral("Value"), value);
    if (endWrite(m_data1->update())) {
        RedrawEditor();
    }
}

void EditorWindow::setSignalPoint(int adr, int value)
{
    if (!m_data1 || !beginWrite()) {
        return;
    }
    if (m_data1->findFirst(QStringLiteral("adr = %1").arg(adr))) {
        m_data1->edit();
    } else {
        m_data1->addNew();
        m_data1->setValue(QStringLiteral("Adr"), adr);
    }
    m_data1->setValue(QStringLiteral("Value"), value);
    if (endWrite(m_data1->update())) {
        RedrawEditor();
    }
}

bool EditorWindow::findNearestPoint(int adr)
{
    return m_data1 && (m_data1->findFirst(QStringLiteral("adr = %1").arg(adr)) ||
                       m_data1->findFirst(QStringLiteral("adr = %1").arg(adr - 1)) ||
                       m_data1->findFirst(QStringLiteral("adr = %1").arg(adr + 1)));
}

void EditorWindow::deleteNearestPoint(int adr)
{
    if (!findNearestPoint(adr) || !beginWrite()) {
        return;
    }
    if (endWrite(m_data1->deleteCurrent())) {
        RedrawEditor();
    }
}

void EditorWindow::moveWindow(double x)
{
    EditorState& ed = App().Editor;
    const RightClickResult r =
        WindowAfterRightClick({ed.ViewStart, ed.ViewEnd}, ed.ViewMargin, x, ed.LastIndex);
    if (!r.moved) {
        ed.LinePending = false; // a line in progress is given up
        if (editingSignal()) {
            findNearestPoint(static_cast<int>(RoundHalfEven(x)));
        }
    }
    ed.ViewStart = static_cast<std::int16_t>(r.window.start);
    ed.ViewEnd = static_cast<std::int16_t>(r.window.end);
    RedrawEditor();
}

void EditorWindow::completeCopy(double x)
{
    EditorState& ed = App().Editor;
    ed.CopySelecting = false;
    ed.CopyDragEnd = static_cast<std::int16_t>(RoundHalfEven(x));
    const std::span<std::int16_t> memory = memoryPoints();
    const std::vector<int> taken =
        CopyAddresses(ed.CopyDragStart, ed.CopyDragEnd, static_cast<int>(memory.size()));
    if (taken.empty()) {
        // Too short: nothing copied, the band stays until the next redraw, and the last
        // completed copy stays the one to paste.
        return;
    }
    BeginBusy();
    ed.CopyStart = ed.CopyDragStart;
    ed.CopyEnd = ed.CopyDragEnd;
    for (std::size_t k = 0; k < taken.size(); ++k) {
        ed.CopyBuffer[k] = memory[static_cast<std::size_t>(taken[k])];
    }
    ed.RedrawPending = true;
    EndBusy();
}

void EditorWindow::completePaste()
{
    EditorState& ed = App().Editor;
    ed.PasteMoving = false;
    if (!m_data1 || !beginWrite()) {
        return;
    }
    BeginBusy();
    bool ok = true;
    for (const auto& [k, a] :
         PasteTargets(ed.PastePosition, ed.CopyStart, ed.CopyEnd, lastWritableAddress())) {
        if (!ok) {
            break;
        }
        if (m_data1->findFirst(QStringLiteral("adr = %1").arg(a))) {
            m_data1->edit();
        } else {
            m_data1->addNew();
        }
        m_data1->setValue(QStringLiteral("Adr"), a);
        m_data1->setValue(QStringLiteral("Value"), ed.CopyBuffer[static_cast<std::size_t>(k)]);
        ok = m_data1->update();
    }
    endWrite(ok);
    if (!editingSignal()) {
        mirrorData1(); // the redraw comes later; what reads the arrays meanwhile sees the paste
    }
    ed.RedrawPending = true;
    EndBusy();
}

void EditorWindow::mirrorData1()
{
    if (!m_data1 || !m_data1->isOpen()) {
        return;
    }
    const std::span<std::int16_t> points = memoryPoints();
    // Read as the redraw reads the table: values beyond -2047..+2047 held, not wrapped.
    PointReading reading;
    const int lastIndex = static_cast<int>(points.size()) - 1;
    for (m_data1->moveFirst(); !m_data1->eof(); m_data1->moveNext()) {
        if (const std::optional<WavePoint> p =
                PointFromRow(m_data1->value(QStringLiteral("Adr")).toDouble(),
                             m_data1->value(QStringLiteral("Value")).toDouble(), lastIndex,
                             reading)) {
            points[static_cast<std::size_t>(p->adr)] = static_cast<std::int16_t>(p->value);
        }
    }
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != m_text1[static_cast<std::size_t>(i)] || event->type() != QEvent::KeyPress) {
            continue;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            return !Text1_KeyPress(i, QChar(13));
        }
        const QString text = key->text();
        // Typed characters are filtered; shortcuts and moving keys pass.
        if (text.isEmpty() || (key->modifiers() & Qt::ControlModifier) != 0 ||
            text.at(0).unicode() < 32) {
            return false;
        }
        return !Text1_KeyPress(i, text.at(0));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool EditorWindow::Text1_KeyPress(int index, QChar key)
{
    if (key == QChar(13)) {
        EditorState& ed = App().Editor;
        QLineEdit* address = m_text1[0];
        QLineEdit* value = m_text1[1];
        // A box without a number to read goes back to its text before the edit.
        const auto number = [this](int box) {
            const auto i = static_cast<std::size_t>(box);
            const std::optional<int> n = LeadingWholeNumber(m_text1[i]->text());
            if (n) {
                m_entryConfirmed[i] = m_text1[i]->text();
            } else {
                m_entryFilter[i]->setProgramText(m_text1[i], m_entryConfirmed[i]);
            }
            return n;
        };
        const auto show = [this](QLineEdit* box, int n) {
            const auto i = static_cast<std::size_t>(box == m_text1[0] ? 0 : 1);
            m_entryConfirmed[i] = n >= 0 ? u' ' + QString::number(n) : QString::number(n);
            m_entryFilter[i]->setProgramText(box, m_entryConfirmed[i]);
        };
        if (index == 0) {
            const int a = number(0).value_or(0);
            if (a < 0) {
                show(address, 0);
            } else if (a > ed.LastIndex) {
                show(address, ed.LastIndex);
            }
            value->setFocus(Qt::OtherFocusReason);
        } else {
            const std::optional<int> typed = number(1);
            const std::optional<int> typedAddress = number(0);
            if (!typed || !typedAddress) {
                address->setFocus(Qt::OtherFocusReason);
                return false; // nothing to write
            }
            int v = *typed;
            if (v < -kMaxPointValue) {
                v = -kMaxPointValue;
                show(value, v);
            } else if (v > kMaxPointValue) {
                v = kMaxPointValue;
                show(value, v);
            }
            int a = *typedAddress;
            if (m_data1 && m_data1->findFirst(QStringLiteral("adr = %1").arg(a))) {
                if (!editingSignal()) {
                    setMemoryValue(a, v);
                } else if (beginWrite() && endWrite(m_data1->deleteCurrent())) {
                    RedrawEditor();
                }
            } else if (m_data1) {
                // No record there: the memory takes the value at the nearest of its own
                // addresses; the signal gets a point there.
                a = std::clamp(a, 0, lastWritableAddress());
                show(address, a);
                if (editingSignal()) {
                    setSignalPoint(a, v);
                } else {
                    setMemoryValue(a, v);
                }
            }
            address->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    return key.isDigit() || key == u'-' || key == QChar(8);
}

void EditorWindow::opFit_Click()
{
    AppState& app = App();
    EditorState& ed = app.Editor;
    const int d = ed.CopyEnd - ed.CopyStart;
    if (d == 0 || !chooseConstructionFile()) {
        selectPen(2);
        EndBusy();
        return;
    }
    const int n = std::abs(d);
    const int last = ed.LastIndex;
    const QString path = Trimmed(app.ConstructionFileName);
    bool ok = false;
    {
        SqlDatabase db;
        if (db.open(path) && db.beginTransaction()) {
            QSqlQuery clear(db.connection());
            ok = clear.exec(memory4k() ? QStringLiteral("DELETE FROM ARB4")
                                       : QStringLiteral("DELETE FROM ARB16"));
            Recordset rs(db,
                         memory4k() ? QStringLiteral("select * from ARB4")
                                    : QStringLiteral("select * from ARB16"),
                         Recordset::Mode::Dynaset);
            std::vector<QVariantList> rows;
            rows.reserve(static_cast<std::size_t>(std::min(n, last)) + 1);
            const auto copied =
                std::span<const std::int16_t>(ed.CopyBuffer).first(static_cast<std::size_t>(n) + 1);
            for (const WavePoint& p : FitPoints(copied, last)) {
                rows.push_back({p.adr, p.value});
            }
            ok = ok && rs.isOpen() && AddPointRows(rs, rows) && db.commit();
            if (!ok) {
                db.rollback();
            }
        }
    }
    if (!ok) {
        // Data1 stays on the file of the mode the editor is in.
        reportFileFailure(path);
        selectPen(2);
        return;
    }
    m_editMode = 1;
    bindData1(path);
    SetSignalEditMode();
    refreshData1();
    ed.RedrawPending = true;
    selectPen(2);
    EndBusy();
}
