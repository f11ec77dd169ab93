/*
 * Checks the crash log and the single-instance lock, partly on text built in memory and partly on
 * what child processes leave behind. The record tests feed the formatters fixed times, codes and
 * frames, so the output can be compared exactly. The process tests start a helper that throws or
 * crashes, then read the log it wrote, because a fatal signal raised here would end the test
 * program itself. The lock tests let processes compete for one lock file, so a holder has to let
 * go before the next attempt can succeed.
 */
#include "host/crash_log.h"
#include "host/single_instance.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace host;

namespace {
// Builds one record of either kind as a string. With `crash` set, `message` and the thread number
// 4242 go unused, since the crash formatter takes neither.
QString format(const LocalTime &t, std::uint32_t code, const FrameInfo &at, const char *type, const char *message,
               int frames, bool crash) {
  std::vector<FrameInfo> stack;
  // Frame i gets offset 0x10 * (i + 1), so two frames print as +0x10 and +0x20 and both their
  // number and their order show in the text.
  for (int i = 0; i < frames; ++i) stack.push_back({"libfoo.so", std::uintptr_t(0x10 * (i + 1))});
  std::vector<char> buf(65536);
  const std::size_t n = crash ? FormatCrashRecord(buf.data(), buf.size(), t, code, at, type, stack.data(), frames)
                              : FormatFirstChanceRecord(buf.data(), buf.size(), t, 4242, code, at, type, message,
                                                        stack.data(), frames);
  // The returned count sets the length, not a terminator in the buffer.
  return QString::fromLatin1(buf.data(), qsizetype(n));
}

QString helper() { return QCoreApplication::applicationDirPath() + "/talvik_host_helper"; }

// Runs the helper with its own data folder; returns the crash log's text.
QString runHelper(const QStringList &args, int *exitCode = nullptr, QProcess::ExitStatus *status = nullptr) {
  // A fresh folder for each run means that the record counts below cover this one process only. It
  // is deleted on return, so the log has to be read before then.
  QTemporaryDir data;
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", data.path());
  p.setProcessEnvironment(env);
  p.start(helper(), args);
  p.waitForFinished(15000);
  if (exitCode) *exitCode = p.exitCode();
  if (status) *status = p.exitStatus();
  QFile log(data.path() + "/Talvik/crash.log");
  // A log that cannot be opened gives an empty string; the callers' checks for expected records
  // then fail.
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll());
}
}  // namespace

class CrashRecordTest : public QObject {
  Q_OBJECT
 private slots:
  // The records are formatted while the table is built, so each row holds finished text next to
  // the expected text. Lines end in CR LF throughout.
  void records_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The last field is milliseconds: 42 prints as .042 in a first-chance record, while the crash
    // header stops at the seconds.
    const LocalTime t{2024, 3, 7, 9, 5, 3, 42};
    const FrameInfo at{"Talvik", 0x1a2b};
    QTest::newRow("first-chance access violation")
        << format(t, kAccessViolation, at, nullptr, nullptr, 1, false)
        << "[first-chance 09:05:03.042 thread 4242] code 0xc0000005 at   Talvik+0x1a2b\r\n  libfoo.so+0x10\r\n";
    // The line feed inside the message comes out as CR LF, so "it broke\nbadly" takes two lines in
    // the log.
    QTest::newRow("first-chance std exception")
        << format(t, kCppExceptionCode, at, "std::runtime_error", "it broke\nbadly", 0, false)
        << "[first-chance 09:05:03.042 thread 4242] code 0xe06d7363 at   Talvik+0x1a2b\r\n"
           "  c++ type std::runtime_error\r\n  message: it broke\r\nbadly\r\n";
    // An empty type still prints its line, with nothing after the space, whereas a null type
    // prints none. An empty message leaves out the message line.
    QTest::newRow("first-chance other type, unreadable name")
        << format(t, kCppExceptionCode, at, "", "", 0, false)
        << "[first-chance 09:05:03.042 thread 4242] code 0xe06d7363 at   Talvik+0x1a2b\r\n  c++ type \r\n";
    // Without a module name the record shows "?" and the given offset.
    QTest::newRow("address outside every module")
        << format(t, kIllegalInstruction, FrameInfo{nullptr, 0xdeadbeef}, nullptr, nullptr, 0, false)
        << "[first-chance 09:05:03.042 thread 4242] code 0xc000001d at   ?+0xdeadbeef\r\n";
    QTest::newRow("crash")
        << format(t, kStackOverflow, at, nullptr, nullptr, 2, true)
        << "--- Talvik crash 2024-03-07 09:05:03\r\ncode 0xc00000fd at   Talvik+0x1a2b\r\nstack:\r\n"
           "  libfoo.so+0x10\r\n  libfoo.so+0x20\r\n";
    QTest::newRow("crash of a C++ exception has no message line")
        << format(t, kCppExceptionCode, at, "std::logic_error", nullptr, 0, true)
        << "--- Talvik crash 2024-03-07 09:05:03\r\ncode 0xe06d7363 at   Talvik+0x1a2b\r\n"
           "c++ type std::logic_error\r\nstack:\r\n";
  }
  void records() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
  }

  // Asks for more frames than a record keeps: 30 are cut to 24 in a first-chance record, and 60 to
  // 48 in a crash.
  void frameLimits() {
    const LocalTime t{};
    QCOMPARE(format(t, kAccessViolation, {}, nullptr, nullptr, 30, false).count("libfoo.so"), 24);
    QCOMPARE(format(t, kAccessViolation, {}, nullptr, nullptr, 60, true).count("libfoo.so"), 48);
  }

  void cutAtCapacity() {
    char small[16];
    const std::size_t n = FormatFrameLine(small, sizeof small, FrameInfo{"a-very-long-module-name.so", 1});
    // The count leaves out the terminator: 16 bytes hold 15 characters, here two spaces and the
    // first 13 of the name. The next check reads the buffer as a C string, so it needs that
    // terminator.
    QCOMPARE(n, std::size_t(15));
    QCOMPARE(QByteArray(small), QByteArray("  a-very-long-m"));
  }

  void frameResolution() {
    // An address in no module comes back with a null module and the address itself as offset,
    // which is what the "?" row above prints.
    const FrameInfo outside = ResolveFrame(reinterpret_cast<const void *>(0x10));
    QVERIFY(!outside.module);
    QCOMPARE(outside.offset, std::uintptr_t(0x10));
    const FrameInfo inside = ResolveFrame(reinterpret_cast<const void *>(&ResolveFrame));
    QCOMPARE(QByteArray(inside.module), QByteArray("tst_host"));
    QVERIFY(inside.offset > 0);
  }

  void civilTime() {
    // 3661 seconds is one hour, one minute and one second past midnight on the leap day. The
    // second argument passes through as the milliseconds.
    const LocalTime t = CivilTime(951782400 + 3661, 7);  // 2000-02-29 01:01:01
    QCOMPARE((QList<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
             (QList<int>{2000, 2, 29, 1, 1, 1, 7}));
    const LocalTime end = CivilTime(1735689599, 0);  // 2024-12-31 23:59:59
    QCOMPARE((QList<int>{end.year, end.month, end.day, end.hour}), (QList<int>{2024, 12, 31, 23}));
  }

  void logPathIsUnderTheDataFolder() {
    QCOMPARE(QString::fromStdString(GetCrashLogPath()),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Talvik/crash.log");
  }
};

class CrashProcessTest : public QObject {
  Q_OBJECT
 private slots:
  void firstChanceRecordsOfCaughtThrows() {
    const QString log = runHelper({"--throw", "1"});
    // The pattern is anchored at the start of the text, so the log has to open with this record.
    QVERIFY2(log.contains(QRegularExpression("^\\[first-chance \\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread \\d+\\] "
                                             "code 0xe06d7363 at   talvik_host_helper\\+0x[0-9a-f]+\r\n")),
             qPrintable(log));
    QVERIFY(log.contains("\r\n  c++ type std::runtime_error\r\n  message: boom 0\r\n"));
    QVERIFY(!log.contains("--- Talvik crash"));
    const QString other = runHelper({"--throw-other"});
    QVERIFY(other.contains("  c++ type (anonymous namespace)::NotAStandardType\r\n"));
    QVERIFY(!other.contains("message:"));
  }

  void atMostSixtyFirstChanceRecordsButTheCrashStillCounts() {
    int code = 0;
    QProcess::ExitStatus status;
    const QString log = runHelper({"--throw-then-segv", "70"}, &code, &status);
    QCOMPARE(status, QProcess::CrashExit);
    // Messages count from "boom 0", so the sixtieth record is "boom 59" and "boom 60" is the first
    // one dropped. The segmentation fault adds no first-chance record once the limit is used up,
    // but its crash record is still written.
    QCOMPARE(log.count("[first-chance"), 60);
    QVERIFY(!log.contains("message: boom 60"));
    QVERIFY(log.contains("message: boom 59"));
    QCOMPARE(log.count("--- Talvik crash"), 1);
    QVERIFY(log.contains(QRegularExpression("code 0xc0000005 at   talvik_host_helper\\+0x[0-9a-f]+\r\nstack:\r\n")));
  }

  void fatalSignals_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("firstChance");
    QTest::newRow("segv") << "--segv" << "0xc0000005" << true;
    QTest::newRow("stack overflow") << "--stack-overflow" << "0xc00000fd" << true;
    QTest::newRow("abort") << "--abort" << "0xc0000409" << true;
    QTest::newRow("uncaught C++ exception") << "--uncaught" << "0xe06d7363" << true;
  }
  void fatalSignals() {
    QFETCH(QString, mode);
    QFETCH(QString, code);
    QFETCH(bool, firstChance);
    QProcess::ExitStatus status;
    const QString log = runHelper({mode}, nullptr, &status);
    QCOMPARE(status, QProcess::CrashExit);
    QCOMPARE(log.count("--- Talvik crash"), 1);
    QVERIFY2(log.contains(QRegularExpression("--- Talvik crash \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\ncode " + code +
                                             " at   \\S+\\+0x[0-9a-f]+\r\n")),
             qPrintable(log));
    // The "] " before "code" ties the match to a first-chance header; in a crash record the code
    // starts its own line.
    QCOMPARE(log.contains("] code " + code), firstChance);
    // Cutting the log at the crash header keeps the indented frames of first-chance records out of
    // the count. Each frame line starts with two spaces, so every line break followed by two
    // spaces is one frame.
    const QString crash = log.mid(log.indexOf("--- Talvik crash"));
    const qsizetype frames = crash.mid(crash.indexOf("stack:\r\n")).count("\r\n  ");
    QVERIFY(frames >= 1 && frames <= 48);
    if (mode == "--uncaught") QVERIFY(crash.contains("\r\nc++ type std::logic_error\r\nstack:\r\n"));
  }
};

class SingleInstanceTest : public QObject {
  Q_OBJECT
 private slots:
  void lockIsInTheRuntimeFolder() {
    QCOMPARE(QString::fromStdString(SingleInstanceLock::lockPath()),
             qEnvironmentVariable("XDG_RUNTIME_DIR") + "/TalvikDesktopSingleInstance.lock");
  }

  void secondAcquireFailsWhileHeldAndSucceedsAfterExit() {
    QProcess holder;
    holder.start(helper(), {"--hold-lock"});
    QVERIFY(holder.waitForReadyRead(5000));
    // The helper's line is awaited before trying the lock; without it, this process could get
    // there first and acquire it.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    {
      // The block destroys this failed attempt before `mine` tries the same lock.
      SingleInstanceLock second;
      QCOMPARE(second.acquire(), SingleInstanceLock::Result::HeldElsewhere);
    }
    holder.closeWriteChannel();  // the holder ends
    QVERIFY(holder.waitForFinished(5000));
    SingleInstanceLock mine;
    QCOMPARE(mine.acquire(), SingleInstanceLock::Result::Acquired);
  }

  void secondLaunchOfTheProgramHandsOverAndExitsZero() {
    const QString program = QCoreApplication::applicationDirPath() + "/../Talvik";
    SingleInstanceLock first;
    QCOMPARE(first.acquire(), SingleInstanceLock::Result::Acquired);
    QProcess second;
    second.start(program, {"--some", "argument"});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains(host::kAlreadyRunningNotice));
    // The lock has to be free before the lone copy starts, or that copy would hand over and exit
    // with 0 like the one above.
    first.release();
    // Without the application module the window's content cannot be set up: exit code 1.
    QTemporaryDir bare;
    const QString lone = bare.path() + "/Talvik";
    QVERIFY(QFile::copy(program, lone));
    QProcess alone;
    alone.start(lone, {});
    QVERIFY(alone.waitForFinished(10000));
    QCOMPARE(alone.exitCode(), 1);
  }

  void fallbackFolderIsPrivate() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString path = QString::fromStdString(SingleInstanceLock::lockPath());
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave the
    // variable unset for later tests.
    qputenv("XDG_RUNTIME_DIR", saved);
    // The folder name carries the user's id, so user 1000 gets /tmp/talvik-1000 and users do not
    // share a lock.
    QCOMPARE(path, QString("/tmp/talvik-%1/TalvikDesktopSingleInstance.lock").arg(getuid()));
    // The inner QFileInfo gives the lock's folder, and the mask keeps only the read and write bits
    // of group and others, none of which may be set.
    QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                                 QFile::WriteGroup),
             QFile::Permissions());
  }
};

TALVIK_TEST(CrashRecordTest)
TALVIK_TEST(CrashProcessTest)
TALVIK_TEST(SingleInstanceTest)
#include "tst_crash_log.moc"
