// SPDX-License-Identifier: MIT
#include "editor/wave_import_dialog.h"

#include "editor/editor_canvas.h"
#include "editor/editor_drawing.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Lets the user choose how the samples of a waveform file become memory points and shows the
// outcome before it is accepted. A change of resampling, scaling or factor runs updateFit(), which
// rebuilds m_options from the widgets, fits m_read.samples into m_fit and refreshes labels, OK
// button and preview. A change of channel goes through readChannel() first, which replaces the
// samples. fit(), options() and summary() hand out what the last updateFit() left, so they agree
// with what the dialog shows.
constexpr int kPreviewMinWidth = 480;
constexpr int kPreviewMinHeight = 200;
constexpr double kMaxFactor = 1e9;
constexpr int kFactorDecimals = 6;
constexpr double kDefaultVoltFactor = 1000;
const QString kZeroFactorText = QStringLiteral("A factor of 0 gives no waveform: enter another");

// The order of the scaling box.
enum ScalingChoice
{
    kScalePeak,
    kScaleRaw,
    kScaleFactor
};
} // namespace

WaveImportDialog::WaveImportDialog(const QString& path, WaveReadResult first, int size,
                                   int lastIndex, QWidget* parent)
    : QDialog(parent), m_path(path), m_read(std::move(first)), m_size(size), m_lastIndex(lastIndex)
{
    setWindowTitle(kTitle);
    setObjectName(QStringLiteral("waveImportDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("found"));
    m_found->setWordWrap(true);
    form->addRow(QStringLiteral("Found:"), m_found);

    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("channel"));
    for (int i = 0; i < m_read.info.channels.size(); ++i) {
        // Numbered from 1, the same number readChannel() passes on: row 0 shows "1: ..." and is
        // read as "1".
        m_channel->addItem(QStringLiteral("%1: %2").arg(i + 1).arg(m_read.info.channels[i]));
    }
    form->addRow(QStringLiteral("&Channel:"), m_channel);

    m_resampling = new QComboBox(this);
    m_resampling->setObjectName(QStringLiteral("resampling"));
    // The enum value travels as item data, so updateFit() does not depend on the order of these
    // rows.
    m_resampling->addItem(QStringLiteral("Sinc, best quality"), static_cast<int>(Resampling::Sinc));
    m_resampling->addItem(QStringLiteral("Linear"), static_cast<int>(Resampling::Linear));
    m_resampling->addItem(QStringLiteral("None: the samples as they are, cut or padded with 0"),
                          static_cast<int>(Resampling::None));
    form->addRow(QStringLiteral("&Resampling:"), m_resampling);

    m_scaling = new QComboBox(this);
    m_scaling->setObjectName(QStringLiteral("scaling"));
    // This box has no item data: updateFit() compares its row number with ScalingChoice, so the
    // three items must be added in that order.
    m_scaling->addItem(QStringLiteral("Peak to +-%1").arg(kPointMax));
    m_scaling->addItem(m_read.info.unit == WaveUnit::FullScale
                           ? QStringLiteral("As the values are (+-1.0 to +-%1)").arg(kPointMax)
                           : QStringLiteral("As the values are"));
    m_scaling->addItem(QStringLiteral("Times a factor (points per unit)"));
    form->addRow(QStringLiteral("&Scaling:"), m_scaling);

    m_factor = new QDoubleSpinBox(this);
    m_factor->setObjectName(QStringLiteral("factor"));
    // Range and decimals come before the value: a spin box starts with a maximum of 99.99 and
    // would cut the default of 1000 down to it.
    m_factor->setRange(-kMaxFactor, kMaxFactor);
    m_factor->setDecimals(kFactorDecimals);
    m_factor->setValue(m_read.info.unit == WaveUnit::Volts ? kDefaultVoltFactor : 1.0);
    // The box starts on the peak row, where the factor has no effect; the scaling handler below
    // enables it for the factor row.
    m_factor->setEnabled(false);
    form->addRow(QStringLiteral("&Factor:"), m_factor);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setWordWrap(true);
    form->addRow(QStringLiteral("Memory:"), m_result);

    m_preview = new EditorCanvas(kCanvasBackground, this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setAccessibleName(QStringLiteral("Preview"));
    m_preview->setMinimumSize(kPreviewMinWidth, kPreviewMinHeight);
    m_preview->setCursor(Qt::ArrowCursor);
    // The drawing depends on the canvas size, so eventFilter() has to see its resizes.
    m_preview->installEventFilter(this);
    layout->addWidget(m_preview, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);

    // Connected only now that the boxes are filled: the first item added to an empty combo box
    // changes its index, and updateFit() would then use widgets that do not exist yet.
    connect(m_channel, &QComboBox::currentIndexChanged, this, &WaveImportDialog::readChannel);
    connect(m_resampling, &QComboBox::currentIndexChanged, this, &WaveImportDialog::updateFit);
    connect(m_scaling, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_factor->setEnabled(index == kScaleFactor);
        updateFit();
    });
    connect(m_factor, &QDoubleSpinBox::valueChanged, this, &WaveImportDialog::updateFit);
    // No signal has fired so far, so the first fit, the labels and the OK state are made by hand.
    updateFit();
}

QString WaveImportDialog::summary() const
{
    // One arg() call with three texts replaces all markers in a single pass, so a "%2" inside a
    // file name stays as it is.
    return QStringLiteral("%1, %2: %3")
        .arg(QFileInfo(m_path).fileName(), m_read.info.channels.value(m_read.channel),
             FitSummary(m_fit, m_options));
}

// On failure m_read.info keeps the last good description for the "Found" label, while the emptied
// samples lead updateFit() to show the error and disable OK.
void WaveImportDialog::readChannel()
{
    WaveReadResult read = ReadWaveFile(m_path, QString::number(m_channel->currentIndex() + 1));
    if (read.ok) {
        m_read = std::move(read);
    } else {
        // The file changed under the dialog: nothing to write from it.
        m_read.samples.clear();
        m_read.error = read.error;
    }
    updateFit();
}

void WaveImportDialog::updateFit()
{
    m_options.resampling = static_cast<Resampling>(m_resampling->currentData().toInt());
    const int scaling = m_scaling->currentIndex();
    m_options.scaling = scaling == kScalePeak ? Scaling::Peak : Scaling::Raw;
    // m_options lives on between calls: without the reset, a factor from an earlier choice would
    // still apply to peak or raw scaling.
    m_options.factor.reset();
    if (scaling == kScaleFactor) {
        m_options.factor = m_factor->value();
    }
    m_found->setText(WaveInfoSummary(m_read.info));
    if (m_read.samples.empty()) {
        // Replaces the previous fit as a whole, so that none of its points stay beside the read
        // error.
        m_fit = {};
        m_fit.error = m_read.error;
    } else {
        m_fit = FitToMemory(m_read.samples, m_read.info.unit, m_size, m_options);
    }
    // A factor of 0 would write a flat line: refused, with the reason shown.
    const bool zeroFactor = scaling == kScaleFactor && m_factor->value() == 0;
    const bool ok = m_fit.ok && !zeroFactor;
    if (ok) {
        m_result->setText(FitSummary(m_fit, m_options));
    } else {
        // If the fit itself succeeded, only the zero factor can have refused it.
        m_result->setText(m_fit.ok ? kZeroFactorText : m_fit.error);
    }
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
    drawPreview();
}

void WaveImportDialog::drawPreview()
{
    if (m_fit.ok) {
        DrawPreview(*m_preview, m_lastIndex, 0, m_fit.points);
    } else {
        // Without this the curve of an earlier fit would stay visible next to an error text.
        m_preview->clear();
    }
    m_preview->update();
}

bool WaveImportDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_preview && event->type() == QEvent::Resize) {
        drawPreview();
    }
    // The event is passed on, not swallowed, so the canvas still handles its own resize.
    return QDialog::eventFilter(watched, event);
}
