// SPDX-License-Identifier: MIT
// tg5740ctl: the generator from scripts, on the same libraries as the window.
#include "cli/ctl_main.h"

#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "cli/ctl_hand_over.h"
#include "cli/ctl_help.h"
#include "cli/ctl_serve_options.h"
#include "core/app_state.h"
#include "core/operation.h"
#include "link/serial_transport.h"
#include "storage/default_settings_file.h"
#include "storage/safe_file.h"
#include "storage/special_file.h"
#include "transfer/arb_transfer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {
// Parses the command line, settles which program runs the command, fills the shared state and runs
// one subcommand, whose status becomes that of the tool. A null FullCommands pointer means the
// network and sound-file commands are handed to the helper program; otherwise they are called
// through it. Settings are layered, with stored defaults first and options over them. Ctrl+C only
// sets a flag, which InterruptWatch polls from the event loop and turns into a stop request or an
// immediate exit.
void OnInterrupt(int)
{
    // A signal can arrive in the middle of any call, so nothing more than this store is done here;
    // the work is left to the poll.
    g_interrupted = 1;
}
// A Ctrl+C is noticed at most about this long after it is pressed, as long as the event loop gets
// to run.
constexpr std::chrono::milliseconds kInterruptPoll{50};
// A transfer asked to stop gets this long to finish its point, besides the time the line
// needs for what is still queued; an instrument that holds it up does not keep the tool
// from ending.
constexpr std::chrono::milliseconds kStopGrace{500};
// Besides the queue: the point in progress and the closing "are", with room.
constexpr qint64 kStopTailBytes = 256;

// A send stops with up to kMaxQueuedBytes ahead of the line: at the slower rates they take
// longer than kStopGrace, and the line that tells where it stopped comes after them.
std::chrono::milliseconds StopGrace(bool sending)
{
    // Without a send under way there is no queue to wait for, so the fixed time is enough.
    if (!sending) {
        return kStopGrace;
    }
    // The line time depends on the rate in force, so it is worked out at each call. Rounding up to
    // whole milliseconds keeps the grace from falling short of it.
    return kStopGrace + std::chrono::ceil<std::chrono::milliseconds>(
                            LineTimeFor(App().BaudRate, kMaxQueuedBytes + kStopTailBytes));
}

// The rates the instrument can be set to, as the help and the refusal name them.
QString OfferedRates()
{
    QStringList rates;
    // The same list is used by the check in applyLinkOptions, so the help and the refusal cannot
    // name a rate that the check turns down.
    for (const std::int32_t rate : kFallbackBaudRates) {
        rates << QString::number(rate);
    }
    return rates.join(QStringLiteral(", "));
}

// A rate the instrument cannot be set to would only fail later, as a silent instrument.
int RefusedRate(const QString& value)
{
    // Shows the value as it was typed, since it may not be a number at all. It does not go through
    // Usage: the rates are named right here, so a pointer to --help would add nothing.
    PrintError(QStringLiteral("--baud %1 is not a rate the instrument offers (%2)")
                   .arg(value, OfferedRates()));
    return kUsage;
}

// The options beside the command and its arguments.
struct CommandLine
{
    // The options are members so that registering, reading and checking use the same objects. A
    // new one must also be named in describe, or the parser rejects it as unknown.
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Com port 1..4."),
                            QStringLiteral("N")};
    QCommandLineOption device{QStringLiteral("device"),
                              QStringLiteral("Serial device to use for the port."),
                              QStringLiteral("PATH")};
    QCommandLineOption baud{QStringLiteral("baud"),
                            QStringLiteral("Baud rate to try first: %1.").arg(OfferedRates()),
                            QStringLiteral("RATE")};
    // The range is spelled out here and again in the refusal, while the check uses kPauseMinMs and
    // kPauseMaxMs; a change of those has to reach both texts.
    QCommandLineOption pause{QStringLiteral("pause"),
                             QStringLiteral("Pause after each command, 1 to 10000 ms (5)."),
                             QStringLiteral("MS")};
    QCommandLineOption fastReads{
        QStringLiteral("fast-reads"),
        QStringLiteral("Reads ask each next question as soon as the answer is in, without the "
                       "pause (setting commands keep it).")};
    QCommandLineOption quiet{
        QStringLiteral("quiet"),
        QStringLiteral("No progress, no warnings (set still names the values the rules changed).")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Print as JSON; set takes a JSON state from FILE "
                                           "(- for standard input).")};
    QCommandLineOption save{QStringLiteral("save"),
                            QStringLiteral("Also store the state in a settings file."),
                            QStringLiteral("FILE")};
    // Both spellings belong to one option object, so a lookup through it finds -o as well as
    // --output.
    QCommandLineOption output{QStringList{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("Write the memory as CSV (- for stdout)."),
                              QStringLiteral("FILE")};
    QCommandLineOption formula{QStringLiteral("formula"),
                               QStringLiteral("memory generate: the value at each address."),
                               QStringLiteral("EXPR")};
    QCommandLineOption strict{QStringLiteral("strict"),
                              QStringLiteral("set: send nothing when the instrument's rules would "
                                             "change a value (status 4).")};
    QCommandLineOption pad{QStringLiteral("pad"),
                           QStringLiteral("memory send: fill the addresses a CSV file leaves out "
                                          "with 0.")};
    QCommandLineOption send{QStringLiteral("send"),
                            QStringLiteral("memory generate, memory import: send the memory at "
                                           "once.")};
    QCommandLineOption channel{QStringLiteral("channel"),
                               QStringLiteral("memory import: the channel or value column, by "
                                              "number from 1 or by name (the first)."),
                               QStringLiteral("N|NAME")};
    QCommandLineOption resample{QStringLiteral("resample"),
                                QStringLiteral("memory import: sinc (libsamplerate's best, the "
                                               "default), linear, or none (samples as they "
                                               "are, cut or padded with 0)."),
                                QStringLiteral("HOW")};
    QCommandLineOption scale{QStringLiteral("scale"),
                             QStringLiteral("memory import: peak (the largest value to +-2047, "
                                            "the default), raw (as the values are: sound's "
                                            "+-1.0 to +-2047), or FACTOR points per unit."),
                             QStringLiteral("HOW")};
    QCommandLineOption wavRate{QStringLiteral("rate"),
                               QStringLiteral("memory export FILE.wav: the sample rate (the "
                                              "memory's size times the frequency, else 48000)."),
                               QStringLiteral("HZ")};
    // Kept as a set of its own, because the server reads these straight from the parser and they
    // do not pass through CtlOptions.
    ServeOptionSet serve;
    QCommandLineOption partial{QStringLiteral("partial"),
                               QStringLiteral("set FILE.set: send a file with unreadable "
                                              "fields, those keeping their defaults.")};

    void describe(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(CtlDescription());
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({port, device, baud, pause, fastReads, quiet, json, save, output, strict,
                           pad, formula, send, partial, channel, resample, scale, wavRate});
        // Registered whatever the command is: a serve line has to parse without an error here even
        // when it is only going to be handed over.
        parser.addOptions(serve.all());
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    }

    // Copies what was given into plain values, so that the subcommands need not know the parser.
    // An option that is absent stays nullopt, which differs from one given with an empty value:
    // --save "" yields an empty string. Which options fit which command is not checked here.
    CtlOptions commandOptions(const QCommandLineParser& parser) const
    {
        CtlOptions options;
        options.quiet = parser.isSet(quiet);
        options.json = parser.isSet(json);
        if (parser.isSet(save)) {
            options.save = parser.value(save);
        }
        if (parser.isSet(output)) {
            options.output = parser.value(output);
        }
        if (parser.isSet(formula)) {
            options.formula = parser.value(formula);
        }
        options.send = parser.isSet(send);
        // Each pair links an option to the field it fills, and the loop writes through the second
        // pointer. The fields point into `options`, which is returned only after the loop.
        for (const auto& [option, value] :
             {std::pair{&channel, &options.channel}, std::pair{&resample, &options.resample},
              std::pair{&scale, &options.scale}, std::pair{&wavRate, &options.rate}}) {
            if (parser.isSet(*option)) {
                *value = parser.value(*option);
            }
        }
        options.partial = parser.isSet(partial);
        options.strict = parser.isSet(strict);
        options.pad = parser.isSet(pad);
        return options;
    }

    // --port, --device, --baud, --pause and --fast-reads into the state; a usage status for a wrong
    // value.
    std::optional<int> applyLinkOptions(const QCommandLineParser& parser) const
    {
        AppState& state = App();
        // The port has to be settled before --device, which is tied to its number.
        if (parser.isSet(port)) {
            bool ok = false;
            const int n = parser.value(port).toInt(&ok);
            // toInt reports text such as "2x" through `ok`; 0 and 5 are numbers but out of range.
            // Both get the same refusal.
            if (!ok || n < 1 || n > 4) {
                return Usage(QStringLiteral("--port takes 1 to 4"));
            }
            state.PortNumber = static_cast<std::int16_t>(n);
        }
        if (parser.isSet(device)) {
            // With --port 2 --device /dev/ttyUSB0 this sets TG5740_PORT2 to that path. Without
            // --port the number is the stored or built-in one. Only the environment of this
            // process changes.
            qputenv(QByteArray("TG5740_PORT" + QByteArray::number(state.PortNumber)).constData(),
                    parser.value(device).toLocal8Bit());
        }
        if (parser.isSet(baud)) {
            bool ok = false;
            const int rate = parser.value(baud).toInt(&ok);
            // Stricter than for a stored rate: LoadStoredPort asks only for a value above 0,
            // whereas a typed one has to be in the list.
            if (!ok || std::ranges::find(kFallbackBaudRates, rate) == kFallbackBaudRates.end()) {
                return RefusedRate(parser.value(baud));
            }
            state.BaudRate = rate;
        }
        if (parser.isSet(pause)) {
            bool ok = false;
            const int ms = parser.value(pause).toInt(&ok);
            if (!ok || ms < kPauseMinMs || ms > kPauseMaxMs) {
                return Usage(QStringLiteral("--pause takes 1 to 10000 ms"));
            }
            state.SendDelayMs = ms;
        }
        // Assigned in any case, so without the option it becomes false whatever it was before.
        state.FastReads = parser.isSet(fastReads);
        // An empty result means go on; a value is the exit status to return.
        return std::nullopt;
    }
};

// Ctrl+C stops a transfer after the point in progress and ends anything else at once; the
// pauses after commands and the waits for replies let the check run.
class InterruptWatch
{
public:
    explicit InterruptWatch(ConsoleView& view) : m_view(view)
    {
        // The empty braces set all fields to zero, sa_flags included. Without SA_RESTART a
        // blocking read or wait is broken off by the signal and gets the chance to look at the
        // flag.
        struct sigaction action
        {
        };
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        // A wait on a FIFO or a terminal runs outside the event loop: it looks itself.
        SetFileWaitStop([] { return g_interrupted != 0; });
        // The timer is both the sender and the context, so the connection goes away with the watch
        // and poll cannot run on a destroyed object.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start(kInterruptPoll);
    }

private:
    void poll()
    {
        // Checked on each tick and not only on a new Ctrl+C, because this is what ends a transfer
        // that was asked to stop but hangs. The limit is worked out anew each time, with the
        // longer one for a send.
        if (m_stopAsked.isValid() && TransferRunning() &&
            m_stopAsked.elapsed() > StopGrace(m_view.sending()).count()) {
            std::_Exit(kStopped);
        }
        if (g_interrupted == 0) {
            return;
        }
        // Cleared so that the next Ctrl+C can be told from this one.
        g_interrupted = 0;
        // The first press during a transfer asks it to stop and starts the clock. A second press
        // while it still runs finds the clock valid and ends the tool at once with 130. With no
        // transfer running, the first press already does so.
        if (TransferRunning() && !m_stopAsked.isValid()) {
            RequestStop();
            m_view.noteStopAsked();
            m_stopAsked.start();
        } else {
            // _Exit skips destructors and exit handlers. The poll may be running inside an event
            // loop nested in the command, and this leaves without returning through it.
            std::_Exit(kStopped);
        }
    }

    // Held by reference, so the view has to outlive the watch; CtlMain declares it first for that
    // reason.
    ConsoleView& m_view;
    QTimer m_timer;
    // Invalid until the first stop request, and so also the mark that one has been made.
    QElapsedTimer m_stopAsked;
};

// The subcommands tg5740ctl-full runs: serve, memory import and memory export.
bool NeedsFullTool(const QStringList& args)
{
    // value() gives an empty string where an argument is missing, so "memory" alone is not counted
    // here and goes to RunMemory.
    return args.value(0) == u"serve" ||
           (args.value(0) == u"memory" &&
            (args.value(1) == u"import" || args.value(1) == u"export"));
}

// `full` is there for every command NeedsFullTool names: tg5740ctl handed them over.
int RunCommand(const QStringList& args, const CtlOptions& options, ConsoleView& view,
               const FullCommands* full)
{
    const QString command = args.value(0);
    if (command == u"identify") {
        return RunIdentify(args, options);
    }
    if (command == u"read") {
        return RunRead(args, options);
    }
    if (command == u"set") {
        return RunSet(args, options);
    }
    // Import and export have to be tested before the plain memory case below, which would
    // otherwise take them too.
    if (command == u"memory" && args.value(1) == u"import") {
        return full->runMemoryImport(args, options, view);
    }
    if (command == u"memory" && args.value(1) == u"export") {
        return full->runMemoryExport(args, options, view);
    }
    if (command == u"memory") {
        return RunMemory(args, options, view);
    }
    // Kept apart from the unknown command so that a bare call is not answered with an empty name
    // in quotes.
    if (command.isEmpty()) {
        return Usage(QStringLiteral("no command given"));
    }
    return Usage(QStringLiteral("unknown command \"%1\"").arg(command));
}
} // namespace

int CtlMain(int argc, char** argv, const FullCommands* full)
{
    IgnoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tg5740"));
    QCoreApplication::setApplicationName(QStringLiteral("tg5740"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TG5740_VERSION));

    const CommandLine line;
    QCommandLineParser parser;
    line.describe(parser);
    // parse() is used instead of process(), which would print help or errors and exit by itself.
    // Here the hand-over has to be decided first, and a bad line has to end with kUsage.
    if (!parser.parse(QCoreApplication::arguments())) {
        return Usage(parser.errorText());
    }
    const QStringList args = parser.positionalArguments();
    // Only noted for now, because it affects the hand-over: "memory import --help" is answered by
    // this program, "serve --help" by the helper, and "memory import" without --help is handed
    // over.
    const bool help = parser.isSet(QStringLiteral("help"));
    // The help of the whole tool is this program's own; that of serve comes from the server.
    if (full == nullptr && NeedsFullTool(args) && (!help || args.value(0) == u"serve")) {
        return HandOverToFullTool(argv, QFileInfo(DefaultSettingsPath()).absolutePath());
    }
    if (full != nullptr) {
        // Has to happen before LoadStoredPort asks for the path of the defaults file. The folder
        // is empty when the helper was started directly, and the usual one then stays in force.
        if (const QString folder = HandedOverDefaultsFolder(); !folder.isEmpty()) {
            App().DefaultsFolder = folder;
        }
    }
    // `full` cannot be null here: without it, a serve command has already left through the
    // hand-over above.
    if (help && args.value(0) == u"serve") {
        std::printf("%s", qPrintable(full->serveHelp()));
        return kOk;
    }
    if (help) {
        // The help is printed before any stored settings are read or options checked, so it also
        // works next to a wrong --baud.
        std::printf("%s%s", qPrintable(parser.helpText()), qPrintable(CtlHelpEpilogue()));
        return kOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("tg5740ctl %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return kOk;
    }

    const CtlOptions options = line.commandOptions(parser);
    // Dialogs and view are installed before the steps that may report through them. The dialogs
    // are given away with their ownership, while the view stays a local of this function and only
    // its address is passed on.
    InstallDialogs(std::make_unique<ConsoleDialogs>());
    ConsoleView view(options.quiet);
    InstallView(&view);
    // Has to come before applyLinkOptions so that the command line wins: with port 2 and rate 9600
    // stored, --port 3 gives port 3 at 9600.
    LoadStoredPort(options.quiet);
    if (const std::optional<int> usage = line.applyLinkOptions(parser)) {
        return *usage;
    }
    // The application object is the context, so the forwarding lasts until this function returns.
    ForwardHintsAsWarnings(&app, options.quiet);
    if (args.value(0) == u"serve") {
        // The server ends on SIGTERM and Ctrl+C itself, after the unit of work under way.
        return full->runServe(args, parser, line.serve, options.quiet);
    }
    // Created only after the serve branch has left, so its immediate exits do not apply to the
    // server. Being a named local, it keeps polling until RunCommand has returned.
    const InterruptWatch interrupt(view);
    return RunCommand(args, options, view, full);
}
