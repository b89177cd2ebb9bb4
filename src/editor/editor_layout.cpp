// SPDX-License-Identifier: MIT
// The editor's layout: its menus, options, boxes, readouts, canvases and pen icons.
#include "editor/editor_window.h"

#include "core/twips.h"
#include "editor/editor_canvas.h"
#include "editor/editor_drawing.h"
#include "editor/point_entry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Sizes ending in Twips are in 1/1440 inch and pass through TwipsToPixels with the screen's DPI
// before use. At 96 DPI the 60-twip margin is 60 * 96 / 1440 = 4 pixels and the 975-twip strip is
// 65.
constexpr int kStripLeftTwips = 60;
constexpr int kStripHeightTwips = 975;
constexpr int kMinWidthTwips = 8000;
constexpr int kMinHeightTwips = 6000;
// In device-independent pixels, used directly and not converted. PenIcon draws in this unit and
// the pen buttons use it as their icon size, but the figures' coordinates are fixed numbers and do
// not scale when it changes.
constexpr int kIconSize = 22;

// The pen icons, drawn here: a pencil stroke, a cross, two sheets, a sheet on a board.
QIcon PenIcon(Pen pen)
{
    // The pixmap has 44 x 44 real pixels at a ratio of 2, so the painter works in coordinates from
    // 0 to 22 and the icon stays sharp on a high-density screen.
    QPixmap pixmap(kIconSize * 2, kIconSize * 2);
    pixmap.setDevicePixelRatio(2.0);
    // A new pixmap's content is undefined until it is filled. The transparent ground also lets the
    // button's own background show through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(QColor(40, 40, 40), 1.4);
    // Copy and Paste keep this grey outline; the other two pens replace it with their own.
    p.setPen(outline);
    switch (pen) {
    case Pen::SetPointLine: // a line through two points
        p.setPen(QPen(QColor(0, 0, 0), 2.0));
        p.drawLine(QPointF(4, 17), QPointF(18, 5));
        // The end dots are drawn after the line so that they cover its ends, and without a pen so
        // that no black rim is added to them.
        p.setBrush(QColor(220, 0, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(4, 17), 2.6, 2.6);
        p.drawEllipse(QPointF(18, 5), 2.6, 2.6);
        break;
    case Pen::Delete: // a point struck out
        p.setPen(QPen(QColor(200, 0, 0), 2.4));
        p.drawLine(QPointF(5, 5), QPointF(17, 17));
        p.drawLine(QPointF(17, 5), QPointF(5, 17));
        break;
    case Pen::Copy: // two sheets
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(3.5, 3.5, 10, 12));
        // The white brush is opaque, so the second sheet hides the corner of the first where they
        // overlap. Swapping the two calls would put the upper sheet in front.
        p.drawRect(QRectF(8.5, 7.5, 10, 12));
        break;
    case Pen::Paste: // a sheet on a board
        p.setBrush(QColor(200, 150, 90));
        p.drawRoundedRect(QRectF(3.5, 4.5, 13, 15), 1.5, 1.5);
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(9.5, 8.5, 9, 11));
        break;
    }
    return QIcon(pixmap);
}
} // namespace

// Actions belong to the menu that creates them, so an entry needs a member only if other code has
// to reach it later.
void EditorWindow::buildMenus()
{
    // Gives the action a stable object name apart from its caption, and returns it so that a
    // connect call can take it directly.
    auto add = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_memoryMenu = menuBar()->addMenu(QStringLiteral("&Memory"));
    QMenu* memory = m_memoryMenu;
    memory->setObjectName(QStringLiteral("mnumemory"));
    m_mnu4ksig = add(memory, "mnu4ksig", QStringLiteral("&4K Signal"));
    m_mnu16ksig = add(memory, "mnu16ksig", QStringLiteral("&16K Signal "));
    m_mnu4ksig->setCheckable(true);
    m_mnu16ksig->setCheckable(true);
    // setChecked does not emit triggered, so this marks 4K as the starting choice without running
    // mnu4ksig_Click.
    m_mnu4ksig->setChecked(true);
    connect(m_mnu4ksig, &QAction::triggered, this, &EditorWindow::mnu4ksig_Click);
    connect(m_mnu16ksig, &QAction::triggered, this, &EditorWindow::mnu16ksig_Click);
    // Home as well, wherever the focus is but in a text box, which keeps Home for its cursor.
    QAction* whole = add(memory, "mnuwhole", QStringLiteral("Show &whole memory"));
    whole->setShortcut(QKeySequence(Qt::Key_Home));
    connect(whole, &QAction::triggered, this, &EditorWindow::ShowWholeMemory);
    memory->addSeparator();
    connect(add(memory, "mnuImportCsv", QStringLiteral("Import CSV...")), &QAction::triggered, this,
            &EditorWindow::importCsv);
    connect(add(memory, "mnuExportCsv", QStringLiteral("Export CSV...")), &QAction::triggered, this,
            &EditorWindow::exportCsv);
    connect(add(memory, "mnuImportWave", QStringLiteral("Import waveform file...")),
            &QAction::triggered, this, &EditorWindow::importWaveFile);
    connect(add(memory, "mnuExportWave", QStringLiteral("Export waveform file...")),
            &QAction::triggered, this, &EditorWindow::exportWaveFile);
    memory->addSeparator();
    connect(add(memory, "mnushape", QStringLiteral("Shape or formula...")), &QAction::triggered,
            this, &EditorWindow::mnushape_Click);
    connect(add(memory, "mnuharmonics", QStringLiteral("Spectrum...")), &QAction::triggered, this,
            &EditorWindow::mnuharmonics_Click);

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
    // Takes handlers without parameters: connect drops the checked flag that triggered carries.
    // The lambda captures by reference and must not outlive this function.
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
    buildEditMenu();
}

// Widgets are created as children of the central widget, and the button groups as children of the
// window. By default the Tab key follows the order of creation, so moving a block here changes the
// keyboard order as well as the look.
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
    // The strip's height is fixed, so resizing the window changes only its width.
    m_picture1->setFixedHeight(TwipsToPixels(kStripHeightTwips, dpi));
    m_picture1->setToolTip(QStringLiteral("Drag to choose the addresses the canvas shows"));
    layout->addWidget(m_picture1);

    // The id serves as both the group id and the suffix of the object name, and it is the number
    // the group's idClicked signal delivers. The group is essential: radio buttons with the same
    // parent exclude each other by default, so without it choosing Spline would clear the edit
    // mode.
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
    row1->addWidget(option(m_opEditmode, OptionIndex(EditMode::Memory),
                           QStringLiteral("opEditmode"), QStringLiteral("Edit memory"), central));
    row1->addWidget(option(m_opEditmode, OptionIndex(EditMode::Signal),
                           QStringLiteral("opEditmode"), QStringLiteral("Edit signal"), central));
    row1->addSpacing(12);

    m_opPenmode = new QButtonGroup(this);
    m_opPenmode->setObjectName(QStringLiteral("opPenmode"));
    // The position in this list is cast to Pen for the icon and is also the button id passed to
    // opPenmode_Click. The captions must therefore keep the enumerators' numeric order, or a
    // button's tooltip and action would disagree.
    const QStringList pens{QStringLiteral("Set Point/Line"), QStringLiteral("Delete"),
                           QStringLiteral("Copy"), QStringLiteral("Paste")};
    for (int i = 0; i < pens.size(); ++i) {
        auto* pen = new QToolButton(central);
        pen->setObjectName(QStringLiteral("opPenmode%1").arg(i));
        // A button group is exclusive by default, so checkable tool buttons in it behave like
        // radio buttons, with one pen down at a time.
        pen->setCheckable(true);
        pen->setAutoRaise(true);
        pen->setIcon(PenIcon(static_cast<Pen>(i)));
        pen->setIconSize(QSize(kIconSize, kIconSize));
        pen->setToolTip(pens[i]);
        // The button shows only an icon, so a screen reader needs the name as text.
        pen->setAccessibleName(pens[i]);
        m_opPenmode->addButton(pen, i);
        row1->addWidget(pen);
    }
    row1->addSpacing(12);

    m_opintmode = new QButtonGroup(this);
    m_opintmode->setObjectName(QStringLiteral("Opintmode"));
    row1->addWidget(option(m_opintmode, OptionIndex(Interpolation::Linear),
                           QStringLiteral("Opintmode"), QStringLiteral("Linear"), central));
    row1->addWidget(option(m_opintmode, OptionIndex(Interpolation::Spline),
                           QStringLiteral("Opintmode"), QStringLiteral("Spline"), central));
    // Done in code, this emits no idClicked, so Opintmode_Click does not run for the initial
    // choice.
    m_opintmode->button(OptionIndex(Interpolation::Linear))->setChecked(true);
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
    // The order must match kAddressBox and kValueBox, because eventFilter passes the loop index to
    // Text1_KeyPress, which compares it with those constants.
    const QStringList boxNames{QStringLiteral("Address"), QStringLiteral("Value")};
    for (int i = 0; i < 2; ++i) {
        auto* caption = new QLabel(boxNames[i] + u':', central);
        auto* box = new QLineEdit(central);
        box->setObjectName(QStringLiteral("Text1_%1").arg(i));
        box->setAccessibleName(boxNames[i]);
        box->setAlignment(Qt::AlignRight);
        // Six characters hold five digits and a sign, such as -12345, or the leading blank that
        // Text1_KeyPress puts before a number that is not negative.
        box->setMaxLength(6);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-000000")) + 12);
        auto* filter = new EntryValidator(box);
        box->setValidator(filter);
        box->setText(QStringLiteral("0"));
        // The window sees each key before the box does: eventFilter hands Enter and typed
        // characters to Text1_KeyPress and keeps the undo and redo keys from the box.
        box->installEventFilter(this);
        // Kept because Text1_KeyPress replaces a box's text through its filter's setProgramText.
        m_entryFilter[static_cast<std::size_t>(i)] = filter;
        // The text the box returns to when Enter finds no number in it. It is read after setText,
        // so it starts as "0".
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
    // Measured from a long sample, so that the labels beside a readout do not shift as its digits
    // change under a moving pointer.
    const int readoutWidth = fontMetrics().horizontalAdvance(QStringLiteral("X= -00000.0%")) + 8;
    // Index 0 is the address and 1 the value, as showReadouts fills them. These first texts stay
    // until the pointer has moved over the canvas.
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
    // A click on the canvas takes the keyboard, as a picture box does.
    m_picture2->setFocusPolicy(Qt::ClickFocus);
    // The stretch factor gives the canvas the height that the strip and the three rows leave.
    layout->addWidget(m_picture2, 1);
    setCentralWidget(central);
    buildStatusLine();

    // idClicked also comes when the chosen button is clicked again. The comparison with m_editMode
    // keeps that from switching the mode anew, while the note of a file whose failure was already
    // told is dropped either way.
    connect(m_opEditmode, &QButtonGroup::idClicked, this, [this](int id) {
        m_unreadableReported.clear();
        if (id != OptionIndex(m_editMode)) {
            opEditmode_Click(id);
        }
    });
    connect(m_opPenmode, &QButtonGroup::idClicked, this, &EditorWindow::opPenmode_Click);
    // Qt emits released before clicked, so in an ordinary click opPenmode_MouseUp runs before
    // opPenmode_Click.
    connect(m_opPenmode, &QButtonGroup::idReleased, this, &EditorWindow::opPenmode_MouseUp);
    connect(m_opFit, &QPushButton::clicked, this, &EditorWindow::opFit_Click);
    // The left button goes on to the current pen's press, the right one to moveWindow. The lambda
    // turns the single button into the flags the handler tests.
    connect(m_picture2, &EditorCanvas::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF xy) {
                Picture2_MouseDown(button, shift, xy);
            });
    connect(m_picture2, &EditorCanvas::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF xy) {
                Picture2_MouseUp(button, shift, xy);
            });
    connect(m_opintmode, &QButtonGroup::idClicked, this, &EditorWindow::Opintmode_Click);
    // clicked reports only the user's action, so setting the box from code does not call
    // Marker_Click.
    connect(m_marker, &QCheckBox::clicked, this, &EditorWindow::Marker_Click);
    // A left press records the address where the selection starts; the release turns the two ends
    // into the range the canvas shows.
    connect(m_picture1, &EditorCanvas::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF xy) {
                Picture1_MouseDown(button, shift, xy);
            });
    connect(m_picture1, &EditorCanvas::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF xy) {
                Picture1_MouseUp(button, shift, xy);
            });
    // Both move handlers also rely on moves with no button held: they end a drag whose release
    // went elsewhere, and on the canvas they keep the crosshair and readouts up to date.
    connect(m_picture1, &EditorCanvas::mouseMoved, this, &EditorWindow::Picture1_MouseMove);
    connect(m_picture2, &EditorCanvas::mouseMoved, this, &EditorWindow::Picture2_MouseMove);
    const auto userActed = [this] { m_unreadableReported.clear(); };
    // Qt calls slots in the order of connection, so on the strip this runs after
    // Picture1_MouseDown.
    connect(m_picture1, &EditorCanvas::mousePressed, this, userActed);
    connect(m_picture2, &EditorCanvas::mousePressed, this, userActed);

    // Applies to the whole window, menu bar included. At 96 DPI the height is 6000 * 96 / 1440 =
    // 400 pixels.
    setMinimumSize(TwipsToPixels(kMinWidthTwips, dpi), TwipsToPixels(kMinHeightTwips, dpi));
}

// Only the horizontal DPI is read, and buildControls uses it for heights too. It asks once, so the
// sizes it sets do not follow a later move to another screen.
double EditorWindow::logicalDpi() const
{
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    // With no screen at all, 96 keeps the conversions from twips working.
    return s != nullptr ? s->logicalDotsPerInchX() : 96.0;
}
