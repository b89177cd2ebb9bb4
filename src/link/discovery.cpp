// SPDX-License-Identifier: MIT
#include "link/discovery.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/main_view.h"
#include "core/numbers.h"
#include "link/serial_transport.h"

#include <QSerialPort>

void IdentifyInstrument()
{
    AppState& app = App();
    app.ErrorReported = 0;
    app.ReplyText.clear();
    app.UnitIdentified = 0;
    if (!Com().isOpen()) {
        return;
    }
    app.SerialErrorText = QStringLiteral(" Unit not found ");
    app.CommandText = QStringLiteral("ID?");
    QueryInstrument();
    if (app.ErrorReported != 1) {
        app.UnitIdentified = kAcceptedIdentities.contains(app.ReplyText) ? 1 : 0;
    }
}

void ConnectInstrument()
{
    AppState& app = App();
    app.ErrorReported = 0;
    const BusyPointer busy;
    if (!OpenSerialPort()) {
        return;
    }
    IdentifyInstrument();
    for (const std::int32_t rate : kFallbackBaudRates) {
        if (app.UnitIdentified == 1) {
            break;
        }
        CloseComPort();
        if (!SetComSettings(SettingsTextFor(rate)) || !OpenComPort()) {
            ReportSerialError();
            return;
        }
        IdentifyInstrument();
    }
    if (app.UnitIdentified != 1) {
        app.SerialErrorText = kUnitNotFound;
        ReportSerialError();
        return;
    }
    app.Connected = 1;
    View().setRemoteChecked(true);

    app.CommandText = QStringLiteral("ID?");
    QueryInstrument();
    if (app.ErrorReported == 1) {
        return;
    }
    // The empty identification is taken above for the query a dropped link never sent;
    // an instrument that answers "ID?" with nothing at all is not a generator.
    if (app.ReplyText.trimmed().isEmpty()) {
        app.SerialErrorText = kUnitNotFound;
        ReportSerialError();
        return;
    }
    app.CommandText = QStringLiteral("VER?");
    QueryInstrument();
    if (app.ErrorReported == 1) {
        return;
    }
    app.InstrumentVersion = app.ReplyText.trimmed();
    View().setCaption(ConnectedTitle(app.InstrumentVersion));

    const double rate = ParseLeadingNumber(ComSettings()).value_or(app.BaudRate);
    app.BaudRate = static_cast<std::int32_t>(rate);
}

void SearchInstrument()
{
    AppState& app = App();
    const BusyPointer busy;
    app.Connected = 0;
    View().setRemoteChecked(false);
    const std::int16_t portBefore = app.PortNumber;
    for (int port = kFirstSearchPort; port <= kLastSearchPort; ++port) {
        app.PortNumber = static_cast<std::int16_t>(port);
        app.BaudRate = kSearchBaudRate;
        ConnectInstrument();
        if (app.Connected == 1) {
            // Numbers are written with a blank in the place of a sign.
            Dialogs().message(QStringLiteral("Unit found at port:  %1   Baud:  %2")
                                  .arg(app.PortNumber)
                                  .arg(app.BaudRate),
                              kAutosearchTitle, MessageButtons::Ok);
            View().closeSerialSetup();
            break;
        }
    }
    if (app.Connected == 0) {
        // Port 5 does not exist; the user gets the port back that was set before.
        app.PortNumber = portBefore;
        app.SerialErrorText = kUnitNotFound;
        ReportSerialError();
    }
}

void GoLocal()
{
    AppState& app = App();
    if (!Com().isOpen()) {
        return;
    }
    const BusyPointer busy;
    app.ErrorReported = 0;
    app.CommandText = QStringLiteral("RM0");
    SendSetting();
    if (app.ErrorReported == 0) {
        CloseComPort();
        app.Connected = 0;
        View().setRemoteChecked(false);
        View().setCaption(OfflineTitle());
    }
}
