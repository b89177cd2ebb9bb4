// SPDX-License-Identifier: MIT
#include "editor/shape_dialog.h"

#include "editor/editor_canvas.h"
#include "editor/editor_drawing.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kPreviewMinWidth = 420;
constexpr int kPreviewMinHeight = 160;
// The rows before it are the shapes in ShapeTable order, and their index is cast straight to
// Shape, so the formula row has to be added after them.
constexpr int kFormulaIndex = kShapeCount; // the last entry of the kind box

QString RangeText(AddressRange r)
{
    return QStringLiteral("%1..%2").arg(r.first).arg(r.last());
}

// The text under the formula field: muparser's message and, below the formula, a caret
// at the position it names.
QString ErrorText(const QString& formula, const FormulaError& e)
{
    // The label shows rich text, so the message is escaped or a "<" in it would be taken for
    // markup.
    QString text = e.message.toHtmlEscaped();
    if (e.position >= 0) {
        // The caret may stand at most one place past the end: position 9 in a formula of 5
        // characters gives 5 blanks and then the caret.
        const int at = std::min<int>(e.position, static_cast<int>(formula.size()));
        // Rich text collapses runs of blanks, so they become &nbsp;, and only after the escaping,
        // which would otherwise spoil the entity. Both texts go in with one arg call, so a "%2"
        // typed in the formula is not mistaken for a place marker.
        text += QStringLiteral("<br><tt>%1<br>%2^</tt>")
                    .arg(formula.toHtmlEscaped().replace(u' ', QStringLiteral("&nbsp;")),
                         QStringLiteral("&nbsp;").repeated(at));
    }
    return text;
}
} // namespace

// Builds one row for each entry of the parameter table, whatever the shape, then hides the rows
// the chosen kind does not take. The last call computes at once, so result() and the OK button are
// already settled before the dialog is first shown.
ShapeDialog::ShapeDialog(AddressRange whole, AddressRange shown, int lastIndex, QWidget* parent)
    : QDialog(parent), m_whole(whole), m_shown(shown), m_lastIndex(lastIndex)
{
    setWindowTitle(kTitle);
    setObjectName(QStringLiteral("ShapeDialog"));
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("shapeKind"));
    for (const ShapeInfo& info : ShapeTable()) {
        m_kind->addItem(info.caption, info.word);
    }
    m_kind->addItem(QStringLiteral("Formula"), QStringLiteral("formula"));
    m_form->addRow(QStringLiteral("&Shape:"), m_kind);

    for (const ShapeParamInfo& p : ShapeParamTable()) {
        QWidget* field = nullptr;
        if (!p.choices.isEmpty()) {
            auto* box = new QComboBox(this);
            for (const QString& c : p.choices) {
                // The choice "up" would be listed as "Up", with the unchanged word kept as the
                // item's data. A choice must not be empty, since its first character is read.
                box->addItem(c.at(0).toUpper() + c.mid(1), c);
            }
            // For a parameter with choices, the default value is the index of a choice.
            box->setCurrentIndex(static_cast<int>(p.defaultValue));
            connect(box, &QComboBox::currentIndexChanged, this, &ShapeDialog::schedulePreview);
            field = box;
        } else {
            auto* spin = new QDoubleSpinBox(this);
            spin->setDecimals(p.decimals);
            spin->setRange(p.minimum, p.maximum);
            spin->setValue(p.defaultValue);
            if (!p.unit.isEmpty()) {
                spin->setSuffix(u' ' + p.unit);
            }
            spin->setKeyboardTracking(true);
            connect(spin, &QDoubleSpinBox::valueChanged, this, &ShapeDialog::schedulePreview);
            field = spin;
        }
        field->setObjectName(QStringLiteral("param_") + p.word);
        field->setToolTip(p.help);
        // Stored by the parameter's own value, so the order of the table decides only the order of
        // the rows.
        m_fields[static_cast<std::size_t>(p.param)] = field;
        m_form->addRow(p.caption + u':', field);
    }

    m_formula = new QLineEdit(this);
    m_formula->setObjectName(QStringLiteral("formula"));
    m_formula->setText(QStringLiteral("2047*sin(2*pi*x)"));
    m_formula->setToolTip(FormulaNamesHelp());
    m_formula->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(m_formula, &QLineEdit::textChanged, this, &ShapeDialog::schedulePreview);
    m_form->addRow(QStringLiteral("&Formula:"), m_formula);
    m_formulaError = new QLabel(this);
    m_formulaError->setObjectName(QStringLiteral("formulaError"));
    m_formulaError->setTextFormat(Qt::RichText);
    m_formulaError->setStyleSheet(QStringLiteral("color: #b00000"));
    m_formulaError->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_form->addRow(QString(), m_formulaError);

    auto* rangeRow = new QHBoxLayout;
    m_rangeWhole = new QRadioButton(QStringLiteral("&Whole (%1)").arg(RangeText(whole)), this);
    m_rangeWhole->setObjectName(QStringLiteral("rangeWhole"));
    m_rangeShown =
        new QRadioButton(QStringLiteral("Addresses s&hown (%1)").arg(RangeText(shown)), this);
    m_rangeShown->setObjectName(QStringLiteral("rangeShown"));
    auto* rangeGroup = new QButtonGroup(this);
    rangeGroup->addButton(m_rangeWhole);
    rangeGroup->addButton(m_rangeShown);
    m_rangeWhole->setChecked(true);
    // The two buttons exclude each other, so choosing either one toggles this one, and a single
    // connection reports each change once.
    connect(m_rangeWhole, &QRadioButton::toggled, this, &ShapeDialog::schedulePreview);
    rangeRow->addWidget(m_rangeWhole);
    rangeRow->addWidget(m_rangeShown);
    rangeRow->addStretch(1);
    m_form->addRow(QStringLiteral("Range:"), rangeRow);

    m_preview = new EditorCanvas(kCanvasBackground, this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setAccessibleName(QStringLiteral("Preview"));
    m_preview->setMinimumSize(kPreviewMinWidth, kPreviewMinHeight);
    m_preview->setCursor(Qt::ArrowCursor);
    m_preview->installEventFilter(this);
    layout->addWidget(m_preview, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ShapeDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ShapeDialog::reject);
    layout->addWidget(m_buttons);

    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(kPreviewPause);
    connect(&m_previewTimer, &QTimer::timeout, this, &ShapeDialog::updatePreview);
    // The rows change at once, while the values wait for the pause like any other edit.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        showFieldsOfKind();
        schedulePreview();
    });
    showFieldsOfKind();
    updatePreview();
}

bool ShapeDialog::formulaChosen() const
{
    return m_kind->currentIndex() == kFormulaIndex;
}

WaveRequest ShapeDialog::request() const
{
    WaveRequest r;
    r.useFormula = formulaChosen();
    r.formula = m_formula->text();
    if (!r.useFormula) {
        // The formula row's index is no Shape, so it must not reach this cast.
        r.shape = ShapeSettings(static_cast<Shape>(m_kind->currentIndex()));
    }
    for (const ShapeParamInfo& p : ShapeParamTable()) {
        QWidget* field = m_fields[static_cast<std::size_t>(p.param)];
        // The widget's type tells how to read it: a number from a spin box, the index of the
        // choice from a combo box. Hidden fields are read as well.
        if (const auto* spin = qobject_cast<QDoubleSpinBox*>(field)) {
            r.shape.set(p.param, spin->value());
        } else if (const auto* box = qobject_cast<QComboBox*>(field)) {
            r.shape.set(p.param, box->currentIndex());
        }
    }
    return r;
}

AddressRange ShapeDialog::range() const
{
    return m_rangeShown->isChecked() ? m_shown : m_whole;
}

QString ShapeDialog::resultName() const
{
    return formulaChosen() ? QStringLiteral("Formula") : m_kind->currentText();
}

void ShapeDialog::showFieldsOfKind()
{
    const bool formula = formulaChosen();
    // With the formula chosen, Sine only fills the variable; the test of `formula` below hides
    // every parameter row anyway.
    const Shape shape = formula ? Shape::Sine : static_cast<Shape>(m_kind->currentIndex());
    for (const ShapeParamInfo& p : ShapeParamTable()) {
        // A hidden field keeps its value, so it comes back unchanged when the user returns to a
        // shape that takes it.
        m_form->setRowVisible(m_fields[static_cast<std::size_t>(p.param)],
                              !formula && ShapeTakes(shape, p.param));
    }
    m_form->setRowVisible(m_formula, formula);
    m_form->setRowVisible(m_formulaError, formula);
}

void ShapeDialog::schedulePreview()
{
    // Starting a running timer begins its pause anew: edits at 0, 100 and 200 ms lead to one
    // computation, at 500 ms.
    m_previewTimer.start();
}

void ShapeDialog::updatePreview()
{
    // When called straight from accept, a pause may still be running, and its end would compute
    // the same values again.
    m_previewTimer.stop();
    // The range is kept with its values: after a switch of the range buttons, a resize within the
    // pause still draws the old values at their own addresses.
    m_resultRange = range();
    WaveOutcome out = GenerateWave(request(), m_resultRange);
    m_resultOk = !out.error;
    m_result = std::move(out.result);
    m_formulaError->setText(out.error ? ErrorText(m_formula->text(), *out.error) : QString());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_resultOk);
    drawPreview();
}

void ShapeDialog::drawPreview()
{
    if (m_resultOk) {
        DrawPreview(*m_preview, m_lastIndex, m_resultRange.first, m_result.values);
    } else {
        m_preview->clear(); // nothing to show for a formula that gives no values
    }
    m_preview->update();
}

bool ShapeDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The kept values are drawn again at the new size without computing them anew. The event is
    // then passed on.
    if (watched == m_preview && event->type() == QEvent::Resize) {
        drawPreview();
    }
    return QDialog::eventFilter(watched, event);
}

void ShapeDialog::accept()
{
    // Typing just before "OK" is taken as well: the values are those of the fields now.
    updatePreview();
    // After an edit, OK can stay enabled for up to 300 ms on the strength of the old text, so the
    // fresh outcome decides. On an error the dialog stays open with the message shown.
    if (m_resultOk) {
        QDialog::accept();
    }
}
