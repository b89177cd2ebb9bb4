// SPDX-License-Identifier: MIT
#include "remote/instrument_service.h"

#include "commands/queries.h"
#include "commands/setting_commands.h"
#include "core/dialogs.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/link_port.h"
#include "link/serial_transport.h"
#include "remote/state_changes.h"
#include "remote/state_document.h"

#include <algorithm>

namespace {
// What the link would show a person in a box, kept as one line for the caller's reply.
class ServiceDialogs final : public DialogSeam
{
public:
    // Answers at once without showing anything. A box with only Ok gets Ok and every other gets
    // No, so no question is agreed to on the user's behalf. Title "Link" with the text "No answer"
    // is kept as "Link: No answer".
    MessageAnswer message(const QString& text, const QString& title,
                          MessageButtons buttons) override
    {
        // The first box of a failure says what went wrong; those that follow from it do not.
        if (m_last.isEmpty()) {
            QString line = text;
            line.replace(u'\n', u' ');
            m_last = (title + QStringLiteral(": ") + line.simplified()).simplified();
        }
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }
    // No file name is the answer to both file dialogs, as nobody is there to choose one.
    std::optional<QString> openFile(FileDialogState&) override { return std::nullopt; }
    std::optional<QString> saveFile(FileDialogState&) override { return std::nullopt; }
    // Emptying the text is what lets the next failure's first box be recorded.
    QString take() { return std::exchange(m_last, QString()); }

private:
    QString m_last;
};

bool LinkUp()
{
    return App().Connected == 1;
}

bool SameSweep(const InstrumentSettings& a, const InstrumentSettings& b)
{
    return a.bmWobbel == b.bmWobbel && a.msWobbel == b.msWobbel && a.meWobbel == b.meWobbel &&
           a.mtWobbel == b.mtWobbel;
}

bool SameModulation(const InstrumentSettings& a, const InstrumentSettings& b)
{
    return a.bmAmpMod == b.bmAmpMod && a.bmAmDepth == b.bmAmDepth && a.bmFMod == b.bmFMod &&
           a.mcFreq == b.mcFreq && a.mhFreq == b.mhFreq && a.mPhasea == b.mPhasea &&
           a.mPhaseb == b.mPhaseb;
}

bool SameLevel(const InstrumentSettings& a, const InstrumentSettings& b)
{
    return a.mAmp == b.mAmp && a.tmVPP == b.tmVPP && a.bmBereich == b.bmBereich;
}

// The offset's value counts only while the offset is on: with it off on both sides, 1 and 2 are
// the same.
bool SameOffset(const InstrumentSettings& a, const InstrumentSettings& b)
{
    return a.tmOffset == b.tmOffset && (!a.tmOffset || a.mOffset == b.mOffset);
}
} // namespace

// The Send functions take no arguments, so the wanted settings go into the shared record first and
// each group is then compared with `before`. For that, `before` must be a copy and not a reference
// to Record(), or nothing would differ.
void SendChangedSettings(const InstrumentSettings& before, InstrumentSettings& after)
{
    InstrumentSettings& s = Record();
    s = after;
    // As the whole send holds it: a triangle goes no higher than its limit.
    if (s.bmSignal == kTriangleSignal && s.mFreq > kTriangleMaxHz) {
        // Limited before the comparisons: if the frequency was at the limit already, a higher
        // request sends nothing.
        s.mFreq = kTriangleMaxHz;
    }
    if (s.bmSignal != before.bmSignal) {
        SendWaveform();
    }
    if (s.bmMode != before.bmMode) {
        SendOperationMode();
    }
    const bool sweepChanged = !SameSweep(before, s);
    if (sweepChanged) {
        SendSweep();
    }
    if (s.tmIntRef != before.tmIntRef) {
        SendReference();
    }
    if (!SameModulation(before, s)) {
        SendModulation();
    }
    // A sweep that ends leaves the instrument at its own frequency: the record's goes out.
    const bool sweepEnded = sweepChanged && s.bmWobbel == 0;
    // While noise is on, a changed frequency is not sent by the test below. It therefore goes out
    // when noise gives way to a waveform, even if its value is the same in both records.
    const bool noiseEnded = before.bmSignal >= kFirstNoiseSignal && s.bmSignal < kFirstNoiseSignal;
    if (s.bmSignal < kFirstNoiseSignal && (s.mFreq != before.mFreq || sweepEnded || noiseEnded)) {
        SendFrequency();
    }
    if (!SameLevel(before, s)) {
        SendLevel(); // the range preset, the offset the range holds, the unit and the level
    } else if (!SameOffset(before, s)) {
        SendOffset();
    }
    // The output switch goes last, after the other changed settings have been sent.
    if (s.tmOut != before.tmOut) {
        SendOutputState();
    }
    // Hands back the record as it stands after the sends, with the triangle's limit applied.
    after = s;
}

InstrumentService::InstrumentService(QObject* parent) : QObject(parent)
{
    auto dialogs = std::make_unique<ServiceDialogs>();
    // Taken before the move, because the unique_ptr is empty afterwards. The pointer serves only
    // as long as these dialogs stay installed.
    m_dialogs = dialogs.get();
    m_previousDialogs = InstallDialogs(std::move(dialogs));
    // Only the interval is set; the timer is started by lost().
    m_reconnect.setInterval(kReconnectInterval);
    connect(&m_reconnect, &QTimer::timeout, this, &InstrumentService::tryReconnect);
}

InstrumentService::~InstrumentService()
{
    // Comes before the dialogs are put back, so a box raised while closing is still recorded
    // instead of shown.
    close();
    if (m_previousDialogs) {
        InstallDialogs(std::move(m_previousDialogs));
    }
}

QString InstrumentService::takeLinkError()
{
    // The cast relies on the constructor, which stores a ServiceDialogs in m_dialogs.
    return static_cast<ServiceDialogs*>(m_dialogs)->take();
}

bool InstrumentService::connected() const
{
    // m_connected says identify() went through; the link's own flag can drop later, in the middle
    // of an operation, before afterLink has noticed it.
    return m_connected && LinkUp();
}

bool InstrumentService::busy() const
{
    // m_running covers the service's own calls, also around their InstrumentOperation; the second
    // test covers an operation started elsewhere.
    return m_running || OperationRunning();
}

std::int32_t InstrumentService::baudRate() const
{
    return App().BaudRate;
}

InstrumentSettings InstrumentService::state() const
{
    return Record();
}

QJsonObject InstrumentService::stateJson() const
{
    return StateJson(Record());
}

// Connects, asks who is there and reads the whole state. On failure it leaves the reason in
// m_lossReason and the port closed. The callers, open() and tryReconnect(), hold the
// InstrumentOperation and set m_running around it.
bool InstrumentService::identify()
{
    // Drops text left from earlier, since only the first box is kept and it would hide this
    // attempt's reason.
    takeLinkError();
    ConnectInstrument();
    if (!LinkUp()) {
        const QString why = takeLinkError();
        m_lossReason = why.isEmpty() ? QStringLiteral("the instrument was not found") : why;
        CloseComPort();
        return false;
    }
    const Reply reply = Ask(QStringLiteral("ID?"));
    if (!reply.ok() || !LinkUp()) {
        m_lossReason = takeLinkError();
        CloseComPort();
        return false;
    }
    m_unit = reply.text.trimmed();
    m_version = App().InstrumentVersion;
    m_device = ResolvePortDevice(App().PortNumber);
    // The instrument's own state is what the service starts from; a sweep that is on takes
    // a second pass, as a second "Read" does, so that no value stays a default.
    const bool sweepWasOff = Record().bmWobbel == 0;
    std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
    if (!unreadable && LinkUp() && sweepWasOff && Record().bmWobbel != 0) {
        unreadable = ReadAllFromInstrument();
    }
    // Only a lost link fails the attempt at this point; an unreadable reply leaves the instrument
    // connected.
    if (!LinkUp()) {
        m_lossReason = takeLinkError();
        CloseComPort();
        return false;
    }
    m_connected = true;
    m_lossReason.clear();
    return true;
}

ServiceResult InstrumentService::open()
{
    ServiceResult result;
    if (m_running) {
        result.fault = ServiceFault::Busy;
        result.error = QStringLiteral("another operation is running");
        return result;
    }
    // Stays set when the attempt fails, so a later call may look for the instrument again through
    // begin().
    m_wanted = true;
    m_running = true;
    // The lambda ends the operation before m_running is cleared and before any signal goes out.
    const bool found = [this] {
        const InstrumentOperation operation;
        return operation.started() && identify();
    }();
    m_running = false;
    m_lastTry = std::chrono::steady_clock::now();
    if (!found) {
        result.fault = ServiceFault::NotConnected;
        result.error = m_lossReason;
        return result;
    }
    emit stateChanged(stateJson());
    return result;
}

void InstrumentService::close()
{
    // Cleared first, so that tryReconnect() does nothing from here on.
    m_wanted = false;
    m_reconnect.stop();
    // Only an instrument that was identified, on a port still open, is given back to local
    // control.
    if (m_connected && Port().isOpen()) {
        GoLocal();
    }
    CloseComPort();
    App().Connected = 0;
    m_connected = false;
}

// The gate of every call that uses the link: false means `result` already holds the fault and the
// caller just returns it. A missing instrument is looked for once before giving up, as far as
// tryReconnect() allows.
bool InstrumentService::begin(ServiceResult& result)
{
    if (busy()) {
        result.fault = ServiceFault::Busy;
        result.error = QStringLiteral("another operation is running");
        return false;
    }
    if (!connected()) {
        tryReconnect();
    }
    if (!connected()) {
        result.fault = ServiceFault::NotConnected;
        result.error = m_lossReason.isEmpty() ? QStringLiteral("no instrument") : m_lossReason;
        return false;
    }
    // Old text must go, or afterLink() would report it as the reason of the operation that starts
    // now.
    takeLinkError();
    return true;
}

void InstrumentService::lost(const QString& reason)
{
    m_connected = false;
    m_lossReason = reason.isEmpty() ? QStringLiteral("the instrument stopped answering") : reason;
    CloseComPort();
    App().Connected = 0;
    emit logMessage(QStringLiteral("instrument lost: ") + m_lossReason);
    emit connectionChanged(false, m_lossReason);
    // Without m_wanted the service has been closed, and nothing should go on looking.
    if (m_wanted) {
        m_reconnect.start();
    }
}

// Ends each operation: a dropped link becomes a fault and starts the search, and a changed record
// is announced. The callers clear m_running first, so a slot on these signals does not find the
// service busy with the call that has just ended.
void InstrumentService::afterLink(ServiceResult& result, const InstrumentSettings& before)
{
    if (!LinkUp()) {
        result.fault = ServiceFault::Link;
        result.error = takeLinkError();
        lost(result.error);
        // lost() puts a standard text in place of an empty reason; the caller gets the same words
        // as the signal.
        result.error = m_lossReason;
        return;
    }
    if (!(Record() == before)) {
        emit stateChanged(stateJson());
    }
}

// Runs from the timer and from begin().
void InstrumentService::tryReconnect()
{
    if (!m_wanted || m_connected || m_running || OperationRunning()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Calls that come sooner return without a try, so a series of requests does not wait for a
    // full search each time; begin() then answers with the last reason.
    if (now - m_lastTry < kReconnectInterval) {
        return;
    }
    m_lastTry = now;
    emit logMessage(QStringLiteral("looking for the instrument on ") +
                    ResolvePortDevice(App().PortNumber));
    m_running = true;
    const bool found = [this] {
        const InstrumentOperation operation;
        return operation.started() && identify();
    }();
    m_running = false;
    if (!found) {
        emit logMessage(QStringLiteral("not found: ") + m_lossReason);
        return;
    }
    m_reconnect.stop();
    emit logMessage(
        QStringLiteral("instrument found again: %1 %2 on %3").arg(m_unit, m_version, m_device));
    emit connectionChanged(true, {});
    emit stateChanged(stateJson());
}

ServiceResult InstrumentService::readState()
{
    ServiceResult result;
    if (!begin(result)) {
        return result;
    }
    const InstrumentSettings before = Record();
    m_running = true;
    {
        const InstrumentOperation operation;
        const bool sweepWasOff = Record().bmWobbel == 0;
        std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
        // The second pass needs a first one that was readable, a live link and a sweep that was
        // off in the record and turned out to be on.
        if (!unreadable && LinkUp() && sweepWasOff && Record().bmWobbel != 0) {
            unreadable = ReadAllFromInstrument();
        }
        // With the link gone, afterLink() sets the fault instead.
        if (unreadable && LinkUp()) {
            result.fault = ServiceFault::Unreadable;
            result.error =
                QStringLiteral("%1 answered \"%2\"").arg(unreadable->query, unreadable->reply);
        }
    }
    m_running = false;
    afterLink(result, before);
    return result;
}

ServiceResult InstrumentService::applyState(const QJsonObject& partial)
{
    ServiceResult result;
    QString error;
    // Checked before begin(), so a request that cannot be understood never touches the link.
    const std::optional<QList<Assignment>> assignments = StateAssignments(partial, error);
    if (!assignments) {
        result.fault = ServiceFault::Usage;
        result.error = error;
        return result;
    }
    if (!begin(result)) {
        return result;
    }
    const InstrumentSettings before = Record();
    // A working copy: the record itself changes only in SendChangedSettings().
    InstrumentSettings after = before;
    ApplyAssignments(*assignments, after, result.hints);
    // The service keeps the record between units: a value of a mode that is off is kept for
    // when it goes on, not lost as between two runs of `set`.
    const QJsonObject held = StateJson(after);
    for (const QString& line : ChangedValues(partial, before, after)) {
        // This text has to match the wording of ChangedValues(); a line without it counts as a
        // change that is sent.
        if (!line.contains(QStringLiteral(" asked, not sent: "))) {
            result.changes << line;
            continue;
        }
        result.kept << line;
        // Kept, but held to its limits on the way: that is a change all the same.
        const QString name = line.section(u':', 0, 0);
        const QJsonValue asked = partial.value(name);
        // Only numbers are compared. A value asked as 30 and held as 20 is listed in `kept` and
        // also in `changes`, as "30 asked, 20 kept", followed by the hints if there are any.
        if (asked.isDouble() && held.value(name).isDouble() &&
            asked.toDouble() != held.value(name).toDouble()) {
            result.changes << QStringLiteral("%1: %2 asked, %3 kept%4")
                                  .arg(name, QString::number(asked.toDouble(), 'g', 12),
                                       QString::number(held.value(name).toDouble(), 'g', 12),
                                       result.hints.isEmpty()
                                           ? QString()
                                           : QStringLiteral(": ") +
                                                 result.hints.join(QStringLiteral("; ")));
        }
    }
    m_running = true;
    {
        const InstrumentOperation operation;
        SendChangedSettings(before, after);
    }
    m_running = false;
    afterLink(result, before);
    return result;
}

ServiceResult InstrumentService::applyDefaults()
{
    ServiceResult result;
    if (!begin(result)) {
        return result;
    }
    const InstrumentSettings before = Record();
    m_running = true;
    {
        const InstrumentOperation operation;
        // The defaults go into the record first, because the send takes no settings of its own.
        Record() = InstrumentSettings{};
        SendAllToInstrument();
    }
    m_running = false;
    afterLink(result, before);
    return result;
}

// The number of points a memory stores; the program's array can be longer, which is why both
// transfers treat the rest separately.
int InstrumentService::memorySize(ArbMemory memory)
{
    return memory == ArbMemory::Arb4k ? kArb4StoredPoints : kArb16StoredPoints;
}

MemoryResult InstrumentService::readMemory(ArbMemory memory, const Progress& progress)
{
    MemoryResult result;
    if (!begin(result)) {
        return result;
    }
    const InstrumentSettings before = Record();
    const int total = memorySize(memory);
    m_running = true;
    const ArbReadReport report =
        ReadArbMemory(memory, ProgramPoints(memory), BadPointAction::Stop, [&](int address) {
            result.done = address;
            if (progress) {
                progress(address, total);
            }
        });
    // The transfer tells how it ended in its report; it shows nothing on the hint line.
    const bool stopped = report.stopped;
    m_running = false;
    // Cut to the stored count, or taken whole if the report is shorter. The points are handed over
    // even when the read is then reported as failed.
    result.points.assign(report.points.begin(),
                         report.points.begin() +
                             std::min<std::ptrdiff_t>(total, std::ssize(report.points)));
    afterLink(result, before);
    // The order decides the fault: a lost link first, then a bad point, then a stop. A read that
    // ended at an unreadable reply is thus not reported as cancelled.
    if (result.ok() && report.badPoints > 0) {
        result.fault = ServiceFault::Unreadable;
        result.error =
            QStringLiteral("%1 answered \"%2\"").arg(report.firstBadCommand, report.firstBadReply);
    } else if (result.ok() && stopped) {
        result.fault = ServiceFault::Cancelled;
        result.error = report.hint;
    }
    if (result.ok()) {
        // The program's own points are replaced only after a complete read; after a fault they
        // stay as they were.
        std::ranges::copy(report.points, ProgramPoints(memory).begin());
        result.done = total;
    }
    Hint().setPlainText(QString());
    return result;
}

MemoryResult InstrumentService::sendMemory(ArbMemory memory, std::span<const std::int16_t> points,
                                           const Progress& progress)
{
    MemoryResult result;
    const int total = memorySize(memory);
    // Exactly the stored count is accepted, and this is settled before the link is used. The
    // comparison handles the unsigned size and the int without a sign conversion.
    if (std::cmp_not_equal(points.size(), total)) {
        result.fault = ServiceFault::Count;
        result.error =
            QStringLiteral("the memory takes %1 points, not %2").arg(total).arg(points.size());
        return result;
    }
    if (!begin(result)) {
        return result;
    }
    const InstrumentSettings before = Record();
    // The addresses beyond those a memory stores go out as the program holds them, as
    // "memory send" sends them.
    std::vector<std::int16_t> whole(ProgramPoints(memory).begin(), ProgramPoints(memory).end());
    // Overwrites the first `total` points and leaves the tail from the program's array.
    std::ranges::copy(points, whole.begin());
    m_running = true;
    Hint().setPlainText(QString());
    const ArbSendReport report = SendArbMemory(memory, whole, [&](int address) {
        result.done = address;
        if (progress) {
            progress(address, total);
        }
    });
    m_running = false;
    afterLink(result, before);
    if (result.ok() && report.stopped) {
        result.fault = ServiceFault::Cancelled;
        result.error = report.hint;
        // The report's count replaces the last address the progress callback saw.
        result.done = report.sent;
    }
    if (result.ok()) {
        // After a stop or a lost link the program keeps its former points, although part of the
        // new ones may have gone out.
        std::ranges::copy(whole, ProgramPoints(memory).begin());
        result.done = total;
    }
    Hint().setPlainText(QString());
    return result;
}

void InstrumentService::cancel()
{
    // Only a request: the transfer ends by itself, and readMemory() or sendMemory() then returns
    // Cancelled when the report says it was stopped.
    RequestStop();
}
