// SPDX-License-Identifier: MIT
// tg5740ctl hands serve, memory import and memory export to tg5740ctl-full: the same process
// becomes the helper found beside it, which reads the 5740.def beside tg5740ctl; without the
// helper those commands fail with its name and the others still run.
#include "sim_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
constexpr int kWaitMs = 60000;
// Where the port's number is in 5740.def: after the marker and the window's state and place.
constexpr qsizetype kDefaultsPortAt = 15;

bool CopyProgram(const QString& from, const QString& to)
{
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

CtlRun Run(const QString& program, const QString& home, const QStringList& args)
{
    QProcess p;
    UseCtlHome(p, home);
    p.start(program, args);
    CtlRun r;
    if (!p.waitForFinished(kWaitMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

class TestCliHandOver : public QObject
{
    Q_OBJECT
private slots:
    void serveBecomesTheHelperBesideTheTool();
    void missingHelperIsNamed_data();
    void missingHelperIsNamed();
    void otherCommandsNeedNoHelper();

private:
    QTemporaryDir m_home;
};

void TestCliHandOver::serveBecomesTheHelperBesideTheTool()
{
    // The tool and its 5740.def (port 3, not the default 2) in one folder; the helper beside
    // it is a link to a copy in another folder, so that only the tool's folder holds the port.
    QTemporaryDir tool;
    QTemporaryDir elsewhere;
    const QString helper = elsewhere.filePath(QStringLiteral("tg5740ctl-full"));
    const QString ctl = tool.filePath(QStringLiteral("tg5740ctl"));
    QVERIFY(CopyProgram(QStringLiteral(TG5740CTL_FULL_BUILT_PATH), helper));
    QVERIFY(CopyProgram(QStringLiteral(TG5740CTL_BUILT_PATH), ctl));
    QVERIFY(QFile::link(helper, tool.filePath(QStringLiteral("tg5740ctl-full"))));
    QByteArray defaults = ExampleDefaultsFile();
    defaults[kDefaultsPortAt] = 3;
    QVERIFY(WriteFile(tool.filePath(QStringLiteral("5740.def")), defaults));
    SimFixture sim;
    QVERIFY(sim.start(3));

    QProcess serve;
    UseCtlHome(serve, m_home.path());
    serve.start(ctl, {"serve", "--tcp-port", "0", "--fast-reads"});
    QVERIFY(serve.waitForStarted());
    QByteArray start;
    while (!start.contains('\n') && serve.waitForReadyRead(kWaitMs)) {
        start += serve.readAllStandardOutput();
    }
    // One process: the tool became the helper, which signals and exit statuses reach as such.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(serve.processId())).symLinkTarget(),
             QFileInfo(helper).canonicalFilePath());
    QVERIFY2(start.contains(" on " + sim.linkPath().toLocal8Bit() + " at "), start.constData());
    QVERIFY2(start.contains(", fast reads on, SCPI on 127.0.0.1:"), start.constData());
    ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    QVERIFY(serve.waitForFinished(kWaitMs));
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
}

void TestCliHandOver::missingHelperIsNamed_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("serve") << QStringList{"serve", "--tcp-port", "0"};
    QTest::newRow("serve --help") << QStringList{"serve", "--help"};
    QTest::newRow("memory import") << QStringList{"memory", "import", "wave.wav", "4k"};
    QTest::newRow("memory export") << QStringList{"memory", "export", "4k", "wave.npy"};
}

void TestCliHandOver::missingHelperIsNamed()
{
    QFETCH(QStringList, args);
    if (QFileInfo::exists(QStringLiteral(TG5740_LIBEXEC_DIR "/tg5740ctl-full"))) {
        QSKIP("an installed tg5740ctl-full would be found");
    }
    QTemporaryDir tool;
    const QString ctl = tool.filePath(QStringLiteral("tg5740ctl"));
    QVERIFY(CopyProgram(QStringLiteral(TG5740CTL_BUILT_PATH), ctl));
    const CtlRun r = Run(ctl, m_home.path(), QStringList{"--device", "/nonexistent/tty"} + args);
    QCOMPARE(r.status, 3);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: this command needs tg5740ctl-full, which is neither "
                                   "beside %1 nor in %2 (is the package installed whole?)\n")
                        .arg(QFileInfo(tool.path()).canonicalFilePath(),
                             QStringLiteral(TG5740_LIBEXEC_DIR)));
}

void TestCliHandOver::otherCommandsNeedNoHelper()
{
    QTemporaryDir tool;
    const QString ctl = tool.filePath(QStringLiteral("tg5740ctl"));
    QVERIFY(CopyProgram(QStringLiteral(TG5740CTL_BUILT_PATH), ctl));
    // The help is the tool's own and names every subcommand, those handed over too.
    const CtlRun help = Run(ctl, m_home.path(), {"--help"});
    QCOMPARE(help.status, 0);
    for (const char* command : {"identify", "read", "set ", "memory read", "memory send",
                                "memory generate", "memory import", "memory export", "serve"}) {
        QVERIFY2(help.out.contains(QLatin1String("\n  ") + QLatin1String(command)), command);
    }
    const CtlRun generate = Run(ctl, m_home.path(), {"memory", "generate", "4k", "sine"});
    QCOMPARE(generate.status, 0);
    QVERIFY(generate.out.startsWith(QStringLiteral("address,value\n0,0\n")));
    QCOMPARE(generate.out.count(u'\n'), 1 + 4096);
    SimFixture sim;
    QVERIFY(sim.start(2));
    const CtlRun identify =
        Run(ctl, m_home.path(), {"--device", sim.linkPath(), "--pause", "1", "identify"});
    QCOMPARE(identify.status, 0);
    QVERIFY(identify.out.startsWith(QStringLiteral("unit: ")));
}

QTEST_MAIN(TestCliHandOver)
#include "test_cli_hand_over.moc"
