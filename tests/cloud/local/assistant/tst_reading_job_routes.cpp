// Reading jobs as an outside client meets them: files uploaded to one's own folder, a job started over
// them, its progress polled to an answer; and everything a caller may not do refused.
#include <QRegularExpression>
#include <QTest>

#include "cloud/local/assistant/reading_jobs.h"
#include "cloud/local/files/files.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "reading_fixtures.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::CloudTestbed;

namespace reading_job_tests {

struct JobBed {
  CloudTestbed bed;
  JobBed() = default;
  explicit JobBed(bool fakeClock) : bed(fakeClock) {}
  QString ada = bed.client("ada").uid();
  QString bola = bed.client("bola").uid();

  // Uploads as `who` through their own file client; the storage path.
  QString upload(const QString &who, const QString &name, const QByteArray &bytes, const QString &type) {
    const QString path = "kesu_uploads/" + bed.client(who).uid() + "/1700000000000-0-" + name;
    await(bed.client(who).storage().ref(path).putData(bytes, {type, {}, {}}).result());
    return path;
  }
  cloud::ApiReply start(const QString &who, const kit::List &files, const QString &prompt = "Summarise these") {
    return await(bed.client(who).api().post("/ai/files/jobs",
                                            kit::Map{{"prompt", prompt}, {"history", kit::List{}}, {"files", files}}));
  }
  cloud::ApiReply poll(const QString &who, const QString &id) {
    return await(bed.client(who).api().get("/ai/files/jobs/" + id));
  }
  // Polls until the job is no longer running; the distinct progress lines seen on the way.
  kit::Map finish(const QString &who, const QString &id, QStringList *lines = nullptr) {
    kit::Map job;
    const bool ended = talvik::test::waitUntil(
        [&] {
          const auto reply = poll(who, id);
          job = reply.body["job"].asMap();
          const QString line = job.value("progress").asString();
          if (lines && !line.isEmpty() && (lines->isEmpty() || lines->last() != line)) *lines << line;
          return job.value("state").asString() != "running";
        },
        120000);
    if (!ended) job.insert("state", "still running");
    return job;
  }
};

kit::Map file(const QString &path, const QString &name) { return {{"path", path}, {"name", name}}; }


class ReadingJobRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void readsEachKindOfFileToAnAnswer() {
    JobBed f;
    const QByteArray pdf = reading_fixtures::pdfOf(
        {"The warehouse lease renews on the first of March at a higher rent.",
         "The landlord asks for the warehouse deposit before the lease renews.",
         "Parking is free on Sundays."});
    const QByteArray docx = reading_fixtures::docxOf(
        "# Staff memo\n\nEvery driver must log each delivery in the delivery book.\n\n"
        "Drivers who skip the delivery book lose their bonus.\n\nLunch is at noon.\n");
    QVERIFY(!docx.isEmpty());
    const QByteArray png = reading_fixtures::pictureOf({"INVOICE NUMBER 4471", "TOTAL DUE FRIDAY"});
    const QByteArray csv = "region,amount,product\nLagos,1200,rice\nAbuja,800,rice\nLagos,1000,beans\nKano,500,rice\n";
    const kit::List files{file(f.upload("ada", "lease.pdf", pdf, "application/pdf"), "lease.pdf"),
                          file(f.upload("ada", "memo.docx", docx, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"), "memo.docx"),
                          file(f.upload("ada", "invoice.png", png, "image/png"), "invoice.png"),
                          file(f.upload("ada", "sales.csv", csv, "text/csv"), "sales.csv")};
    const auto started = f.start("ada", files);
    QCOMPARE(started.status, 200);
    QCOMPARE(started.body["status"].optBool(), std::optional<bool>(true));
    const QString id = started.body["jobId"].asString();
    QVERIFY(!id.isEmpty());

    QStringList lines;
    const kit::Map job = f.finish("ada", id, &lines);
    QCOMPARE(job.value("state").asString(), u"done"_s);
    // What the person watches while it reads: each line one of the job's own.
    QVERIFY(!lines.isEmpty());
    static const QRegularExpression progressLine(
        "^Kesu (will start reading in a moment|is reading (lease.pdf|memo.docx|invoice.png|sales.csv) \\([1-4] of 4\\))$");
    for (const QString &line : lines) QVERIFY2(progressLine.match(line).hasMatch(), qPrintable(line));
    const QString answer = job.value("answer").asString();
    // Each file by name, with what it says.
    for (const char *name : {"## lease.pdf", "## memo.docx", "## invoice.png", "## sales.csv"})
      QVERIFY2(answer.contains(QLatin1String(name)), qPrintable(answer));
    QVERIFY2(answer.contains("warehouse deposit"), qPrintable(answer));
    QVERIFY2(answer.contains("delivery book"), qPrintable(answer));
    QVERIFY2(answer.contains("PDF, 1 page"), qPrintable(answer));
    QVERIFY2(answer.toUpper().contains("INVOICE NUMBER"), qPrintable(answer));
    QVERIFY2(answer.contains("CSV table, 4 rows, 3 columns."), qPrintable(answer));
    QVERIFY2(answer.contains("**amount**: 4 values, from 500 to 1200, mean 875"), qPrintable(answer));
    QVERIFY2(answer.contains("**region**: 4 values, most common Lagos (2)"), qPrintable(answer));
    // It says what it is.
    QVERIFY(answer.contains("local reader"));
    QCOMPARE(job.value("error").asString(), QString());
  }

  void aJobIsItsOwnersAlone() {
    JobBed f;
    const QString path = f.upload("ada", "notes.txt", "Only Ada should read these private notes about money.", "text/plain");
    const QString id = f.start("ada", {file(path, "notes.txt")}).body["jobId"].asString();
    const auto other = f.poll("bola", id);
    QCOMPARE(other.status, 404);
    QVERIFY(!other.raw.contains("private"));
    QCOMPARE(f.finish("ada", id).value("state").asString(), u"done"_s);
    QCOMPARE(f.poll("bola", id).status, 404);
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    QCOMPARE(await(f.bed.client("ada").api().get("/ai/files/jobs/" + id, anonymous)).status, 401);
    // A job id that tries to walk the store is no id.
    QCOMPARE(f.poll("ada", "..%2F" + id).status, 400);
  }

  void refusesPathsOutsideOnesFolder_data() {
    QTest::addColumn<QString>("path");  // {ada} and {bola} stand for their uids
    QTest::addColumn<int>("status");
    QTest::newRow("another person's folder") << "kesu_uploads/{bola}/1-0-secret.txt" << 403;
    QTest::newRow("climbing out") << "kesu_uploads/{ada}/../{bola}/1-0-secret.txt" << 403;
    QTest::newRow("dot segment") << "kesu_uploads/{ada}/./1-0-notes.txt" << 403;
    QTest::newRow("another folder") << "chat_media/p1/{ada}/1.jpg" << 403;
    QTest::newRow("the folder itself") << "kesu_uploads/{ada}" << 403;
    QTest::newRow("backslashes") << "kesu_uploads\\{ada}\\1-0-notes.txt" << 403;
    QTest::newRow("not uploaded") << "kesu_uploads/{ada}/1-0-missing.txt" << 404;
  }
  void refusesPathsOutsideOnesFolder() {
    QFETCH(QString, path);
    QFETCH(int, status);
    JobBed f;
    f.bed.cloud().files().put("kesu_uploads/" + f.bola + "/1-0-secret.txt", "Bola's secret", {"text/plain", {}, {}});
    f.bed.cloud().files().put("chat_media/p1/" + f.ada + "/1.jpg", "picture", {"image/jpeg", {}, {}});
    f.upload("ada", "notes.txt", "Ada's own notes", "text/plain");
    path.replace("{ada}", f.ada).replace("{bola}", f.bola);
    const auto reply = f.start("ada", {file(path, "x.txt")});
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.body["message"].asString().isEmpty());
    QVERIFY(!reply.body["jobId"].isString());
  }

  // Reading is paid from the token allowance when the answer is ready; without tokens it is refused.
  void aJobIsPaidFromTheAllowance() {
    JobBed f;
    const QString account = "aiTokenAccounts/" + f.ada;
    const QString period = kit::Clock::nowUtc().toString("yyyy-MM");
    const auto remaining = [&] { return await(f.bed.admin().doc(account).get()).data().value("freeInputRemaining").asInt(); };
    const QString notes = f.upload("ada", "notes.txt", "Rice sells well in Kano before the rains come every year.", "text/plain");
    QCOMPARE(f.finish("ada", f.start("ada", {file(notes, "notes.txt")}).body["jobId"].asString()).value("state").asString(), u"done"_s);
    const qint64 after = remaining();
    QVERIFY(after > 0 && after < 50'000);

    // Enough to start, too little for the answer: the job ends failed, marked for a top-up.
    await(f.bed.admin().doc(account).set({{"period", period}, {"freeInputRemaining", 40}, {"freeOutputRemaining", 3},
                                          {"purchasedTokensRemaining", 0}}));
    const kit::Map failed = f.finish("ada", f.start("ada", {file(notes, "notes.txt")}, "Go").body["jobId"].asString());
    QCOMPARE(failed.value("state").asString(), u"failed"_s);
    QCOMPARE(failed.value("code").asString(), u"AI_INSUFFICIENT_BALANCE"_s);
    QCOMPARE(remaining(), 40);

    await(f.bed.admin().doc(account).set({{"period", period}, {"freeInputRemaining", 0}, {"freeOutputRemaining", 0},
                                          {"purchasedTokensRemaining", 0}}));
    const auto refused = f.start("ada", {file(notes, "notes.txt")});
    QCOMPARE(refused.status, 402);
    QCOMPARE(refused.body["code"].asString(), u"AI_INSUFFICIENT_BALANCE"_s);
  }

  // The app that served a job was closed while it ran: the next cloud its owner polls takes the job up
  // at once. A cloud that stopped without closing holds its jobs until its lease runs out. Either way
  // the job is answered and billed once.
  void aJobLeftByAClosedOrStoppedCloudIsTakenUp() {
    JobBed f(true);
    const auto remaining = [&] { return await(f.bed.client("ada").api().get("/ai/usage")).body["usage"]["freeInputRemaining"].asInt(); };
    const QString lease = f.upload("ada", "lease.pdf", reading_fixtures::pdfOf({"The shop rent of the market stall rises in March."}),
                                   "application/pdf");
    const kit::Map body{{"prompt", "Summarise these"}, {"history", kit::List{}}, {"files", kit::List{file(lease, "lease.pdf")}}};
    const qint64 before = remaining();

    // Another cloud on the same store starts the job and closes while pdftotext is still reading.
    auto closed = std::make_shared<cloud::local::assistant::ReadingJobs>(f.bed.cloud().store(), f.bed.cloud().files());
    const QString id = closed->create(f.ada, body);
    closed.reset();
    QCOMPARE(f.poll("bola", id).status, 404);
    QCOMPARE(remaining(), before);
    const kit::Map done = f.finish("ada", id);
    QCOMPARE(done.value("state").asString(), u"done"_s);
    QVERIFY2(done.value("answer").asString().contains("rent"), qPrintable(done.value("answer").asString()));
    const qint64 paid = before - remaining();
    QVERIFY(paid > 0);

    // The same job held by a cloud that stopped mid-way, without closing.
    const auto leftBy = [&](const QString &job, qint64 runs) {
      kit::Map left = await(f.bed.admin().doc("aiFileJobs/" + id).get()).data();
      for (const auto &e : kit::Map{{"state", "running"}, {"runner", "gone"}, {"runs", runs}, {"answer", ""},
                                    {"updatedAtMs", kit::Clock::nowMs()}})
        left.insert(e.key, e.value);
      cloud::local::runServerTransaction(f.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) { tx.set("aiFileJobs/" + job, left); });
    };
    const qint64 again = remaining();
    leftBy(u"stopped"_s, 1);
    f.bed.clock()->advance(cloud::local::assistant::ReadingJobs::leaseMs - 1000);
    QCOMPARE(f.poll("ada", "stopped").body["job"]["state"].asString(), u"running"_s);
    f.bed.clock()->advance(2000);
    QCOMPARE(f.finish("ada", "stopped").value("state").asString(), u"done"_s);
    QCOMPARE(again - remaining(), paid);

    // A job that stopped every cloud that ran it is not run again: its owner is told in words.
    leftBy(u"poison"_s, cloud::local::assistant::ReadingJobs::maxRuns);
    f.bed.clock()->advance(cloud::local::assistant::ReadingJobs::leaseMs + 1000);
    const kit::Map given = f.poll("ada", "poison").body["job"].asMap();
    QCOMPARE(given.value("state").asString(), u"failed"_s);
    QCOMPARE(given.value("error").asString(), u"Kesu stopped reading these files before she finished. Please send them again."_s);
  }

  void refusesABodyWithoutFiles() {
    JobBed f;
    QCOMPARE(f.start("ada", {}).status, 400);
    QCOMPARE(await(f.bed.client("ada").api().post("/ai/files/jobs", kit::Map{{"files", "x"}})).status, 400);
  }

  // A job over files none of which can be read fails in words; one that can be read in part answers
  // for the rest and says why a file was left out.
  void unreadableFilesAreNamed() {
    JobBed f;
    const QString doc = f.upload("ada", "old.doc", QByteArray("\xD0\xCF\x11\xE0 binary", 10), "application/msword");
    const QString fake = f.upload("ada", "fake.pdf", "not a pdf at all", "application/pdf");
    const kit::Map failed = f.finish("ada", f.start("ada", {file(doc, "old.doc"), file(fake, "fake.pdf")}).body["jobId"].asString());
    QCOMPARE(failed.value("state").asString(), u"failed"_s);
    QVERIFY2(failed.value("error").asString().contains("old.doc: older Word documents (.doc) are not read here"),
             qPrintable(failed.value("error").asString()));
    const QString notes = f.upload("ada", "notes.md", "The market opens early on Mondays in Lagos.", "text/plain");
    const kit::Map partly = f.finish("ada", f.start("ada", {file(fake, "fake.pdf"), file(notes, "notes.md")}).body["jobId"].asString());
    QCOMPARE(partly.value("state").asString(), u"done"_s);
    const QString answer = partly.value("answer").asString();
    QVERIFY2(answer.contains("## fake.pdf\n\nI could not read this file: it is not a PDF that can be read."), qPrintable(answer));
    QVERIFY(answer.contains("- The market opens early on Mondays in Lagos."));
  }
};

class KesuUploadFolderRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyTheOwnerWritesAndReads() {
    CloudTestbed bed;
    const QString ada = bed.client("ada").uid();
    const QString path = "kesu_uploads/" + ada + "/1-0-notes.txt";
    const auto codeOf = [&](const QString &who, const QString &at) {
      return talvik::test::errorCodeOf<cloud::StorageError>(
          [&] { await(bed.client(who).storage().ref(at).putData("bytes", {"text/plain", {}, {}}).result()); });
    };
    QCOMPARE(codeOf("ada", path), u"no error"_s);
    QCOMPARE(codeOf("bola", path), u"unauthorized"_s);
    QCOMPARE(codeOf("bola", "kesu_uploads/" + ada + "/2-0-planted.txt"), u"unauthorized"_s);
    const QString read = talvik::test::errorCodeOf<cloud::StorageError>(
        [&] { await(bed.client("bola").storage().ref(path).getData(1 << 20)); });
    QCOMPARE(read, u"unauthorized"_s);
  }
};

TALVIK_TEST(ReadingJobRoutesTest)
TALVIK_TEST(KesuUploadFolderRulesTest)
}  // namespace reading_job_tests
#include "tst_reading_job_routes.moc"
