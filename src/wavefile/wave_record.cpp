// SPDX-License-Identifier: MIT
#include "wavefile/wave_record.h"

// Picks a channel from a user's words and puts what was found in a file into text. A choice is
// trimmed, then taken as empty (the first channel), as a number from 1, and last as a name in any
// case. Since numbers come first, a channel whose name is itself a number cannot be reached by
// that name.
int ChooseChannel(const QStringList& names, const QString& choice, QString& error)
{
    const QString c = choice.trimmed();
    if (c.isEmpty()) {
        return names.isEmpty() ? -1 : 0;
    }
    bool isNumber = false;
    const int number = c.toInt(&isNumber);
    if (isNumber) {
        if (number >= 1 && number <= names.size()) {
            return number - 1;
        }
        error = QStringLiteral("no channel %1: the file has %2 (counted from 1)")
                    .arg(c)
                    .arg(names.size());
        return -1;
    }
    // Of several channels with the same name, the first is taken.
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(c, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    error = QStringLiteral("no channel named \"%1\": the file has %2").arg(c, names.join(u", "));
    return -1;
}

QString WaveUnitText(WaveUnit unit)
{
    switch (unit) {
    case WaveUnit::FullScale:
        return QStringLiteral("full scale");
    case WaveUnit::Volts:
        return QStringLiteral("volts");
    case WaveUnit::Points:
        return QStringLiteral("points");
    case WaveUnit::Unknown:
        break;
    }
    return QStringLiteral("no unit");
}

QString WaveInfoSummary(const WaveFileInfo& info)
{
    QString text = QStringLiteral("%1: %2 channel%3, %4 samples")
                       .arg(info.format)
                       .arg(info.channels.size())
                       .arg(info.channels.size() == 1 ? QString() : QStringLiteral("s"))
                       .arg(info.samples);
    // A rate of 0 means the file told none, so it is left out.
    if (info.rate > 0) {
        text += QStringLiteral(" at %1 Hz").arg(info.rate, 0, 'g', 9);
    }
    return text + QStringLiteral(" (%1)").arg(WaveUnitText(info.unit));
}
