// SPDX-License-Identifier: MIT
#pragma once

#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"

#include <QDialog>

class EditorCanvas;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

// "Import waveform file...": what the file holds, its channel or column, the resampling and
// the scaling, and a preview of the memory as the canvas draws it. The fit is made by the
// same library function tg5740ctl uses; the editor writes it when the dialog is accepted.
class WaveImportDialog final : public QDialog
{
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Import waveform file");

    // `first`: the file as read with its first channel; `size` the memory's addresses,
    // `lastIndex` places the grid lines as the canvas does.
    WaveImportDialog(const QString& path, WaveReadResult first, int size, int lastIndex,
                     QWidget* parent);

    const FitResult& fit() const { return m_fit; }
    const FitOptions& options() const { return m_options; }
    // "wave.wav, channel 2: 4096 points (resampled by sinc, peak to +-2047)"
    QString summary() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The channel read afresh (a file is read whole: a few milliseconds for a large one).
    void readChannel();
    void updateFit();
    void drawPreview();

    QString m_path;
    WaveReadResult m_read;
    int m_size = 0;
    int m_lastIndex = 0;
    FitOptions m_options;
    FitResult m_fit;
    QLabel* m_found = nullptr;
    QComboBox* m_channel = nullptr;
    QComboBox* m_resampling = nullptr;
    QComboBox* m_scaling = nullptr;
    QDoubleSpinBox* m_factor = nullptr;
    QLabel* m_result = nullptr;
    EditorCanvas* m_preview = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
