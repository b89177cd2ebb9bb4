// SPDX-License-Identifier: MIT
#include "storage/user_options.h"

#include <QSettings>
#include <QString>

namespace {
const QString kFastReadsKey = QStringLiteral("link/fastReads");

// The file the window's QSettings() reaches with the names its start sets; named here so
// that a program or test that did not set them reaches the same one.
QSettings UserSettings()
{
    return QSettings(QStringLiteral("tg5740"), QStringLiteral("tg5740"));
}
} // namespace

bool StoredFastReads()
{
    return UserSettings().value(kFastReadsKey, false).toBool();
}

bool StoreFastReads(bool on)
{
    QSettings settings = UserSettings();
    settings.setValue(kFastReadsKey, on);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
