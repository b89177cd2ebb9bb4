// SPDX-License-Identifier: MIT
#include "cli/ctl_help.h"

#include "cli/ctl_generate.h"
#include "remote/state_document.h"

namespace {
// The column the examples' comments start in.
constexpr qsizetype kCommentColumn = 52;

// One row of the examples: the command as typed, and the remark printed after it. A row without a
// remark holds an empty string and not a null pointer, because CtlExamples looks at its first
// character.
struct Example
{
    const char* line;
    const char* comment;
};

// clang-format off
constexpr Example kExamples[] = {
    {"tg5740ctl identify", "unit, version, device, baud rate"},
    {"tg5740ctl --device /dev/ttyUSB0 identify --json", ""},
    {"tg5740ctl read --save now.set", "print the state, store it in a file"},
    {"tg5740ctl read --json > state.json", ""},
    {"tg5740ctl set --json state.json", "back to what read --json printed"},
    {R"(echo '{"frequency": 2500, "output": "on"}' | tg5740ctl set --json -)", ""},
    {"tg5740ctl set now.set", "send a settings file, as \"Set\" does"},
    {"tg5740ctl set frequency=2.5kHz level=1Vpp offset=0.1 waveform=square output=on", ""},
    {"tg5740ctl set am=internal depth=30 keying=off", ""},
    {"tg5740ctl memory read 4k -o wave.csv", "address,value rows"},
    {"tg5740ctl --device /dev/ttyUSB0 serve", "SCPI on 127.0.0.1:5025"},
    {"tg5740ctl memory send 16k wave.csv", "or a settings file's table"},
    {"tg5740ctl memory generate 4k sine amplitude=2047 cycles=1 > sine.csv", ""},
    {"tg5740ctl memory generate 16k square duty=25 cycles=8 -o square.csv", ""},
    {R"ex(tg5740ctl memory generate 4k --formula "2047*exp(-5*x)*sin(2*pi*10*x)" --send)ex", ""},
    {R"(python3 -c 'import json, subprocess; s = json.loads(subprocess.check_output()"
     R"(["tg5740ctl", "read", "--json"])); print(s["frequency"], s["waveform"])')", ""},
};
// clang-format on
} // namespace

QString CtlDescription()
{
    // The columns are laid out by hand: descriptions start after 35 characters, and a command too
    // long for that has its description on the next line. New entries have to keep to this for the
    // list to stay aligned.
    return QStringLiteral(
        "Drives a TG5740 generator from scripts.\n\n"
        "Commands:\n"
        "  identify [--json]                find the instrument and print it\n"
        "  read [--json] [--save FILE.set]  read the whole state back\n"
        "  set [--partial] FILE.set         send a settings file, as \"Set\" does; a field\n"
        "                                   it cannot read refuses it, unless --partial\n"
        "  set [--strict] NAME=VALUE ...    change parameters and send them\n"
        "  set --json FILE|-                apply a state as read --json prints it\n"
        "  memory read 4k|16k [-o FILE.csv] read a point memory as CSV\n"
        "  memory send 4k|16k FILE.csv|FILE.set [--pad]\n"
        "                                   send a point memory; a CSV file must fill it\n"
        "                                   unless --pad sends the rest as 0\n"
        "  memory generate 4k|16k SHAPE [NAME=VALUE ...] [-o FILE.csv] [--send]\n"
        "  memory generate 4k|16k --formula EXPR [-o FILE.csv] [--send]\n"
        "                                   compute the whole memory, write it as CSV (with\n"
        "                                   --send send it, and write it only with -o)\n"
        "  serve [--listen ADDRESS] [--tcp-port N] [--allow CIDR]... [--idle S] [--exclusive]\n"
        "                                   serve the instrument as SCPI over TCP (port 5025)\n"
        "                                   until SIGTERM or Ctrl+C; serve --help lists the\n"
        "                                   headers");
}

QStringList CtlExamples()
{
    QStringList lines;
    for (const Example& e : kExamples) {
        QString line = QString::fromUtf8(e.line);
        // Rows without a remark are left unpadded, so no trailing blanks are printed.
        if (*e.comment != '\0') {
            // leftJustified pads but does not cut: "tg5740ctl identify" has 18 characters and gets
            // 34 blanks, while a command longer than the column keeps its full length and the
            // remark follows two blanks later. The "#" makes the remark a shell comment, so a line
            // can be pasted whole.
            line = line.leftJustified(kCommentColumn) + QStringLiteral("  # ") +
                   QString::fromUtf8(e.comment);
        }
        lines << line;
    }
    return lines;
}

// Puts the text together from the tables of the set names, the generate help and the examples, so
// those parts follow a change of the tables by themselves. Only the paragraph on rules and the
// exit statuses are written out here.
QString CtlHelpEpilogue()
{
    // Starts with a line break because CtlMain prints this directly after the parser's own help,
    // with nothing between the two.
    QString text = QStringLiteral("\nNames of set NAME=VALUE, also the keys of read --json and "
                                  "set --json\n(a unit in brackets may be left out):\n");
    for (const SetName& n : SetNames()) {
        // Each name takes two lines, its values beside it and the meaning indented below. The
        // three texts go in with one arg call, so a percent sign with a digit inside the values is
        // not mistaken for a placeholder.
        text += QStringLiteral("  %1=%2\n      %3\n").arg(n.name, n.values(), n.meaning);
    }
    // Describes behaviour that the set command carries out elsewhere, so a change to what it
    // holds, drops or reports has to be followed here by hand. The two line breaks at the end
    // leave an empty line before the generate help.
    text += QStringLiteral(
        "The names of one set are applied as one state, whatever their order. A value the\n"
        "instrument's limits or rules hold or drop is named on stderr with what was asked,\n"
        "what is set and why, and the status is 4; with --strict nothing is sent then. So is\n"
        "a value the state does not send: a frequency with the sweep on or a noise, a depth\n"
        "with AM off, phases without psk, carrier and hop without fsk, the sweep's values\n"
        "with the sweep off (a whole state, as read --json prints it, brings them along).\n\n");
    text += GenerateHelp();
    text += QStringLiteral("\nExamples:\n");
    // Taken from CtlExamples and not from the table, so that the help and other users of the list
    // see the same finished lines; only the indent is added here.
    for (const QString& line : CtlExamples()) {
        text += QStringLiteral("  ") + line + u'\n';
    }
    // These numbers repeat the CtlStatus values 0 to 4 and 130 as plain text, and a new or changed
    // status has to be entered in both places.
    text += QStringLiteral("\nExit status: 0 done, 1 usage, 2 link failure, 3 file failure, "
                           "4 sent, with values changed by the instrument's rules, 130 stopped "
                           "by Ctrl+C.\n");
    return text;
}
