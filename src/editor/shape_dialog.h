// SPDX-License-Identifier: MIT
#pragma once

#include "waveshape/wave_request.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <chrono>

class EditorCanvas;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

// "Shape or formula...": a shape with its parameters, or a formula, over the whole memory
// (or signal) or the addresses the canvas shows, with a preview drawn as the canvas draws.
// The values come from the same library function tg5740ctl uses; the editor writes them
// when the dialog is accepted.
class ShapeDialog final : public QDialog
{
    Q_OBJECT
public:
    // The preview follows typing after this pause.
    static constexpr std::chrono::milliseconds kPreviewPause{300};
    static inline const QString kTitle = QStringLiteral("Shape or formula");

    // `whole`: every address of the memory or signal; `shown`: those on the canvas;
    // `lastIndex` places the grid lines as the canvas does.
    explicit ShapeDialog(AddressRange whole, AddressRange shown, int lastIndex, QWidget* parent);

    WaveRequest request() const;
    AddressRange range() const;
    // What "OK" writes: the values for range(), computed afresh at the acceptance.
    const WaveValues& result() const { return m_result; }
    // A short name of what is written: the shape's caption, or "Formula".
    QString resultName() const;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedulePreview();
    // Computes the values, shows a formula's error under its field, enables "OK" only for
    // values, and draws them.
    void updatePreview();
    void drawPreview();
    void showFieldsOfKind();
    bool formulaChosen() const;

    AddressRange m_whole;
    AddressRange m_shown;
    int m_lastIndex = 0;
    QComboBox* m_kind = nullptr;
    QFormLayout* m_form = nullptr;
    std::array<QWidget*, kShapeParamCount> m_fields{};
    QLineEdit* m_formula = nullptr;
    QLabel* m_formulaError = nullptr;
    QRadioButton* m_rangeWhole = nullptr;
    QRadioButton* m_rangeShown = nullptr;
    EditorCanvas* m_preview = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QTimer m_previewTimer;
    WaveValues m_result;
    AddressRange m_resultRange;
    bool m_resultOk = false;
};
