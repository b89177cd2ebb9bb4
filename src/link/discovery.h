// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// SearchInstrument runs ConnectInstrument for one port after another, which calls
// IdentifyInstrument to compare the reply with the accepted identities; GoLocal ends the
// connection.
inline const QStringList kAcceptedIdentities = {QStringLiteral("TG5740-2"),
                                                QStringLiteral("TG5740"), QString()};
inline constexpr std::int32_t kSearchBaudRate = 19200;
inline const QString kUnitNotFound = QStringLiteral("Unit not found");
inline const QString kAutosearchTitle = QStringLiteral("Autosearch");

void IdentifyInstrument();
void ConnectInstrument();
void SearchInstrument();
void GoLocal();
