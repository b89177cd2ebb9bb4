// SPDX-License-Identifier: MIT
// The header table and the handlers of the settings: each `set` name under the header a
// user of other generators would guess, held to the instrument by the same rules as `set`.
#include "scpi/scpi_commands.h"

#include "remote/instrument_service.h"
#include "rules/instrument_limits.h"
#include "scpi/scpi_handlers.h"
#include "scpi/scpi_values.h"

#include <QJsonObject>

#include <utility>

namespace {
// Runs a line of SCPI text against the instrument service and builds the help from the same table.
// Each row pairs a header pattern with closures for setting and querying, which the factories make
// from a state name plus a number row, a word list or a switch word. A set handler checks its
// parameter, then the connection, and hands a small JSON document to Apply; a query answers from
// the service's state. run() parses the line, finds the row of each command and calls its handler,
// collecting replies and reporting faults to the session.
struct Word
{
    QString pattern; // as SCPI writes it: "SINusoid"
    QString setWord; // as `set` takes it: "sine"
};

// Keeps the capitals and digits, which make up the short form in a pattern: "SINusoid" gives SIN,
// and "ARB4K" stays whole.
QString ShortForm(const QString& pattern)
{
    QString s;
    for (const QChar c : pattern) {
        if (c.isUpper() || c.isDigit()) {
            s += c;
        }
    }
    return s;
}

QString WordsHelp(const QList<Word>& words)
{
    QStringList w;
    for (const Word& word : words) {
        w << word.pattern;
    }
    return w.join(u'|');
}

// Takes the SCPI mnemonic or the `set` word in upper or lower case and returns the `set` word, so
// "RAMP" and "ramp-up" both give ramp-up. The first match in the list wins.
std::optional<QString> FindWord(const QList<Word>& words, const QByteArray& text)
{
    const QString typed = QString::fromLatin1(text).trimmed().toUpper();
    for (const Word& w : words) {
        if (MnemonicMatches(w.pattern, typed) || typed == w.setWord.toUpper()) {
            return w.setWord;
        }
    }
    return std::nullopt;
}

// The way back from FindWord: "ramp-down" is answered as NRAM. A word outside the list, such as
// "off", is answered in capitals.
QString WordReply(const QList<Word>& words, const QString& setWord)
{
    for (const Word& w : words) {
        if (w.setWord == setWord) {
            return ShortForm(w.pattern);
        }
    }
    return setWord.toUpper();
}

// A name that is missing, or whose value is not a string, gives an empty string.
QString StateWord(ScpiContext& c, const QString& name)
{
    return c.service.stateJson().value(name).toString();
}

// What MIN and MAX stand for. A plain number is not compared with these bounds here; it goes to
// Apply as parsed.
struct Limits
{
    double low;
    double high;
};
using LimitsOf = Limits (*)(const InstrumentSettings&);

Limits FrequencyLimits(const InstrumentSettings&)
{
    return {kMinFrequencyHz, kMaxFrequencyHz};
}
// Follows the unit and AM: in Vpp, MAX is 20 with AM off and 10 with it on.
Limits LevelLimits(const InstrumentSettings& s)
{
    return {MinLevel(s.tmVPP), MaxLevel(s.tmVPP, s.bmAmpMod != 0)};
}
// Symmetric about 0 and tied to the present range: in range 2, MIN is -0.5 V and MAX is 0.5 V.
Limits OffsetLimits(const InstrumentSettings& s)
{
    return {-OffsetLimit(s.bmBereich), OffsetLimit(s.bmBereich)};
}
Limits DepthLimits(const InstrumentSettings&)
{
    return {kMinAmDepth, kMaxAmDepth};
}
Limits PhaseLimits(const InstrumentSettings&)
{
    return {kMinPhaseDeg, kMaxPhaseDeg};
}
Limits TimeLimits(const InstrumentSettings&)
{
    return {kMinSweepTimeS, kMaxSweepTimeS};
}

// The name is both the key of the document handed to Apply and the key read back from the state,
// so the two must agree.
struct NumberRow
{
    QString name;
    Quantity quantity;
    LimitsOf limits;
};

ScpiHandler SetNumber(NumberRow row)
{
    // The row is captured by value because the handler stays in the table long after this call has
    // returned.
    return [row](ScpiContext& c) {
        if (!OneParameter(c)) {
            return;
        }
        const ParsedNumber n = ParseNumber(c.command.parameters[0].text, row.quantity);
        if (n.fault == ParsedNumber::Fault::NotNumber) {
            c.session.error(-104, QStringLiteral("Data type error; %1 takes a number, MIN or MAX")
                                      .arg(QString::fromLatin1(c.command.headerText)));
            return;
        }
        if (n.fault == ParsedNumber::Fault::Suffix) {
            c.session.error(-131,
                            QStringLiteral("Invalid suffix; %1 takes %2")
                                .arg(QString::fromLatin1(c.command.headerText), c.header.values));
            return;
        }
        if (!Connected(c)) {
            return;
        }
        // Read when the command runs, since an earlier command on the same line may have changed
        // the unit, AM or the range.
        const Limits limits = row.limits(c.service.state());
        const double value = n.minimum ? limits.low : n.maximum ? limits.high : n.value;
        QJsonObject document{{row.name, value}};
        // Sent only when the typed suffix named a level unit; level and unit then reach Apply in
        // one document.
        if (!n.levelUnit.isEmpty()) {
            document.insert(QStringLiteral("unit"), n.levelUnit);
        }
        Apply(c, document);
    };
}

// Without a parameter this answers the present value, with MIN or MAX the limit under the present
// settings. "FREQ? MAX" gives 15 MHz whatever frequency is set.
ScpiHandler QueryNumber(NumberRow row)
{
    return [row](ScpiContext& c) {
        if (c.command.parameters.size() > 1) {
            c.session.error(-108, QStringLiteral("Parameter not allowed"));
            return;
        }
        if (!Connected(c)) {
            return;
        }
        // A key missing from the state reads as 0.
        double value = c.service.stateJson().value(row.name).toDouble();
        if (c.command.parameters.size() == 1) {
            const ParsedNumber n = ParseNumber(c.command.parameters[0].text, row.quantity);
            if (!n.minimum && !n.maximum) {
                c.session.error(-224, QStringLiteral("Illegal parameter value; the query takes "
                                                     "MIN or MAX"));
                return;
            }
            const Limits limits = row.limits(c.service.state());
            value = n.minimum ? limits.low : limits.high;
        }
        c.reply(NumberReply(value));
    };
}

// The one parameter of a command that takes a word of `words`, or nothing with the error
// queued.
std::optional<QString> WordParameter(ScpiContext& c, const QList<Word>& words)
{
    if (!OneParameter(c)) {
        return std::nullopt;
    }
    std::optional<QString> word = FindWord(words, c.command.parameters[0].text);
    if (!word) {
        c.session.error(-224,
                        QStringLiteral("Illegal parameter value; %1 takes %2")
                            .arg(QString::fromLatin1(c.command.headerText), WordsHelp(words)));
    }
    return word;
}

ScpiHandler SetWord(QString name, QList<Word> words)
{
    return [name, words](ScpiContext& c) {
        const std::optional<QString> word = WordParameter(c, words);
        if (!word) {
            return;
        }
        if (Connected(c)) {
            Apply(c, QJsonObject{{name, *word}});
        }
    };
}

// The reply is the short form however the word was set: a state of "sine" reads back as SIN.
ScpiHandler QueryWord(QString name, QList<Word> words)
{
    return [name, words](ScpiContext& c) {
        if (NoParameters(c) && Connected(c)) {
            c.reply(WordReply(words, StateWord(c, name)));
        }
    };
}

// A switch over a word of the state: on gives `onWord()`, off gives "off" unless the state
// holds another word than `onWord` (keying's off leaves PSK alone when FSK is asked off).
ScpiHandler SetSwitch(QString name, std::function<QString(ScpiContext&)> onWord)
{
    // onWord is a function and not a fixed string, because the word for AM and the sweep is the
    // kept one at the time of the command, not at the time the table is built.
    return [name, onWord](ScpiContext& c) {
        if (!OneParameter(c)) {
            return;
        }
        const std::optional<bool> on = ParseBoolean(c.command.parameters[0].text);
        if (!on) {
            c.session.error(-224, QStringLiteral("Illegal parameter value; %1 takes ON|OFF|1|0")
                                      .arg(QString::fromLatin1(c.command.headerText)));
            return;
        }
        if (!Connected(c)) {
            return;
        }
        const QString word = *on ? onWord(c) : QStringLiteral("off");
        // FSK and PSK share the one word "keying". With "psk" in the state, FSKey:STATe OFF ends
        // here; with "fsk" it goes on and sends "off". If keying is already off, nothing is sent
        // either.
        if (!*on && name == u"keying" && StateWord(c, name) != onWord(c)) {
            return; // the other keying stays as it is
        }
        Apply(c, QJsonObject{{name, word}});
    };
}

// isOn decides what counts as on. AM and the sweep take any word but "off", while each keying
// takes only its own, so PSK:STATe? answers 0 while FSK runs.
ScpiHandler QuerySwitch(QString name, std::function<bool(const QString&)> isOn)
{
    return [name, isOn](ScpiContext& c) {
        if (NoParameters(c) && Connected(c)) {
            c.reply(QByteArray(isOn(StateWord(c, name)) ? "1" : "0"));
        }
    };
}

const QList<Word> kWaveformWords{
    {"SINusoid", "sine"}, {"SQUare", "square"},   {"TRIangle", "triangle"},
    {"RAMP", "ramp-up"},  {"NRAMp", "ramp-down"}, {"ARB4K", "arb4k"},
    {"ARB16K", "arb16k"}, {"NOISe", "white"},     {"PINK", "pink"}};
const QList<Word> kUnitWords{{"VPP", "vpp"}, {"VRMS", "vrms"}};
const QList<Word> kSourceWords{{"INTernal", "internal"}, {"EXTernal", "external"}};
const QList<Word> kSpacingWords{{"LINear", "linear"}, {"LOGarithmic", "log"}};
const QList<Word> kModeWords{{"FREE", "free"},
                             {"GPOSitive", "gated+"},
                             {"GNEGative", "gated-"},
                             {"TPOSitive", "triggered+"},
                             {"TNEGative", "triggered-"}};

// The AM source and the sweep spacing are kept while AM or the sweep is off.
ScpiHandler SetKept(QString name, QList<Word> words, QString ScpiServerState::*kept)
{
    // `kept` points to a member and not to an object, so the handler writes to the server state of
    // whichever context it is called with, and one factory serves both kept fields.
    return [name, words, kept](ScpiContext& c) {
        const std::optional<QString> word = WordParameter(c, words);
        if (!word) {
            return;
        }
        if (!Connected(c)) {
            return;
        }
        // Stored even while the function is off, for the next STATe ON to use: after AM:SOURce
        // EXTernal with AM off, AM:STATe ON sends "external". If it is on, the new word is also
        // applied at once.
        c.state.*kept = *word;
        if (StateWord(c, name) != u"off") {
            Apply(c, QJsonObject{{name, *word}});
        }
    };
}

ScpiHandler QueryKept(QString name, QList<Word> words, QString ScpiServerState::*kept)
{
    return [name, words, kept](ScpiContext& c) {
        if (NoParameters(c) && Connected(c)) {
            const QString now = StateWord(c, name);
            // While the function is on, the word in the state is answered even if the kept one
            // differs; the kept word itself is not updated.
            c.reply(WordReply(words, now == u"off" ? c.state.*kept : now));
        }
    };
}

// Several rows may act on one state name: AM:STATe and AM:SOURce both use "am", and the two keying
// switches both use "keying".
QList<ScpiHeader> SettingHeaders()
{
    const QString hz = QStringLiteral("<Hz>|MIN|MAX (HZ, KHZ, MHZ)");
    // These two makers serve rows whose set and query take the same number row or word list.
    // Switches and kept words are written out below, since their set and query need different
    // arguments.
    const auto number = [](const QString& pattern, const QString& values, const QString& meaning,
                           NumberRow row) {
        return ScpiHeader{pattern, values, meaning, row.name, SetNumber(row), QueryNumber(row)};
    };
    const auto words = [](const QString& pattern, const QString& meaning, const QString& name,
                          const QList<Word>& w) {
        return ScpiHeader{pattern, WordsHelp(w),     meaning,
                          name,    SetWord(name, w), QueryWord(name, w)};
    };
    const auto notOff = [](const QString& word) { return word != u"off"; };
    return {
        number("[SOURce]:FREQuency:[CW]", hz, "the frequency",
               {"frequency", Quantity::Frequency, FrequencyLimits}),
        number("[SOURce]:VOLTage:[AMPLitude]", "<V>|MIN|MAX (V, MV; VPP, VRMS name the unit)",
               "the output level, in the unit of VOLTage:UNIT without a suffix",
               {"level", Quantity::Level, LevelLimits}),
        words("[SOURce]:VOLTage:UNIT", "the level's unit; the level is converted", "unit",
              kUnitWords),
        number("[SOURce]:VOLTage:OFFSet", "<V>|MIN|MAX (V, MV)",
               "the DC offset, held to the level's range; 0 switches it off",
               {"offset", Quantity::Voltage, OffsetLimits}),
        words("[SOURce]:FUNCtion:[SHAPe]", "the waveform; NOISe is white noise", "waveform",
              kWaveformWords),
        {"OUTPut:[STATe]", "ON|OFF|1|0", "the output switch", "output",
         SetSwitch("output", [](ScpiContext&) { return QStringLiteral("on"); }),
         QuerySwitch("output", [](const QString& w) { return w == u"on"; })},
        {"[SOURce]:AM:STATe", "ON|OFF|1|0", "amplitude modulation from AM:SOURce", "am",
         SetSwitch("am", [](ScpiContext& c) { return c.state.amSource; }),
         QuerySwitch("am", notOff)},
        {"[SOURce]:AM:SOURce", WordsHelp(kSourceWords),
         "the AM source: internal at 1 kHz, or external", "am",
         SetKept("am", kSourceWords, &ScpiServerState::amSource),
         QueryKept("am", kSourceWords, &ScpiServerState::amSource)},
        number("[SOURce]:AM:DEPTh", "<%>|MIN|MAX (PCT)", "the AM depth, in whole percent",
               {"depth", Quantity::Percent, DepthLimits}),
        {"[SOURce]:FSKey:STATe", "ON|OFF|1|0", "frequency shift keying; switches AM off", "keying",
         SetSwitch("keying", [](ScpiContext&) { return QStringLiteral("fsk"); }),
         QuerySwitch("keying", [](const QString& w) { return w == u"fsk"; })},
        number("[SOURce]:FSKey:CARRier", hz, "the FSK carrier frequency",
               {"carrier", Quantity::Frequency, FrequencyLimits}),
        number("[SOURce]:FSKey:FREQuency", hz, "the FSK hop frequency",
               {"hop", Quantity::Frequency, FrequencyLimits}),
        {"[SOURce]:PSK:STATe", "ON|OFF|1|0", "phase shift keying; switches AM off", "keying",
         SetSwitch("keying", [](ScpiContext&) { return QStringLiteral("psk"); }),
         QuerySwitch("keying", [](const QString& w) { return w == u"psk"; })},
        number("[SOURce]:PSK:PHASe0", "<deg>|MIN|MAX (DEG)", "the PSK phase 0",
               {"phase0", Quantity::Degrees, PhaseLimits}),
        number("[SOURce]:PSK:PHASe1", "<deg>|MIN|MAX (DEG)", "the PSK phase 1",
               {"phase1", Quantity::Degrees, PhaseLimits}),
        {"[SOURce]:SWEep:STATe", "ON|OFF|1|0", "the frequency sweep, spaced as SWEep:SPACing",
         "sweep", SetSwitch("sweep", [](ScpiContext& c) { return c.state.sweepSpacing; }),
         QuerySwitch("sweep", notOff)},
        {"[SOURce]:SWEep:SPACing", WordsHelp(kSpacingWords), "the sweep's spacing", "sweep",
         SetKept("sweep", kSpacingWords, &ScpiServerState::sweepSpacing),
         QueryKept("sweep", kSpacingWords, &ScpiServerState::sweepSpacing)},
        number("[SOURce]:FREQuency:STARt", hz, "the sweep's start frequency",
               {"start", Quantity::Frequency, FrequencyLimits}),
        number("[SOURce]:FREQuency:STOP", hz, "the sweep's stop frequency",
               {"stop", Quantity::Frequency, FrequencyLimits}),
        number("[SOURce]:SWEep:TIME", "<s>|MIN|MAX (S, MS)", "the sweep time",
               {"time", Quantity::Seconds, TimeLimits}),
        words("[SOURce]:MODE",
              "free-running, gated on a high or low level, triggered on the rising or falling "
              "slope",
              "mode", kModeWords),
        words("ROSCillator:SOURce", "the 10 MHz reference oscillator", "reference", kSourceWords),
    };
}
} // namespace

const QList<ScpiHeader>& ScpiHeaders()
{
    // Built once, on first use. The word lists above must be initialised by then, so this must not
    // be called from a static initialiser in another source file.
    static const QList<ScpiHeader> headers = [] {
        QList<ScpiHeader> all = CommonHeaders();
        // This order is also the order of the help and of the search in run(), where the first
        // fitting row wins.
        all << SettingHeaders() << SystemHeaders();
        return all;
    }();
    return headers;
}

// Gives two lines for each header, the form with its values and then the meaning. "[?]" marks a
// header that can be set and queried, "?" one that can only be queried.
QStringList ScpiHeaderHelp()
{
    QStringList lines;
    for (const ScpiHeader& h : ScpiHeaders()) {
        QString form = PatternText(h.pattern);
        if (h.set && h.query) {
            form += QStringLiteral("[?]");
        } else if (h.query) {
            form += u'?';
        }
        // The -30 pads the form on the right to 30 columns so that the values line up. A row
        // without values would end in blanks, which the loop drops.
        QString line = QStringLiteral("  %1 %2").arg(form, -30).arg(h.values);
        while (line.endsWith(u' ')) {
            line.chop(1);
        }
        lines << line;
        lines << QStringLiteral("      %1").arg(h.meaning);
    }
    return lines;
}

QByteArray ScpiCommandTree::run(const QByteArray& line, ScpiSession& session)
{
    const ScpiMessage message = ParseProgramMessage(line);
    QList<QByteArray> replies;
    // The branch of the last tree header found: its path less the last mnemonic. After "SWE:TIME
    // 2" it holds SWE, so a following "SPAC LIN" is looked up as SWE:SPAC.
    QStringList prefix;
    for (const ScpiCommand& command : message.commands) {
        const ScpiHeader* found = nullptr;
        QStringList path = command.mnemonics;
        const auto lookUp = [&](const QStringList& p) -> const ScpiHeader* {
            for (const ScpiHeader& h : ScpiHeaders()) {
                const bool common = h.pattern.startsWith(u'*');
                if (common != command.common) {
                    continue;
                }
                // The star is cut from the pattern because the mnemonic is compared without it.
                // value(0) gives an empty string for an empty list, where plain indexing would be
                // out of range.
                const bool matches =
                    common ? MnemonicMatches(h.pattern.mid(1), p.value(0)) && p.size() == 1
                           : HeaderMatches(h.pattern, p);
                // A row without the form asked for is passed over, so querying a header that can
                // only be set ends in error -113 as well.
                if (matches && (command.query ? bool(h.query) : bool(h.set))) {
                    return &h;
                }
            }
            return nullptr;
        };
        // After ";" a header goes on from the branch of the one before it.
        if (!command.root && !command.common && !prefix.isEmpty()) {
            found = lookUp(prefix + command.mnemonics);
            if (found != nullptr) {
                // The full path is kept so that the next command goes on from the same branch, not
                // from the shortened header as typed.
                path = prefix + command.mnemonics;
            }
        }
        // Falls back to the top of the tree: in "AM:DEPT 50;FREQ 1000" there is no AM:FREQ, so
        // FREQ is found by itself.
        if (found == nullptr) {
            found = lookUp(command.mnemonics);
        }
        // An unknown header ends only its own command. The branch stays as it was and the rest of
        // the line still runs.
        if (found == nullptr) {
            session.error(-113, QStringLiteral("Undefined header; %1")
                                    .arg(QString::fromLatin1(command.headerText)));
            continue;
        }
        // A star command has no branch, so one placed between two tree headers does not disturb
        // the path of the second.
        if (!command.common) {
            prefix = path.mid(0, path.size() - 1);
        }
        // lookUp has already made sure that the handler called next is set.
        ScpiContext context{command, *found, session, m_service, m_state, replies};
        (command.query ? found->query : found->set)(context);
    }
    // Reported after the loop, so errors from the commands that could be read come before the
    // parse error.
    if (message.error) {
        session.error(message.error->code, message.error->text);
    }
    // Empty when no command replied.
    return replies.join(';');
}
