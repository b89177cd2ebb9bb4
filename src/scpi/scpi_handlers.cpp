// SPDX-License-Identifier: MIT
// The common commands, SYSTem, FORMat and the point memories, and what all handlers share.
#include "scpi/scpi_handlers.h"

#include "core/memory_layout.h"
#include "remote/instrument_service.h"
#include "scpi/scpi_values.h"

#include <QJsonDocument>

namespace {
// The maker *IDN? names; the model is the unit as the instrument names itself.
const QString kMaker = QStringLiteral("KLV");
// The SCPI version the commands follow.
const QString kScpiVersion = QStringLiteral("1999.0");

// Fault codes of the service, as error entries.
void ServiceError(ScpiContext& c, ServiceFault fault, const QString& error)
{
    // Turns a failed service result into one queue entry. None returns without queuing anything,
    // so callers may pass a result on unconditionally. There is no default label, which lets a
    // compiler with switch warnings point out a newly added fault.
    switch (fault) {
    case ServiceFault::None:
        return;
    case ServiceFault::NotConnected:
        c.session.error(-241, QStringLiteral("Hardware missing; ") + error);
        return;
    case ServiceFault::Link:
        c.session.error(-240, QStringLiteral("Hardware error; ") + error);
        return;
    case ServiceFault::Unreadable:
        c.session.error(-240, QStringLiteral("Hardware error; ") + error);
        return;
    case ServiceFault::Usage:
    case ServiceFault::Count:
        c.session.error(-224, QStringLiteral("Illegal parameter value; ") + error);
        return;
    case ServiceFault::Cancelled:
        c.session.error(-200, QStringLiteral("Execution error; ") + error);
        return;
    case ServiceFault::Busy:
        // Busy leaves the switch and takes the -200 entry below, as would a value outside the
        // enumerators.
        break;
    }
    c.session.error(-200, QStringLiteral("Execution error; ") + error);
}

// Wraps a handler that takes no parameters: with parameters present NoParameters() queues -108 and
// f never runs. The lambda captures f by copy, so the entry in the table owns what it calls.
ScpiHandler Plain(std::function<void(ScpiContext&)> f)
{
    return [f](ScpiContext& c) {
        if (NoParameters(c)) {
            f(c);
        }
    };
}

// Reads a mask that must fit eight bits. Text such as "1.5" fails in toInt() and "256" fails the
// range test; both queue the same -224, and the caller gets nothing and must leave its register as
// it was.
std::optional<int> Register(ScpiContext& c)
{
    if (!OneParameter(c)) {
        return std::nullopt;
    }
    bool ok = false;
    const int v = c.command.parameters[0].text.toInt(&ok);
    if (!ok || v < 0 || v > 255) {
        c.session.error(-224, QStringLiteral("Illegal parameter value; 0 to 255"));
        return std::nullopt;
    }
    return v;
}

// Both DATA headers share the same two handlers, so the memory is told from the last mnemonic
// typed: "ARB16K" contains "16", "ARB4K" does not. last() needs a non-empty list, which the parser
// ensures by refusing a header without a mnemonic.
ArbMemory MemoryOf(const ScpiContext& c)
{
    return c.command.mnemonics.last().contains(QStringLiteral("16")) ? ArbMemory::Arb16k
                                                                     : ArbMemory::Arb4k;
}

QString MemoryName(ArbMemory memory)
{
    return memory == ArbMemory::Arb4k ? QStringLiteral("4K") : QStringLiteral("16K");
}

// Takes the points either as one block or as a list of numbers, checks their count, reports held
// points, and only then turns to the instrument. Each early return comes before sendMemory(), so
// refused data leaves the memory untouched.
void SendMemory(ScpiContext& c)
{
    const ArbMemory memory = MemoryOf(c);
    const QList<ScpiParameter>& p = c.command.parameters;
    if (p.isEmpty()) {
        c.session.error(-109, QStringLiteral("Missing parameter; the points"));
        return;
    }
    PointList list;
    // Only a block that stands alone is taken as binary. Two blocks, or a block among numbers, go
    // to the list branch and end there with -104.
    if (p.size() == 1 && p[0].block) {
        // Each point is two bytes, so 4096 points need a block of 8192 bytes. An odd size would
        // leave half a point over.
        if (p[0].text.size() % 2 != 0) {
            c.session.error(-161, QStringLiteral("Invalid block data; an odd number of bytes, "
                                                 "not 16-bit integers"));
            return;
        }
        // The byte order is the connection's own, as last set by FORMat:BORDer or *RST.
        list = PointsFromBlock(p[0].text, c.session.swapped);
    } else {
        QList<QByteArray> texts;
        for (const ScpiParameter& one : p) {
            if (one.block || one.quoted) {
                c.session.error(-104, QStringLiteral("Data type error; a list of numbers or "
                                                     "one block"));
                return;
            }
            texts << one.text;
        }
        QString error;
        std::optional<PointList> parsed = PointsFromList(texts, error);
        if (!parsed) {
            c.session.error(-104, QStringLiteral("Data type error; ") + error);
            return;
        }
        list = std::move(*parsed);
    }
    const int size = InstrumentService::memorySize(memory);
    // The count must match the memory exactly; a shorter list is neither padded nor sent.
    // cmp_not_equal compares by value even where the two integer types differ in sign or width.
    if (std::cmp_not_equal(list.points.size(), size)) {
        c.session.error(-224, QStringLiteral("Illegal parameter value; the %1 memory takes %2 "
                                             "points, not %3: nothing sent")
                                  .arg(MemoryName(memory))
                                  .arg(size)
                                  .arg(list.points.size()));
        return;
    }
    // Held points are reported but do not stop the transfer: each run gets its own -222 entry, and
    // the function goes on to send list.points.
    for (const QString& run : list.heldRuns) {
        c.session.error(-222, QStringLiteral("Data out of range; point(s) %1 held to %2..+%3")
                                  .arg(run)
                                  .arg(kPointMin)
                                  .arg(kPointMax));
    }
    // Checked after the parameters, so that faulty data gets its own error without a reconnection
    // attempt first. The -222 entries above stay queued even if this check fails.
    if (!Connected(c)) {
        return;
    }
    const MemoryResult r = c.service.sendMemory(memory, list.points);
    // A successful transfer carries ServiceFault::None, for which this call queues nothing.
    ServiceError(c, r.fault, r.error);
}

void ReadMemory(ScpiContext& c)
{
    // The order matters: a query with parameters is refused before Connected() may try to
    // reconnect.
    if (!NoParameters(c) || !Connected(c)) {
        return;
    }
    const MemoryResult r = c.service.readMemory(MemoryOf(c));
    if (!r.ok()) {
        ServiceError(c, r.fault, r.error);
        return;
    }
    // FORMat picks between block and list, and FORMat:BORDer applies to the block alone. A failed
    // read has returned above, so the client then gets an error entry and no reply.
    c.reply(c.session.binary ? PointsAsBlock(r.points, c.session.swapped) : PointsAsList(r.points));
}
} // namespace

// Handlers call this before they index parameters[0]. The -109 text quotes the header as typed
// together with the values from its table entry, so changing that table text changes the error
// too.
bool OneParameter(ScpiContext& c)
{
    if (c.command.parameters.isEmpty()) {
        c.session.error(-109, QStringLiteral("Missing parameter; %1 takes %2")
                                  .arg(QString::fromLatin1(c.command.headerText), c.header.values));
        return false;
    }
    if (c.command.parameters.size() > 1) {
        c.session.error(-108, QStringLiteral("Parameter not allowed; %1 takes one")
                                  .arg(QString::fromLatin1(c.command.headerText)));
        return false;
    }
    return true;
}

// Plain() calls this for the handlers it wraps, and ReadMemory() calls it directly.
bool NoParameters(ScpiContext& c)
{
    if (!c.command.parameters.isEmpty()) {
        c.session.error(-108, QStringLiteral("Parameter not allowed; %1 takes none")
                                  .arg(QString::fromLatin1(c.command.headerText)));
        return false;
    }
    return true;
}

bool Connected(ScpiContext& c)
{
    // Makes at most one reconnection attempt per call, then asks the service again rather than
    // relying on what tryReconnect() did.
    if (!c.service.connected()) {
        c.service.tryReconnect();
    }
    if (!c.service.connected()) {
        const QString why = c.service.lossReason();
        // An empty loss reason gives the general text "no instrument".
        c.session.error(-241, QStringLiteral("Hardware missing; ") +
                                  (why.isEmpty() ? QStringLiteral("no instrument") : why));
        return false;
    }
    return true;
}

// A failed apply returns after its one fault entry, so r.changes is reported only on success. One
// document can then queue several -222 entries, one for each change.
void Apply(ScpiContext& c, const QJsonObject& document)
{
    const ServiceResult r = c.service.applyState(document);
    if (!r.ok()) {
        ServiceError(c, r.fault, r.error);
        return;
    }
    for (const QString& change : r.changes) {
        c.session.error(-222, QStringLiteral("Data out of range; ") + change);
    }
}

QList<ScpiHeader> CommonHeaders()
{
    return {
        {"*IDN",
         {},
         "maker, model as the instrument names itself, serial 0, firmware",
         {},
         nullptr,
         Plain([](ScpiContext& c) {
             // The version reply names the unit first ("TG5740-2 V1.10"): the firmware
             // field takes the rest, and no field may hold the comma that separates them.
             const QString unit = c.service.unit();
             // With unit "AB-2" and version "AB-2 V1.10" the prefix is cut and trimmed, which
             // leaves "V1.10". A version that does not begin with the unit is kept whole. The
             // handler makes no Connected() check and answers with what the service returns.
             QString firmware = c.service.version();
             if (!unit.isEmpty() && firmware.startsWith(unit)) {
                 firmware = firmware.mid(unit.size()).trimmed();
             }
             // The reply must have exactly four fields, hence commas inside a name become spaces.
             // arg() with several strings fills them in one pass, so a "%3" within a unit name
             // would not be replaced.
             c.reply(
                 QStringLiteral("%1,%2,0,%3")
                     .arg(kMaker, QString(unit).replace(u',', u' '), firmware.replace(u',', u' ')));
         })},
        {"*RST",
         {},
         "the program's default settings, sent whole",
         {},
         Plain([](ScpiContext& c) {
             // The resets on this side come before the connection check, so they take place
             // without an instrument too. The format and byte order belong to this connection,
             // while c.state is shared by the whole server.
             c.session.binary = false;
             c.session.swapped = false;
             c.state.amSource = QStringLiteral("internal");
             c.state.sweepSpacing = QStringLiteral("linear");
             if (Connected(c)) {
                 const ServiceResult r = c.service.applyDefaults();
                 ServiceError(c, r.fault, r.error);
             }
         }),
         nullptr},
        {"*CLS",
         {},
         "clears the error queue and the event status",
         {},
         Plain([](ScpiContext& c) {
             // The enable mask ese is left as it is; only the queue and the recorded events go.
             c.session.errors.clear();
             c.session.esr = 0;
         }),
         nullptr},
        {"*OPC",
         {},
         "1 once the commands before it are done (they run in turn)",
         {},
         Plain([](ScpiContext& c) { c.session.esr |= EventStatus::kOperationComplete; }),
         Plain([](ScpiContext& c) { c.reply(QByteArray("1")); })},
        {"*WAI",
         {},
         "waits for the commands before it (they run in turn)",
         {},
         Plain([](ScpiContext&) {}),
         nullptr},
        {"*ESR",
         {},
         "the event status register, cleared by reading",
         {},
         nullptr,
         Plain([](ScpiContext& c) {
             // exchange() returns the old value and stores 0 in one step, so a second *ESR?
             // reports only events that came after the first.
             c.reply(QByteArray::number(std::exchange(c.session.esr, std::uint8_t{0})));
         })},
        {"*ESE",
         "0..255",
         "the event status enable mask",
         {},
         [](ScpiContext& c) {
             // On a refused value Register() has queued the error and the mask stays unchanged.
             // The cast loses nothing, as the value lies in 0 to 255.
             if (const std::optional<int> v = Register(c)) {
                 c.session.ese = static_cast<std::uint8_t>(*v);
             }
         },
         Plain([](ScpiContext& c) { c.reply(QByteArray::number(c.session.ese)); })},
        {"*STB",
         {},
         "the status byte: 4 an error queued, 32 an enabled event",
         {},
         nullptr,
         Plain([](ScpiContext& c) { c.reply(QByteArray::number(c.session.statusByte())); })},
        {"*TST", {}, "0: the server has no self-test", {}, nullptr, Plain([](ScpiContext& c) {
             // A constant answer: the instrument is not asked, so 0 says nothing about its
             // condition.
             c.reply(QByteArray("0"));
         })},
    };
}

QList<ScpiHeader> SystemHeaders()
{
    const QString points = QStringLiteral("<p>,<p>,...|<block> (-2047..+2047)");
    return {
        {"SYSTem:ERRor:[NEXT]",
         {},
         "the oldest error of the connection's queue",
         {},
         nullptr,
         Plain([](ScpiContext& c) { c.reply(c.session.errors.next()); })},
        {"SYSTem:ERRor:COUNt",
         {},
         "how many errors are queued",
         {},
         nullptr,
         Plain([](ScpiContext& c) {
             // The cast settles which number() overload is called, whatever integer type size()
             // returns.
             c.reply(QByteArray::number(static_cast<qulonglong>(c.session.errors.size())));
         })},
        {"SYSTem:VERSion",
         {},
         "the SCPI version the commands follow",
         {},
         nullptr,
         Plain([](ScpiContext& c) { c.reply(kScpiVersion); })},
        {"SYSTem:STATe",
         {},
         "the whole state read from the instrument, as read --json prints it",
         {},
         nullptr,
         Plain([](ScpiContext& c) {
             // The state is read afresh before it is printed, and a failed read gives an error
             // entry instead of an older state. Compact JSON has no line breaks, which matters
             // because a newline ends a reply.
             if (!Connected(c)) {
                 return;
             }
             const ServiceResult r = c.service.readState();
             if (r.ok()) {
                 c.reply(QJsonDocument(c.service.stateJson()).toJson(QJsonDocument::Compact));
             } else {
                 ServiceError(c, r.fault, r.error);
             }
         })},
        {"FORMat:[DATA]",
         "ASCii|INTeger[,16]",
         "how memory queries answer: a comma list, or a block of 16-bit integers",
         {},
         [](ScpiContext& c) {
             const QList<ScpiParameter>& p = c.command.parameters;
             const QString form =
                 p.isEmpty() ? QString() : QString::fromLatin1(p[0].text).toUpper();
             // A missing width counts as 16, so "INT" and "INT,16" are alike while "INT,8" ends in
             // -224.
             const bool width = p.size() < 2 || p[1].text.trimmed() == "16";
             if (p.isEmpty() || p.size() > 2) {
                 // Called for the error it queues: -109 without parameters, -108 with three or
                 // more.
                 OneParameter(c);
             } else if (MnemonicMatches(QStringLiteral("ASCii"), form) && p.size() == 1) {
                 // A width after ASCii fails the size test, so "ASC,16" falls through to the -224
                 // below. The byte order is kept when the format changes.
                 c.session.binary = false;
             } else if (MnemonicMatches(QStringLiteral("INTeger"), form) && width) {
                 c.session.binary = true;
             } else {
                 c.session.error(-224, QStringLiteral("Illegal parameter value; ASCii or "
                                                      "INTeger,16"));
             }
         },
         Plain([](ScpiContext& c) { c.reply(QByteArray(c.session.binary ? "INT,16" : "ASC")); })},
        {"FORMat:BORDer",
         "NORMal|SWAPped",
         "a block's byte order: NORMal big-endian (the default), SWAPped little-endian",
         {},
         [](ScpiContext& c) {
             if (!OneParameter(c)) {
                 return;
             }
             // MnemonicMatches() compares with upper-case forms only, so the typed word is raised
             // first.
             const QString order = QString::fromLatin1(c.command.parameters[0].text).toUpper();
             if (MnemonicMatches(QStringLiteral("NORMal"), order)) {
                 c.session.swapped = false;
             } else if (MnemonicMatches(QStringLiteral("SWAPped"), order)) {
                 // The setting works both ways: on blocks this connection sends and on blocks it
                 // asks for.
                 c.session.swapped = true;
             } else {
                 c.session.error(-224,
                                 QStringLiteral("Illegal parameter value; NORMal or SWAPped"));
             }
         },
         Plain([](ScpiContext& c) { c.reply(QByteArray(c.session.swapped ? "SWAP" : "NORM")); })},
        {"DATA:ARB4K",
         points,
         "the 4K point memory: 4096 points sent as Send Arb. 4K; ? reads it",
         {},
         SendMemory,
         ReadMemory},
        {"DATA:ARB16K",
         points,
         "the 16K point memory: 16384 points sent as Send Arb. 16K; ? reads it",
         {},
         SendMemory,
         ReadMemory},
    };
}
