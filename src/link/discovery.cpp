// SPDX-License-Identifier: MIT
#include "link/discovery.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/main_view.h"
#include "core/numbers.h"
#include "link/instrument_link.h"
#include "link/link_port.h"
#include "link/serial_transport.h"

namespace {
// The link failed and said so in its box.
bool Reported(const Reply& reply)
{
    return reply.fault == LinkFault::Send || reply.fault == LinkFault::Read;
}
} // namespace

void IdentifyInstrument()
{
    AppState& app = App();
    app.ErrorReported = 0;
    app.UnitIdentified = 0;
    if (!Port().isOpen()) {
        return;
    }
    app.SerialErrorText = QStringLiteral(" Unit not found ");
    // A query the link was not up for gives the empty identification, which is taken.
    const Reply reply = Ask(QStringLiteral("ID?"));
    if (!Reported(reply)) {
        app.UnitIdentified = kAcceptedIdentities.contains(reply.text) ? 1 : 0;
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

    const Reply identity = Ask(QStringLiteral("ID?"));
    if (Reported(identity)) {
        return;
    }
    // The empty identification is taken above for the query a dropped link never sent;
    // an instrument that answers "ID?" with nothing at all is not a generator.
    if (identity.text.trimmed().isEmpty()) {
        app.SerialErrorText = kUnitNotFound;
        ReportSerialError();
        return;
    }
    const Reply version = Ask(QStringLiteral("VER?"));
    if (Reported(version)) {
        return;
    }
    app.InstrumentVersion = version.text.trimmed();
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
    if (!Port().isOpen()) {
        return;
    }
    const BusyPointer busy;
    app.ErrorReported = 0;
    if (Send(QStringLiteral("RM0")) != LinkFault::Send) {
        CloseComPort();
        app.Connected = 0;
        View().setRemoteChecked(false);
        View().setCaption(OfflineTitle());
    }
}
