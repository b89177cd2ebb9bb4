// SPDX-License-Identifier: MIT
#include "storage/settings_database.h"

#include "core/dialogs.h"
#include "core/file_name.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "rules/instrument_limits.h"
#include "storage/safe_file.h"
#include "storage/special_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <variant>

namespace {
using Member = std::variant<std::monostate, double InstrumentSettings::*,
                            std::uint8_t InstrumentSettings::*, bool InstrumentSettings::*>;

struct SettingsField
{
    const char* name;
    FieldType type;
    Member member; // none for Version; tmIntRef is never stored
};

// The Settings table, in its field order.
const std::array<SettingsField, 22> kSettingsFields{{
    {"mAmp", FieldType::Double, &InstrumentSettings::mAmp},
    {"bmBereich", FieldType::Byte, &InstrumentSettings::bmBereich},
    {"mFreq", FieldType::Double, &InstrumentSettings::mFreq},
    {"mOffset", FieldType::Double, &InstrumentSettings::mOffset},
    {"tmOffset", FieldType::Boolean, &InstrumentSettings::tmOffset},
    {"tmOut", FieldType::Boolean, &InstrumentSettings::tmOut},
    {"tmIntRef", FieldType::Boolean, &InstrumentSettings::tmIntRef},
    {"bmWobbel", FieldType::Byte, &InstrumentSettings::bmWobbel},
    {"bmSignal", FieldType::Byte, &InstrumentSettings::bmSignal},
    {"bmAmpMod", FieldType::Byte, &InstrumentSettings::bmAmpMod},
    {"bmFMod", FieldType::Byte, &InstrumentSettings::bmFMod},
    {"bmMode", FieldType::Byte, &InstrumentSettings::bmMode},
    {"tmVPP", FieldType::Boolean, &InstrumentSettings::tmVPP},
    {"bmAmDepth", FieldType::Byte, &InstrumentSettings::bmAmDepth},
    {"mcFreq", FieldType::Double, &InstrumentSettings::mcFreq},
    {"mhFreq", FieldType::Double, &InstrumentSettings::mhFreq},
    {"mPhasea", FieldType::Double, &InstrumentSettings::mPhasea},
    {"mPhaseb", FieldType::Double, &InstrumentSettings::mPhaseb},
    {"msWobbel", FieldType::Double, &InstrumentSettings::msWobbel},
    {"meWobbel", FieldType::Double, &InstrumentSettings::meWobbel},
    {"mtWobbel", FieldType::Double, &InstrumentSettings::mtWobbel},
    {"Version", FieldType::Byte, std::monostate{}},
}};

QString TableNotTakenHint(const QString& refusal)
{
    return QStringLiteral("Not loaded: ") + refusal;
}

bool IsReference(const SettingsField& f)
{
    return qstrcmp(f.name, "tmIntRef") == 0;
}

// `reason` when known: "locked by another program".
void ReportSaveFailure(const QString& target, const QString& reason = {})
{
    const QString shown = QDir::toNativeSeparators(target);
    Dialogs().message(QStringLiteral("The file could not be saved:\n%1\nA file of that name "
                                     "that was there before is unchanged.")
                          .arg(reason.isEmpty() ? shown : shown + QStringLiteral(": ") + reason),
                      kSaveSettingsTitle, MessageButtons::Ok);
}

// Makes a new database of `tables` in a temporary file beside `target`, fills it in the
// same connection and transaction, and renames it over the target. A failure leaves the
// old file and says so in a box.
template <typename Fill>
bool ReplaceDatabase(const QString& target, const QList<TableDef>& tables, Fill fill)
{
    // A protected file, a device or a folder is not replaced.
    const SaveTarget destination = ResolveSaveTarget(target);
    if (!destination.refusal.isEmpty() || !destination.regular) {
        ReportSaveFailure(target, !destination.refusal.isEmpty()
                                      ? destination.refusal
                                      : NotRegularReason(destination.path));
        return false;
    }
    RemoveStaleTemporaries(destination.path);
    QString reason;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        // Beside the file itself, so that the rename is atomic also through a link.
        HeldTemporary temporary;
        if (!temporary.create(destination.path, reason)) {
            continue;
        }
        SqlDatabase db;
        bool made =
            db.createInEmptyFile(temporary.path()) && db.setPrivateFile() && db.beginTransaction();
        for (const TableDef& t : tables) {
            made = made && db.createTable(t);
        }
        if (!made) {
            continue; // another temporary; this one goes with its holder
        }
        // The database is made: what fails from here on is the save's, not the attempt's.
        reason.clear();
        bool ok = fill(db) && db.commit();
        if (!ok) {
            db.rollback();
        }
        db.close();
        // The new file was made without the engine's syncs: its bytes reach the disk here,
        // before the rename can bring it in.
        ok = ok && temporary.sync(reason) && temporary.replace(destination.path, reason);
        if (!ok) {
            ReportSaveFailure(target, reason);
        }
        return ok;
    }
    ReportSaveFailure(target, reason);
    return false;
}

bool AddPoint(Recordset& rs, int address, int value)
{
    rs.addNew();
    return rs.setValue(QStringLiteral("ADR"), address) &&
           rs.setValue(QStringLiteral("Value"), value) && rs.update();
}

template <std::size_t N>
bool AddPoints(SqlDatabase& db, QLatin1StringView table, const std::array<std::int16_t, N>& points,
               int count)
{
    Recordset rs(db, QStringLiteral("select * from %1").arg(table), Recordset::Mode::Dynaset);
    if (!rs.isOpen()) {
        return false;
    }
    // Fields in the table's order, which need not be ours.
    const int adr = static_cast<int>(rs.fieldNames().indexOf(QStringLiteral("Adr"), 0));
    std::vector<QVariant> rows;
    rows.reserve(2 * static_cast<std::size_t>(count));
    for (int a = 0; a < count; ++a) {
        const int value = points[static_cast<std::size_t>(a)];
        rows.emplace_back(adr == 0 ? a : value);
        rows.emplace_back(adr == 0 ? value : a);
    }
    return rs.addRows(std::move(rows));
}

QVariant Stored(const InstrumentSettings& s, const SettingsField& f)
{
    if (const auto* d = std::get_if<double InstrumentSettings::*>(&f.member)) {
        return s.**d;
    }
    if (const auto* b = std::get_if<std::uint8_t InstrumentSettings::*>(&f.member)) {
        return static_cast<int>(s.**b);
    }
    if (const auto* t = std::get_if<bool InstrumentSettings::*>(&f.member)) {
        return s.**t ? -1 : 0;
    }
    return kSettingsVersion;
}

// Values as they come from a file that may not be ours: only what fits is taken.
std::optional<qlonglong> IntegerOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
            return static_cast<qlonglong>(d);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> DoubleOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (const std::optional<qlonglong> i = IntegerOf(v)) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

bool Take(InstrumentSettings& s, const SettingsField& f, const QVariant& v)
{
    if (const auto* d = std::get_if<double InstrumentSettings::*>(&f.member)) {
        const std::optional<double> value = DoubleOf(v);
        if (value) {
            s.** d = *value;
        }
        return value.has_value();
    }
    if (const auto* b = std::get_if<std::uint8_t InstrumentSettings::*>(&f.member)) {
        const std::optional<qlonglong> value = IntegerOf(v);
        if (value && *value >= 0 && *value <= 255) {
            s.** b = static_cast<std::uint8_t>(*value);
            return true;
        }
        return false;
    }
    if (const auto* t = std::get_if<bool InstrumentSettings::*>(&f.member)) {
        const std::optional<qlonglong> value = IntegerOf(v);
        if (value) {
            s.** t = *value != 0;
        }
        return value.has_value();
    }
    return true;
}

// A field's value as a message shows it: text quoted and cut short.
QString ShownValue(const QVariant& v)
{
    constexpr qsizetype kMaxShown = 24;
    if (v.isNull()) {
        return QStringLiteral("NULL");
    }
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("a blob of %1 bytes").arg(v.toByteArray().size());
    case QMetaType::QString: {
        const QString text = v.toString();
        return u'\'' +
               (text.size() > kMaxShown ? text.left(kMaxShown) + QStringLiteral("...") : text) +
               u'\'';
    }
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return v.toString();
    }
}

// Reads one point table; false when anything in it did not fit. `failed` is set when the
// table is there but could not be read; values beyond the instrument's range are held to it
// and counted in `held`. A row that is no point (an address or value that is text, NULL or
// not whole) refuses the whole table, `points` stay as they were and `refusal` names it.
template <std::size_t N>
bool ReadPoints(SqlDatabase& db, QLatin1StringView table, std::array<std::int16_t, N>& points,
                bool& opened, bool& failed, int& held, QString& refusal)
{
    Recordset rs(db, QStringLiteral("select * from %1").arg(table), Recordset::Mode::ForwardOnly);
    failed = failed || rs.failed();
    opened =
        rs.isOpen() && rs.hasField(QStringLiteral("ADR")) && rs.hasField(QStringLiteral("Value"));
    if (!opened) {
        return false;
    }
    // Into a copy: a refused table leaves the memory as it was.
    const auto copy = std::make_unique<std::array<std::int16_t, N>>(points);
    int heldHere = 0;
    const int adrField = rs.fieldIndex(QStringLiteral("ADR"));
    const int valueField = rs.fieldIndex(QStringLiteral("Value"));
    int row = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        ++row;
        std::optional<qlonglong> a = rs.integer(adrField);
        std::optional<qlonglong> v = rs.integer(valueField);
        // Whole numbers stored otherwise (as reals) are taken as they always were.
        a = a ? a : IntegerOf(rs.value(adrField));
        v = v ? v : IntegerOf(rs.value(valueField));
        if (!a || !v) {
            refusal = QStringLiteral("%1 row %2 is not a point (Adr %3, Value %4)")
                          .arg(table)
                          .arg(row)
                          .arg(ShownValue(rs.value(adrField)), ShownValue(rs.value(valueField)));
            failed = failed || rs.failed();
            return false;
        }
        if (*a < 0 || *a >= static_cast<qlonglong>(N)) {
            continue; // addresses beyond the memory are skipped, as they always were
        }
        const qlonglong value = std::clamp<qlonglong>(*v, kPointMin, kPointMax);
        if (value != *v) {
            ++heldHere;
        }
        (*copy)[static_cast<std::size_t>(*a)] = static_cast<std::int16_t>(value);
    }
    // Read row by row, the damage shows only when the read gets there.
    failed = failed || rs.failed();
    if (rs.failed()) {
        return false;
    }
    points = *copy;
    held += heldHere;
    return true;
}

// The coded fields, which take their defaults when a file holds a code outside their list.
bool IsCode(const SettingsField& f)
{
    return f.type == FieldType::Byte &&
           std::get_if<std::uint8_t InstrumentSettings::*>(&f.member) &&
           qstrcmp(f.name, "bmAmDepth") != 0 && qstrcmp(f.name, "bmBereich") != 0;
}

// Takes the record's fields from the settings row; the names of those that could not be
// taken go to `unread`. False when there was one.
// `stored` gets the settings as the file holds them, before they are held to the limits.
bool TakeSettings(const Recordset& rs, InstrumentSettings& settings, QStringList& hints,
                  QStringList& unread, InstrumentSettings& stored)
{
    for (const SettingsField& f : kSettingsFields) {
        if (IsReference(f) || std::holds_alternative<std::monostate>(f.member)) {
            continue;
        }
        if (!Take(settings, f, rs.value(QString::fromLatin1(f.name).toLower()))) {
            unread << QString::fromLatin1(f.name);
        }
    }
    const InstrumentSettings taken = settings;
    stored = taken;
    HoldToInstrumentLimits(settings, hints);
    for (const SettingsField& f : kSettingsFields) {
        const auto* code = std::get_if<std::uint8_t InstrumentSettings::*>(&f.member);
        if (IsCode(f) && settings.**code != taken.**code &&
            !unread.contains(QString::fromLatin1(f.name))) {
            unread << QString::fromLatin1(f.name);
        }
    }
    return unread.isEmpty();
}
} // namespace

TableDef PointTable(const QString& name)
{
    return {name,
            {{QStringLiteral("Adr"), FieldType::Integer},
             {QStringLiteral("Value"), FieldType::Integer}}};
}

TableDef SettingsTable()
{
    TableDef t{QStringLiteral("Settings"), {}};
    for (const SettingsField& f : kSettingsFields) {
        t.fields.append({QString::fromLatin1(f.name), f.type});
    }
    return t;
}

bool WriteSettingsDatabase(const QString& fileName, const InstrumentSettings& settings,
                           const Arb4Memory& arb4, const Arb16Memory& arb16)
{
    return ReplaceDatabase(
        TrimmedFileName(fileName),
        {PointTable(kArb4ConstructionTable), PointTable(kArb16ConstructionTable),
         PointTable(kArb4Table), PointTable(kArb16Table), SettingsTable()},
        [&](SqlDatabase& db) {
            if (!AddPoints(db, kArb4Table, arb4, kArb4StoredPoints) ||
                !AddPoints(db, kArb16Table, arb16, kArb16StoredPoints)) {
                return false;
            }
            Recordset rs(db, QStringLiteral("select * from settings"), Recordset::Mode::Dynaset);
            rs.addNew();
            for (const SettingsField& f : kSettingsFields) {
                if (!IsReference(f) &&
                    !rs.setValue(QString::fromLatin1(f.name).toLower(), Stored(settings, f))) {
                    return false;
                }
            }
            return rs.update();
        });
}

ReadOutcome ReadSettingsDatabase(const QString& fileName, InstrumentSettings& settingsTaken,
                                 Arb4Memory& arb4Taken, Arb16Memory& arb16Taken,
                                 SettingsFileContents* found)
{
    const QString path = TrimmedFileName(fileName);
    // Read into copies, taken only when the whole file could be read.
    InstrumentSettings settings = settingsTaken;
    const auto arb4 = std::make_unique<Arb4Memory>(arb4Taken);
    const auto arb16 = std::make_unique<Arb16Memory>(arb16Taken);
    SettingsFileContents contents;
    QString problem;
    QStringList hints;
    int held = 0;
    ReadOutcome outcome = ReadOutcome::Complete;
    {
        SqlDatabase db;
        if (!db.open(path, true)) {
            if (db.openProblem() == OpenProblem::NotADatabase) {
                outcome = ReadOutcome::NotASettingsFile;
            } else {
                outcome = ReadOutcome::NotOpened;
                problem = db.openProblemText();
            }
        } else {
            bool complete = true;
            Recordset rs(db, QStringLiteral("select * from settings"), Recordset::Mode::Snapshot);
            bool failed = rs.failed();
            const bool settingsOpen = rs.isOpen() && rs.recordCount() > 0;
            if (settingsOpen) {
                const std::optional<qlonglong> version =
                    IntegerOf(rs.value(QStringLiteral("version")));
                if (version && *version == kSettingsVersion) {
                    complete =
                        TakeSettings(rs, settings, hints, contents.unreadFields, contents.stored) &&
                        complete;
                    contents.settings = true;
                }
            } else {
                complete = false;
            }
            complete = ReadPoints(db, kArb4Table, *arb4, contents.arb4, failed, held,
                                  contents.arb4Refusal) &&
                       complete;
            complete = ReadPoints(db, kArb16Table, *arb16, contents.arb16, failed, held,
                                  contents.arb16Refusal) &&
                       complete;
            if (failed) {
                outcome = ReadOutcome::Unreadable;
            } else if (!settingsOpen && !contents.arb4 && !contents.arb16) {
                outcome = ReadOutcome::NotASettingsFile;
            } else if (!complete) {
                outcome = ReadOutcome::Partial;
            }
        }
    }
    const QString shown = QDir::toNativeSeparators(path);
    if (outcome == ReadOutcome::NotOpened) {
        contents = {};
        contents.problem = problem;
        ShowHint(QStringLiteral("Settings file %1: %2").arg(problem, shown));
    } else if (outcome == ReadOutcome::Unreadable || outcome == ReadOutcome::NotASettingsFile) {
        contents = {};
        ShowHint((outcome == ReadOutcome::Unreadable
                      ? QStringLiteral("The settings file could not be read: ")
                      : QStringLiteral("Not a settings file: ")) +
                 shown);
    } else {
        settingsTaken = settings;
        arb4Taken = *arb4;
        arb16Taken = *arb16;
        for (const QString& hint : std::as_const(hints)) {
            ShowHint(hint);
        }
        if (held > 0) {
            ShowHint(QStringLiteral("%1 point value(s) held to %2").arg(held).arg(kPointRangeText));
        }
        if (outcome == ReadOutcome::Partial) {
            ShowHint(QStringLiteral("Part of the settings file could not be read: ") + shown);
        }
        // Last, so that the line keeps it: which table was left as it was, and why.
        for (const QString& refusal : {contents.arb4Refusal, contents.arb16Refusal}) {
            if (!refusal.isEmpty()) {
                ShowHint(TableNotTakenHint(refusal));
            }
        }
    }
    if (found != nullptr) {
        *found = contents;
    }
    View().refreshFromRecord();
    return outcome;
}

bool ReadMemoryTables(const QString& fileName, Arb4Memory& arb4Taken, Arb16Memory& arb16Taken)
{
    SqlDatabase db;
    if (!db.open(TrimmedFileName(fileName), true)) {
        return false;
    }
    // Read into copies: a table the engine fails on half-way leaves both memories as they were.
    auto arb4 = std::make_unique<Arb4Memory>(arb4Taken);
    auto arb16 = std::make_unique<Arb16Memory>(arb16Taken);
    bool arb4Open = false;
    bool arb16Open = false;
    bool failed = false;
    int held = 0;
    QString arb4Refusal;
    QString arb16Refusal;
    const bool arb4Complete =
        ReadPoints(db, kArb4Table, *arb4, arb4Open, failed, held, arb4Refusal);
    const bool arb16Complete =
        ReadPoints(db, kArb16Table, *arb16, arb16Open, failed, held, arb16Refusal);
    if (failed) {
        return false;
    }
    arb4Taken = *arb4;
    arb16Taken = *arb16;
    if (held > 0) {
        ShowHint(QStringLiteral("%1 point value(s) held to %2").arg(held).arg(kPointRangeText));
    }
    for (const QString& refusal : {arb4Refusal, arb16Refusal}) {
        if (!refusal.isEmpty()) {
            ShowHint(TableNotTakenHint(refusal));
        }
    }
    return arb4Complete && arb16Complete;
}

bool WriteArbTables(const QString& fileName)
{
    return ReplaceDatabase(
        TrimmedFileName(fileName), {PointTable(kArb4Table), PointTable(kArb16Table)},
        [](SqlDatabase& db) {
            const QString select = QStringLiteral("select * from %1");
            Recordset arb4(db, select.arg(kArb4Table), Recordset::Mode::Dynaset);
            Recordset arb16(db, select.arg(kArb16Table), Recordset::Mode::Dynaset);
            return AddPoint(arb4, 0, 0) && AddPoint(arb4, kArb4LastConstruction, 0) &&
                   AddPoint(arb16, 0, 0) && AddPoint(arb16, kArb16LastConstruction, 0);
        });
}
