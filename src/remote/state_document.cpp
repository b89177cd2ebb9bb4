// SPDX-License-Identifier: MIT
#include "remote/state_document.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// The names in the order of SetNames(), which the error texts of ParseAssignment and
// StateAssignments list after "known:".
QStringList KnownNames()
{
    QStringList names;
    for (const SetName& n : SetNames()) {
        names << n.name;
    }
    return names;
}

// A JSON document holds only an array or an object at its top, so the value goes into an array of
// one and the two brackets are cut off again: [null] gives null, and a string keeps its quotes.
QString JsonText(const QJsonValue& v)
{
    QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}
} // namespace

std::optional<QString> ValueText(const QJsonValue& v)
{
    if (v.isString()) {
        return v.toString();
    }
    if (v.isDouble()) {
        // The shortest digits that read back as the same double, so a number gains no rounding on
        // its way through text: 0.1 stays "0.1".
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool()) {
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return std::nullopt;
}

std::optional<AskedValue> ParseAskedValue(const QString& name, const QString& text)
{
    // ask starts as nullptr in SetName and is called here without a check, so a row has to set it.
    const SetName* known = FindSetName(name);
    if (known == nullptr) {
        return std::nullopt;
    }
    const std::optional<AskedValue> asked = known->ask(text);
    // An answer with neither a number nor a word counts as no value. ChangedValues passes an empty
    // text for a value it cannot turn into text, and passes over the name when nothing comes back.
    if (!asked || (asked->word.isEmpty() && !asked->number)) {
        return std::nullopt;
    }
    return asked;
}

// Each text is parsed here only to check it and to get its name in lower case. The change it
// yields is dropped, and StateAssignments parses the value again from the document.
std::optional<QJsonObject> AssignmentDocument(const QStringList& texts, QString& error)
{
    QJsonObject document;
    for (const QString& text : texts) {
        const std::optional<Assignment> parsed = ParseAssignment(text, error);
        if (!parsed) {
            return std::nullopt;
        }
        // Names are compared as ParseAssignment returns them, trimmed and in lower case, so
        // "Level=1" and "level=2" clash. An insert without this check would silently replace the
        // first value.
        if (document.contains(parsed->name)) {
            error = QStringLiteral("%1 is named twice").arg(parsed->name);
            return std::nullopt;
        }
        // The value stays a string with its unit: "frequency=2.5kHz" becomes "frequency":
        // "2.5kHz". For a level this matters, since StateAssignments treats a string and a number
        // differently.
        document.insert(parsed->name, text.mid(text.indexOf(u'=') + 1));
    }
    return document;
}

std::optional<Assignment> ParseAssignment(const QString& text, QString& error)
{
    const qsizetype eq = text.indexOf(u'=');
    // The position is -1 without a sign and 0 with nothing before it, so "level" and "=5" both end
    // here. Only the first sign splits the text; a later one belongs to the value.
    if (eq <= 0) {
        error = QStringLiteral("\"%1\" is not NAME=VALUE").arg(text);
        return std::nullopt;
    }
    const QString name = text.left(eq).trimmed().toLower();
    const QString value = text.mid(eq + 1);
    if (FindSetName(name) == nullptr) {
        error = QStringLiteral("unknown parameter \"%1\" (known: %2)")
                    .arg(name, KnownNames().join(u", "));
        return std::nullopt;
    }
    // Parsing only builds the change. The record stays as it is until ApplyAssignments calls it,
    // so a bad text later in a list cannot leave a record half changed.
    std::optional<SettingChange> apply = FindSetName(name)->parse(value);
    if (!apply) {
        error = QStringLiteral("bad value or unit for %1: \"%2\"").arg(name, value);
        return std::nullopt;
    }
    return Assignment{name, *apply};
}

void ApplyAssignments(const QList<Assignment>& assignments, InstrumentSettings& s,
                      QStringList& hints)
{
    // Each change works on the record the one before it left, so the order of the list counts.
    for (const Assignment& a : assignments) {
        a.apply(s, hints);
    }
    // What the window's refresh runs once more: the range follows the level, the pair fits.
    RunLevelRules(s, hints);
    // A change after the level's may have switched AM on, which halves the highest level, so the
    // cap is taken from the finished record.
    CapLevelForAm(s, hints);
}

QStringList StateLines(const InstrumentSettings& s)
{
    // Twelve significant digits hide the last-digit noise of unit conversions: 0.1 + 0.2 prints as
    // 0.3.
    const auto num = [](double v) { return QString::number(v, 'g', 12); };
    // For AM and keying, value() gives an empty text when the code lies past the list, where an
    // index would be out of bounds.
    return {
        QStringLiteral("waveform: ") + CodeWord(QStringLiteral("waveform"), s.bmSignal),
        QStringLiteral("frequency: ") + num(s.mFreq) + QStringLiteral(" Hz"),
        QStringLiteral("level: ") + num(s.mAmp) +
            (s.tmVPP ? QStringLiteral(" Vpp") : QStringLiteral(" Vrms")),
        QStringLiteral("range: ") + QString::number(s.bmBereich),
        QStringLiteral("offset: ") + num(s.mOffset) + QStringLiteral(" V") +
            (s.tmOffset ? QStringLiteral(" (on)") : QStringLiteral(" (off)")),
        QStringLiteral("output: ") + (s.tmOut ? QStringLiteral("on") : QStringLiteral("off")),
        QStringLiteral("am: ") + QStringList{"off", "external", "internal"}.value(s.bmAmpMod),
        QStringLiteral("depth: ") + QString::number(s.bmAmDepth) + QStringLiteral(" %"),
        QStringLiteral("keying: ") + QStringList{"off", "psk", "fsk"}.value(s.bmFMod),
        QStringLiteral("carrier: ") + num(s.mcFreq) + QStringLiteral(" Hz"),
        QStringLiteral("hop: ") + num(s.mhFreq) + QStringLiteral(" Hz"),
        QStringLiteral("phase0: ") + num(s.mPhasea) + QStringLiteral(" deg"),
        QStringLiteral("phase1: ") + num(s.mPhaseb) + QStringLiteral(" deg"),
        QStringLiteral("sweep: ") + CodeWord(QStringLiteral("sweep"), s.bmWobbel),
        QStringLiteral("start: ") + num(s.msWobbel) + QStringLiteral(" Hz"),
        QStringLiteral("stop: ") + num(s.meWobbel) + QStringLiteral(" Hz"),
        QStringLiteral("time: ") + num(s.mtWobbel) + QStringLiteral(" s"),
        QStringLiteral("mode: ") + CodeWord(QStringLiteral("mode"), s.bmMode),
        QStringLiteral("reference: ") +
            (s.tmIntRef ? QStringLiteral("internal") : QStringLiteral("external")),
    };
}

QJsonObject StateJson(const InstrumentSettings& s)
{
    QJsonObject state;
    for (const SetName& n : SetNames()) {
        state.insert(n.name, n.read(s));
    }
    return state;
}

std::optional<QList<Assignment>> StateAssignments(const QJsonObject& document, QString& error)
{
    // Keys are checked first because the loop that builds the list walks SetNames() and would pass
    // over an unknown one in silence. The error text in parse also needs a known key for its row.
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (FindSetName(it.key()) == nullptr) {
            error = QStringLiteral("unknown key \"%1\" (known: %2)")
                        .arg(it.key(), KnownNames().join(u", "));
            return std::nullopt;
        }
    }
    const auto parse = [&document, &error](const QString& key,
                                           const QString& tail) -> std::optional<Assignment> {
        const QJsonValue v = document.value(key);
        const std::optional<QString> text = ValueText(v);
        std::optional<Assignment> a;
        if (text) {
            // ParseAssignment's own message is dropped: the one below names the key, the value as
            // JSON and what the key takes. Null, an array or an object has no text and gets the
            // same message.
            QString unused;
            a = ParseAssignment(key + u'=' + *text + tail, unused);
        }
        if (!a) {
            error = QStringLiteral("bad value for \"%1\": %2 (takes %3)")
                        .arg(key, JsonText(v), FindSetName(key)->values());
        }
        return a;
    };
    QList<Assignment> assignments;
    // A document is one state, not entries made in turn: the offset and the modulation it
    // replaces must not hold its level down on the way.
    const bool offset = document.contains(QStringLiteral("offset"));
    const bool am = document.contains(QStringLiteral("am"));
    if (offset || am) {
        // This entry has no name, as ApplyAssignments uses only the change. It clears just what
        // the document sets again further on; an offset or AM the document leaves out stays in the
        // record and still limits the level.
        assignments << Assignment{QString(), [offset, am](InstrumentSettings& s, QStringList&) {
                                      if (offset) {
                                          s.mOffset = 0.0;
                                          s.tmOffset = false;
                                      }
                                      if (am) {
                                          s.bmAmpMod = 0;
                                      }
                                  }};
    }
    const bool unit = document.contains(QStringLiteral("unit"));
    const bool level = document.contains(QStringLiteral("level"));
    // Checked ahead so that a bad unit is reported under "unit" and not as a bad level once it is
    // joined to the number. The dereference of the parsed unit below relies on this check too.
    if (unit && level && !parse(QStringLiteral("unit"), {})) {
        return std::nullopt;
    }
    // The rows give the order, not the document, since a QJsonObject sorts its keys by name.
    for (const SetName& n : SetNames()) {
        // With a level present the unit gets no turn of its own; it goes along with the level
        // below.
        if (!document.contains(n.name) || (n.name == u"unit" && level)) {
            continue;
        }
        QString tail;
        if (n.name == u"level" && unit) {
            // A number is in the document's unit, not converted from the instrument's.
            if (document.value(n.name).isDouble()) {
                // A level of 2 with the unit "vpp" is parsed as "level=2vpp".
                tail = document.value(QStringLiteral("unit")).toString();
            } else {
                // A text may name its own unit, and a second one after it would spoil it. The unit
                // is set just before instead, so a text without one is read in the document's
                // unit.
                assignments << *parse(QStringLiteral("unit"), {});
            }
        }
        const std::optional<Assignment> a = parse(n.name, tail);
        if (!a) {
            return std::nullopt;
        }
        assignments << *a;
    }
    return assignments;
}
