// SPDX-License-Identifier: MIT
// tg5740ctl memory generate: the shapes and formulas of the editor's dialog, to a memory.
#include "cli/ctl_generate.h"

#include "waveshape/wave_request.h"

#include <algorithm>

namespace {
// Turns the arguments of memory generate into a wave request, has the whole memory computed from
// it and copies the values out; the tables that parameters are checked against also supply the
// help text. A request holds either a formula or a shape with NAME=VALUE pairs, not both. Whatever
// is wrong is returned as text and not printed, which leaves the reporting to the caller. The
// output arguments are written only after everything before has succeeded.
QString ParamWords(const ShapeInfo& info)
{
    QStringList words;
    for (const ShapeParam p : info.params) {
        words << InfoFor(p).word;
    }
    return words.join(QStringLiteral(", "));
}

// PARAM=VALUE pairs into the shape's settings; what is wrong where one does not fit.
std::optional<QString> ApplyParams(const QStringList& pairs, ShapeSettings& settings)
{
    const ShapeInfo& info = InfoFor(settings.shape);
    for (const QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        // Covers a missing "=" (-1) and an empty name (0), so "duty" and "=25" are both refused
        // here. "duty=" passes, and its empty value is left to the parser below.
        if (eq <= 0) {
            return QStringLiteral("\"%1\" is not NAME=VALUE").arg(pair);
        }
        const std::optional<ShapeParam> param = ShapeParamFromWord(pair.left(eq));
        // An unknown name and a known one that this shape does not take get the same answer, which
        // lists the names it does take.
        if (!param || !ShapeTakes(settings.shape, *param)) {
            return QStringLiteral("%1 takes %2, not \"%3\"")
                .arg(info.word, ParamWords(info), pair.left(eq));
        }
        QString error;
        // The value is everything after the first "=", so a further "=" is part of it and not a
        // separator.
        const std::optional<double> v = ParseShapeParamValue(*param, pair.mid(eq + 1), error);
        if (!v) {
            return error;
        }
        settings.set(*param, *v);
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> GenerateMemory(const QStringList& words,
                                      const std::optional<QString>& formula,
                                      std::span<std::int16_t> memory, int& held)
{
    WaveRequest request;
    if (formula) {
        if (!words.isEmpty()) {
            return QStringLiteral("--formula takes no shape or parameters beside it");
        }
        request.useFormula = true;
        request.formula = *formula;
    } else {
        // value(0) yields an empty string for an empty list, so a missing shape reaches the same
        // check and is told apart only in the message.
        const std::optional<Shape> shape = ShapeFromWord(words.value(0));
        if (!shape) {
            return words.isEmpty() ? QStringLiteral("memory generate takes a shape or --formula")
                                   : QStringLiteral("unknown shape \"%1\"").arg(words[0]);
        }
        // The shape has to be in place before the pairs are applied, because ApplyParams looks up
        // the allowed parameters by it.
        request.shape = ShapeSettings(*shape);
        if (std::optional<QString> usage = ApplyParams(words.mid(1), request.shape)) {
            return usage;
        }
    }
    const WaveOutcome out = GenerateWave(request, AddressRange{0, static_cast<int>(memory.size())});
    if (out.error) {
        QString text = QStringLiteral("formula: ") + out.error->message;
        // A negative position means no place is known. A message that already speaks of a position
        // does not get a second one.
        if (out.error->position >= 0 && !text.contains(QStringLiteral("position"))) {
            text += QStringLiteral(" (at position %1)").arg(out.error->position);
        }
        return text;
    }
    // The copy checks no sizes: it relies on the result having no more values than `memory` has
    // places.
    std::copy(out.result.values.begin(), out.result.values.end(), memory.begin());
    held = out.result.held;
    return std::nullopt;
}

QString GenerateHelp()
{
    QString text = QStringLiteral("Shapes for memory generate (NAME=VALUE after the shape):\n");
    for (const ShapeInfo& info : ShapeTable()) {
        // A negative width aligns to the left: "sine" is followed by seven blanks to fill 11
        // columns. The next line pads an empty string to the same width, so the parameters stand
        // under the help text, two columns further in.
        text += QStringLiteral("  %1 %2\n").arg(info.word, -11).arg(info.help);
        text += QStringLiteral("  %1   %2\n").arg(QString(), -11).arg(ParamWords(info));
    }
    text += QStringLiteral("Parameters:\n");
    for (const ShapeParamInfo& p : ShapeParamTable()) {
        text += QStringLiteral("  %1 %2\n").arg(p.word, -13).arg(p.help);
    }
    text += QStringLiteral("Formulas (--formula EXPR), the value at each address:\n") +
            FormulaNamesHelp() + u'\n';
    return text;
}
