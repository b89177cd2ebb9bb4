// SPDX-License-Identifier: MIT
#include "commands/setting_commands.h"

#include "core/numbers.h"
#include "link/instrument_link.h"
#include "rules/level_range.h"

namespace {
// Turns the settings record into the instrument's command texts and sends them. The builder
// functions only return text, apart from LevelCommands, which also stores the level range in the
// record it is given. The Send functions feed them the current record and, where numbers are
// written, the decimal separator, then pass the result to the link. SendAllToInstrument runs the
// setting senders in a fixed order; the time and date go out separately.
const QString kFreqPattern = QStringLiteral("00000000.0000");
const QString kLevelPattern = QStringLiteral("0.0000");
const QString kTimePattern = QStringLiteral("0.00");
const QString kPhasePattern = QStringLiteral("000.0");

// Only the exact value 1 counts as connected.
bool IsConnected()
{
    return App().Connected == 1;
}

void SendAll(const QStringList& commands)
{
    for (const QString& command : commands) {
        Send(command);
    }
}

// Pads on the left with a zero, so 7 gives "07". Longer numbers are not cut, which is why the year
// is reduced to its last two digits before it gets here.
QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
}
} // namespace

QString WaveformCommand(std::uint8_t bmSignal)
{
    static const QStringList names = {QStringLiteral("sin"),   QStringLiteral("sqr"),
                                      QStringLiteral("tri"),   QStringLiteral("rmp"),
                                      QStringLiteral("rmn"),   QStringLiteral("arb4"),
                                      QStringLiteral("arb16"), QStringLiteral("noise")};
    // The list position is the waveform number: 0 gives sin and 7 gives noise, while 8 and
    // everything above it give pink.
    return bmSignal < names.size() ? names[bmSignal] : QStringLiteral("pink");
}

QString OperationModeCommand(std::uint8_t bmMode)
{
    static const QStringList names = {QStringLiteral("ctm"), QStringLiteral("gtm+"),
                                      QStringLiteral("gtm-"), QStringLiteral("trm+")};
    return bmMode < names.size() ? names[bmMode] : QStringLiteral("trm-");
}

// The limits and the time come before sw1, so the sweep starts with its values already set. Any
// bmWobbel other than 1 gives log, even 0, so SendSweep tests for 0 before it calls this.
QStringList SweepOnCommands(const InstrumentSettings& s, QChar separator)
{
    return {QStringLiteral("stt:") + FormatNumber(s.msWobbel, kLevelPattern, separator),
            QStringLiteral("stp:") + FormatNumber(s.meWobbel, kLevelPattern, separator),
            QStringLiteral("swt:") + FormatNumber(s.mtWobbel, kTimePattern, separator),
            s.bmWobbel == 1 ? QStringLiteral("lin") : QStringLiteral("log"), QStringLiteral("sw1")};
}

QString ReferenceCommand(bool internal)
{
    return internal ? QStringLiteral("rfi") : QStringLiteral("rfx");
}

// The AM part is written first and the keying part after it, so keying wins when both are set.
// With bmAmpMod 2, bmAmDepth 50 and bmFMod 1 the list begins psk0, fsk0, ami:50, ami, and then am0
// switches the AM off again before the phases and psk1 follow. Each kind turns the others off
// before it turns itself on. A value above 2 adds nothing for its part.
QStringList ModulationCommands(const InstrumentSettings& s, QChar separator)
{
    QStringList c;
    const QString depth = QString::number(s.bmAmDepth);
    switch (s.bmAmpMod) {
    case 0:
        c << QStringLiteral("am0");
        break;
    case 1:
        c << QStringLiteral("psk0") << QStringLiteral("fsk0") << QStringLiteral("amx:") + depth
          << QStringLiteral("amx");
        break;
    case 2:
        c << QStringLiteral("psk0") << QStringLiteral("fsk0") << QStringLiteral("ami:") + depth
          << QStringLiteral("ami");
        break;
    default:
        break;
    }
    switch (s.bmFMod) {
    case 0:
        c << QStringLiteral("psk0") << QStringLiteral("fsk0");
        break;
    case 1:
        c << QStringLiteral("am0") << QStringLiteral("fsk0")
          << QStringLiteral("ph0:") + FormatNumber(s.mPhasea, kPhasePattern, separator)
          << QStringLiteral("ph1:") + FormatNumber(s.mPhaseb, kPhasePattern, separator)
          << QStringLiteral("psk1");
        break;
    case 2:
        c << QStringLiteral("am0") << QStringLiteral("psk0")
          << QStringLiteral("fk0:") + FormatNumber(s.mcFreq, kFreqPattern, separator)
          << QStringLiteral("fk1:") + FormatNumber(s.mhFreq, kFreqPattern, separator)
          << QStringLiteral("fsk1");
        break;
    default:
        break;
    }
    return c;
}

QString FrequencyCommand(double hz, QChar separator)
{
    return QStringLiteral("frq:") + FormatNumber(hz, kFreqPattern, separator);
}

QString OffsetCommand(const InstrumentSettings& s, QChar separator)
{
    // With the offset switched off an explicit zero is sent, while mOffset keeps its value in the
    // record for the next time it is switched on.
    return s.tmOffset ? QStringLiteral("ofs:") + FormatNumber(s.mOffset, kLevelPattern, separator)
                      : QStringLiteral("ofs:0");
}

// The range is worked out first because the preset level depends on it. SendLevel picks entries
// out of this list by position, so a change of order or number here must be matched there.
QStringList LevelCommands(InstrumentSettings& s, QChar separator)
{
    s.bmBereich = LevelRange(s.mAmp, s.tmVPP);
    return {QStringLiteral("amp:") +
                FormatNumber(RangePresetLevel(s.bmBereich, s.tmVPP), kTimePattern, separator),
            OffsetCommand(s, separator), s.tmVPP ? QStringLiteral("vpp") : QStringLiteral("vrms"),
            // Four decimals, so that every level of every range reaches the instrument as
            // the window shows it.
            QStringLiteral("amp:") + FormatNumber(s.mAmp, kLevelPattern, separator)};
}

QString OutputCommand(bool on)
{
    return on ? QStringLiteral("OT1") : QStringLiteral("OT0");
}

QStringList TimeAndDateCommands(const std::function<QDateTime()>& clock)
{
    // The clock is read anew for every field.
    const QString hours = TwoDigits(clock().time().hour());
    const QString minutes = TwoDigits(clock().time().minute());
    const QString day = TwoDigits(clock().date().day());
    const QString month = TwoDigits(clock().date().month());
    const QString year = TwoDigits(clock().date().year() % 100);
    return {QStringLiteral("time:") + hours + u',' + minutes,
            QStringLiteral("date:") + day + u',' + month + u',' + year};
}

void SendWaveform()
{
    if (IsConnected()) {
        Send(WaveformCommand(Record().bmSignal));
    }
}

void SendOperationMode()
{
    if (IsConnected()) {
        Send(OperationModeCommand(Record().bmMode));
    }
}

void SendSweep()
{
    // The else branch serves two cases: a sweep that is off, and no connection.
    if (IsConnected() && Record().bmWobbel != 0) {
        SendAll(SweepOnCommands(Record(), DecimalSeparator()));
    } else {
        Send(QStringLiteral("SW0")); // goes out whenever the port is open
    }
}

void SendReference()
{
    if (IsConnected()) {
        Send(ReferenceCommand(Record().tmIntRef));
    }
}

void SendModulation()
{
    if (IsConnected()) {
        SendAll(ModulationCommands(Record(), DecimalSeparator()));
    }
}

void SendFrequency()
{
    // While a sweep is on, the single frequency is held back.
    if (IsConnected() && Record().bmWobbel == 0) {
        Send(FrequencyCommand(Record().mFreq, DecimalSeparator()));
    }
}

void SendOffset()
{
    if (IsConnected()) {
        Send(OffsetCommand(Record(), DecimalSeparator()));
    }
}

void SendLevel()
{
    if (!IsConnected()) {
        return;
    }
    // Entry 1, the offset, is skipped here because SendOffset builds and sends it in the same
    // place, between the range preset and the unit. Building the list also updates bmBereich in
    // the record.
    const QStringList commands = LevelCommands(Record(), DecimalSeparator());
    Send(commands[0]);
    SendOffset();
    Send(commands[2]);
    Send(commands[3]);
}

void SendOutputState()
{
    if (IsConnected()) {
        Send(OutputCommand(Record().tmOut));
    }
}

void SendTimeAndDate()
{
    if (!IsConnected()) {
        return;
    }
    for (const QString& command : TimeAndDateCommands(App().LocalClock)) {
        Send(command, Pace::PerCharacter);
    }
}

// The noise waveforms, from 7 upwards, get no frequency. A triangle above 1 MHz is lowered in the
// record itself, so 5 MHz becomes 1 MHz there too and not just in the command; this happens
// without a connection as well. The limit must be applied before SendFrequency, which reads the
// record.
void SendAllToInstrument()
{
    SendWaveform();
    SendOperationMode();
    SendSweep();
    SendReference();
    SendModulation();
    InstrumentSettings& s = Record();
    if (s.bmSignal < kFirstNoiseSignal) {
        if (s.bmSignal == kTriangleSignal && s.mFreq > kTriangleMaxHz) {
            s.mFreq = kTriangleMaxHz;
        }
        SendFrequency();
    }
    SendLevel();
    SendOutputState();
}
