// The client of reading jobs: which attachments need one, where they are uploaded, how a job starts
// and how it is followed to its end.
#include <QTest>

#include "app/assistant/kesu_files_service.h"
#include "app/common/app_cloud.h"
#include "cloud/local/files/files.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;
using talvik::test::ScriptedReply;

namespace kesu_files_tests {

constexpr qint64 oneMib = 1024 * 1024;

// The extension is what follows the last dot, with its case kept, so "NOTES.TXT" gives "TXT", and
// a name without a dot gives "bin". The size is stated apart from the bytes, so a case can claim 8
// MiB without allocating it.
PickedDocument doc(const QString &name, qint64 size, QByteArray bytes = {}) {
  const qsizetype dot = name.lastIndexOf('.');
  return PickedDocument{name, dot < 0 ? u"bin"_s : name.mid(dot + 1), bytes, size, {}};
}

// What follow() emitted, and whether it ended.
struct Followed {
  QList<KesuFileJob> jobs;
  bool ended = false;
  // The callbacks capture this, so a Followed has to stay where it was built for as long as the
  // stream can emit. An error from the stream is swallowed and does not set ended.
  kit::Subscription listening;
  explicit Followed(kit::Stream<KesuFileJob> stream) {
    listening = stream.listen(
        nullptr, [this](const KesuFileJob &job) { jobs << job; }, [](std::exception_ptr) {}, [this] { ended = true; });
  }
};

// Moves the clock 4 s at a time until the server has answered `n` polls or the stream has ended: the
// next poll comes after each pause, whenever the client began it.
bool pollsReach(AppTestbed &bed, int n, const bool &ended) {
  // The 40 checks have 39 advances between them, which is just enough for a run of 40 polls with
  // one pause between neighbours. A larger n needs more rounds.
  for (int i = 0; i < 40; ++i) {
    // A check that fails lasts its full 250 ms of real time, which lets the client take in the
    // last reply and begin its pause before the clock jumps. Because ended is a reference, a
    // stream that closes early stops the loop too.
    if (talvik::test::waitUntil([&] { return bed.scripted().answered() >= n || ended; }, 250)) return true;
    bed.clock()->advance(4000);
  }
  return false;
}

// The answer is filled only for "done"; in other states it is an empty string.
kit::Map jobReply(const QString &state, const QString &progress = {}) {
  return {{"status", true}, {"job", kit::Map{{"state", state}, {"progress", progress}, {"answer", state == "done" ? "All read" : ""}}}};
}


class KesuFileLimitsTest : public QObject {
  Q_OBJECT
 private slots:
  void needsJob_data() {
    QTest::addColumn<QList<PickedDocument>>("files");
    QTest::addColumn<bool>("needed");
    // Five files of 1 MiB stay far below both size limits, so this row and the next differ only in
    // the count.
    const QList<PickedDocument> five(5, doc("a.pdf", oneMib));
    QTest::newRow("five PDFs go inline") << five << false;
    QTest::newRow("a sixth needs a job") << (five + QList<PickedDocument>{doc("f.pdf", oneMib)}) << true;
    QTest::newRow("a small CSV") << QList<PickedDocument>{doc("t.csv", 10)} << true;
    QTest::newRow("TXT in capitals") << QList<PickedDocument>{doc("NOTES.TXT", 10)} << true;
    QTest::newRow("exactly 8 MiB") << QList<PickedDocument>{doc("a.pdf", 8 * oneMib)} << false;
    QTest::newRow("a byte more") << QList<PickedDocument>{doc("a.pdf", 8 * oneMib + 1)} << true;
    // Each file is under 8 MiB and three are fewer than five, so only the sum, 21 MiB against 20,
    // calls for a job.
    QTest::newRow("three of 7 MiB") << QList<PickedDocument>(3, doc("a.pdf", 7 * oneMib)) << true;
    // Both size limits are inclusive: two files sit at exactly 8 MiB and 8 + 8 + 4 is exactly 20.
    QTest::newRow("exactly 20 MiB in all")
        << QList<PickedDocument>{doc("a.pdf", 8 * oneMib), doc("b.pdf", 8 * oneMib), doc("c.pdf", 4 * oneMib)} << false;
  }
  void needsJob() {
    QFETCH(QList<PickedDocument>, files);
    QFETCH(bool, needed);
    QCOMPARE(KesuFileLimits::needsJob(files), needed);
  }

  void sizeLabel() {
    // Units are 1024-based although the label says MB: 3,500,000 / 1,048,576 is 3.34. The small
    // values show one decimal, while 10 and 25 show none.
    QCOMPARE(KesuFileLimits::sizeLabel(3'500'000), u"3.3 MB"_s);
    QCOMPARE(KesuFileLimits::sizeLabel(25 * oneMib), u"25 MB"_s);
    QCOMPARE(KesuFileLimits::sizeLabel(10'485'760), u"10 MB"_s);
    QCOMPARE(KesuFileLimits::sizeLabel(1'048'576), u"1.0 MB"_s);
  }

  void namesAndTypes() {
    // A run of replaced characters becomes a single underscore: the two spaces, the é and the
    // space after it give one, and so does the space with the opening bracket.
    QCOMPARE(KesuFilesService::safeName(u"My report  é final (2).pdf"_s), u"My_report_final_2_.pdf"_s);
    QCOMPARE(KesuFilesService::objectPath("u1", 1700, 3, "a b.txt"), u"kesu_uploads/u1/1700-3-a_b.txt"_s);
    QCOMPARE(KesuFilesService::mimeOf("X.DOCX"), u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s);
    QCOMPARE(KesuFilesService::mimeOf("scan.jpeg"), u"image/jpeg"_s);
    // A bare extension is accepted as well as a file name.
    QCOMPARE(KesuFilesService::mimeOf("md"), u"text/plain"_s);
    QCOMPARE(KesuFilesService::mimeOf("archive.zip"), u"application/octet-stream"_s);
  }
};

class KesuFilesServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void uploadsToOnesOwnFolder() {
    AppTestbed bed;
    const QString uid = bed.signInAs("ada");
    const KesuFilesService service(AppCloud::storage());
    QList<std::pair<int, double>> progress;
    const QStringList paths = await(service.upload({doc("Q1 report.pdf", 6, "%PDF-1"), doc("sales.csv", 4, "a,b\n")},
                                                   [&](int i, double f) { progress.append({i, f}); }));
    QCOMPARE(paths.size(), 2);
    static const QRegularExpression shape("^kesu_uploads/" + uid + "/(\\d+)-(\\d)-(.+)$");
    const auto first = shape.match(paths[0]), second = shape.match(paths[1]);
    QVERIFY(first.hasMatch() && second.hasMatch());
    QCOMPARE(first.captured(1), second.captured(1));  // one stamp for the call
    // The index and the name are joined to check both at once: file 0, with its space turned into
    // an underscore.
    QCOMPARE(first.captured(2) + first.captured(3), u"0Q1_report.pdf"_s);
    QCOMPARE(second.captured(2) + second.captured(3), u"1sales.csv"_s);
    const auto stored = bed.cloud().files().metadata(paths[1]);
    QVERIFY(stored);
    QCOMPARE(stored->contentType, u"text/csv"_s);
    QCOMPARE(bed.cloud().files().read(paths[0]).value_or(QByteArray()), QByteArray("%PDF-1"));
    QVERIFY(!progress.isEmpty());
    QVERIFY(progress.last() == std::make_pair(1, 1.0));
    for (const auto &[i, fraction] : progress) QVERIFY(fraction >= 0 && fraction <= 1.0);

    // Empty files still report each one done.
    progress.clear();
    // With no bytes to count, a fraction cannot come from a division, so each file must report
    // exactly one 1.0, in order.
    await(service.upload({doc("a.txt", 0), doc("b.txt", 0)}, [&](int i, double f) { progress.append({i, f}); }));
    QVERIFY((progress == QList<std::pair<int, double>>{{0, 1.0}, {1, 1.0}}));

    bed.signOut();
    try {
      await(service.upload({doc("a.txt", 1, "a")}, {}));
      QFAIL("uploaded signed out");
    } catch (const kit::UserError &e) {
      QCOMPARE(e.sentence(), u"Please sign in to Talvik to continue."_s);
    }
  }

  void startsAJobWithEachPathAndName() {
    AppTestbed bed;
    bed.signInAs("ada");
    bed.api().setBaseUrl(bed.scripted().baseUrl() + "/api");
    // The server sends the id as a number, and start() hands it back as text.
    bed.scripted().replyOnce("POST", "/api/ai/files/jobs", ScriptedReply::ofJson(kit::Map{{"status", true}, {"jobId", 42}}));
    const KesuFilesService service(AppCloud::storage());
    const kit::List history{kit::Map{{"role", "user"}, {"text", "hi"}}};
    QCOMPARE(await(service.start({doc("a.pdf", 1), doc("b.csv", 1)}, history, {"p/a", "p/b"}, "Read them")), u"42"_s);
    const auto sent = bed.scripted().last();
    QVERIFY(sent.header("authorization").startsWith("Bearer "));
    QVERIFY(sent.header("content-type").startsWith("application/json"));
    // Comparing the whole body also proves that nothing else is sent, such as sizes or bytes.
    // Paths and documents are paired by position.
    QCOMPARE(sent.json(), kit::Value(kit::Map{{"prompt", "Read them"},
                                              {"history", history},
                                              {"files", kit::List{kit::Map{{"path", "p/a"}, {"name", "a.pdf"}},
                                                                  kit::Map{{"path", "p/b"}, {"name", "b.csv"}}}}}));
    // Returns the sentence shown to the user, or "started" when nothing was thrown, so a missing
    // error fails the comparison.
    const auto refusedWith = [&](ScriptedReply reply) {
      bed.scripted().replyOnce("POST", "/api/ai/files/jobs", reply);
      try {
        await(service.start({doc("a.pdf", 1)}, {}, {"p/a"}, "x"));
      } catch (const kit::UserError &e) {
        return e.sentence();
      }
      return u"started"_s;
    };
    QCOMPARE(refusedWith(ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Too many files."}}, 400)), u"Too many files."_s);
    // Without a message from the server, the client falls back on its own sentence.
    QCOMPARE(refusedWith(ScriptedReply::ofJson(kit::Map{{"status", false}}, 500)), u"Kesu could not start reading your files."_s);
  }

  // Polls every 4 s of the clock: a good poll resets the count of failures, twenty in a row give up.
  void followsUntilTheJobEnds() {
    AppTestbed bed(true);
    bed.signInAs("ada");
    bed.api().setBaseUrl(bed.scripted().baseUrl() + "/api");
    const QString at = "/api/ai/files/jobs/J1";
    bed.scripted().replyOnce("GET", at, ScriptedReply::ofJson(jobReply("running")));
    bed.scripted().replyOnce("GET", at, ScriptedReply::ofJson(jobReply("running", "Kesu is reading a.pdf")));
    bed.scripted().replyOnce("GET", at, ScriptedReply::ofJson(jobReply("done")));
    const KesuFilesService service(AppCloud::storage());
    Followed f(service.follow("J1"));
    const qint64 began = bed.clock()->nowMs();
    QVERIFY(pollsReach(bed, 3, f.ended));
    // The server counts its third answer before the client has necessarily handled it, so the end
    // of the stream needs its own wait.
    TRY_VERIFY(f.ended);
    QVERIFY(bed.clock()->nowMs() - began >= 8000);  // a pause of 4 s before each poll after the first
    QCOMPARE(f.jobs.size(), 3);
    // No further poll follows "done".
    QCOMPARE(bed.scripted().answered(), 3);
    QCOMPARE(f.jobs[1].progress, u"Kesu is reading a.pdf"_s);
    QCOMPARE(f.jobs[2].state, u"done"_s);
    QCOMPARE(f.jobs[2].answer, u"All read"_s);

    bed.scripted().clear();
    // Read after clear(), so the targets below are relative to whatever the counter holds then.
    const int before = bed.scripted().answered();
    // Nineteen failures are one short of giving up, and the good poll after them must reset the
    // count. If it did not, the next failure would already be the twentieth.
    for (int i = 0; i < 19; ++i) bed.scripted().replyOnce("GET", at, ScriptedReply::ofJson(kit::Map{{"message", "busy"}}, 503));
    bed.scripted().replyOnce("GET", at, ScriptedReply::ofJson(jobReply("running")));
    // A reply with status 200 but a malformed job counts as a failure too. It is the first of the
    // final twenty, and the standing 502 supplies the other 19, so the total is 19 + 1 + 20 = 40
    // polls.
    bed.scripted().replyOnce("GET", at, ScriptedReply::ofJson(kit::Map{{"status", true}, {"job", "not an object"}}));
    bed.scripted().reply("GET", at, ScriptedReply::ofBytes("<html>", "text/html", 502));
    Followed g(service.follow("J1"));
    QVERIFY(pollsReach(bed, before + 40, g.ended));
    TRY_VERIFY(g.ended);
    QCOMPARE(bed.scripted().answered(), before + 40);
    // Failed polls emit nothing; only the one good poll and the closing lost-contact job reach the
    // listener.
    QCOMPARE(g.jobs.size(), 2);
    QCOMPARE(g.jobs[0].state, u"running"_s);
    QVERIFY(g.jobs[1] == KesuFileJob::lostContact());
  }

  void readsAJobTolerantly() {
    const KesuFileJob job = KesuFileJob::fromJson(
        {{"state", "failed"}, {"error", "No tokens left."}, {"code", "AI_INSUFFICIENT_BALANCE"}, {"shortfallKobo", 500},
         {"documents", kit::List{kit::Map{{"url", "https://x/a.pdf"}}, kit::Map{{"url", "http://x/b.pdf"}}}}});
    QVERIFY(job.insufficientBalance());
    // The document with a plain http address is dropped and the https one kept.
    QCOMPARE(job.documents.size(), 1);
    QCOMPARE(KesuFileJob::fromJson({}).state, u"running"_s);
    // A missing field takes a default, but a present one of the wrong type throws instead of being
    // converted.
    QVERIFY_THROWS_EXCEPTION(KesuTypeError, KesuFileJob::fromJson({{"shortfallKobo", "500"}}));
  }

  // The whole path on the local cloud: a CSV uploaded, read by a job, followed to its answer.
  void aTableIsReadOnTheLocalCloud() {
    AppTestbed bed(true);
    bed.signInAs("ada");
    const KesuFilesService service(AppCloud::storage());
    const QList<PickedDocument> files{doc("stock.csv", 40, "item,qty\nrice,10\nbeans,4\nrice,6\n")};
    const QStringList paths = await(service.upload(files, {}));
    const QString id = await(service.start(files, {}, paths, "How much stock?"));
    Followed f(service.follow(id));
    // The wait comes before each advance, so a job that has ended moves the clock no further. The
    // bound is 200 rounds of 100 ms, about 20 s of real time.
    for (int i = 0; i < 200 && !f.ended; ++i) {
      if (talvik::test::waitUntil([&] { return f.ended; }, 100)) break;
      bed.clock()->advance(4000);
    }
    QVERIFY(f.ended);
    QCOMPARE(f.jobs.last().state, u"done"_s);
    // The qty column holds 10, 4 and 6, so the mean is 20 / 3 = 6.67 and the header row is not
    // counted as a value. The answer is printed on failure.
    QVERIFY2(f.jobs.last().answer.contains("**qty**: 3 values, from 4 to 10, mean 6.67"), qPrintable(f.jobs.last().answer));
  }
};

// Both classes use Q_OBJECT inside a .cpp, so the generated .moc has to be included after them.
TALVIK_TEST(KesuFileLimitsTest)
TALVIK_TEST(KesuFilesServiceTest)
}  // namespace kesu_files_tests
#include "tst_kesu_files_service.moc"
