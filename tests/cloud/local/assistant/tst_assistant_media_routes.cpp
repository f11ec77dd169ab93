// The assistant's voice, exports and template media as an outside client calls them.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "cloud/local/assistant/reading_jobs_text.h"
#include "cloud/local/files/files.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::CloudTestbed;
using cloud::local::assistant::zipEntry;
using cloud::local::assistant::zipNames;

namespace assistant_media_tests {

// What a program printed; empty when it failed.
QByteArray run(const QString &program, const QStringList &arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

cloud::ApiReply post(CloudTestbed &bed, const QString &who, const QString &path, const kit::Map &body) {
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::minutes(4);
  return await(bed.client(who).api().post(path, body, options));
}

QByteArray bytesOf(const cloud::ApiReply &reply) {
  return QByteArray::fromBase64(reply.body["data"]["base64"].asString().toLatin1());
}


class VoiceTranscriptionRouteTest : public QObject {
  Q_OBJECT
 private slots:
  void writesDownASpokenPrompt() {
    CloudTestbed bed;
    QTemporaryDir dir;
    const QString wav = dir.filePath("prompt.wav");
    run("espeak-ng", {"-v", "en-us", "-s", "140", "-w", wav, "what is the price of rice"});
    QVERIFY(QFile::exists(wav));
    QFile f(wav);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const auto reply = post(bed, "ada", "/voice/transcribe",
                            {{"audioBase64", QString::fromLatin1(f.readAll().toBase64())}, {"format", "wav"}, {"languageCode", "en-NG"}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body["status"].optBool(), std::optional<bool>(true));
    // The English model on synthetic speech is rough: most of the key words, not every one.
    const QString heard = reply.body["transcript"].asString().toLower();
    int found = 0;
    for (const char *word : {"what", "is", "price"}) found += heard.split(' ').contains(QLatin1String(word)) ? 1 : 0;
    QVERIFY2(found >= 2, qPrintable(heard));
  }

  void refusesInWords_data() {
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sentence");
    const QString some = QString::fromLatin1(QByteArray("RIFF....WAVE").toBase64());
    QTest::newRow("Hausa") << some << "wav" << "ha" << 422
                           << "Kesu can write down English voice prompts only. Speak in English, or type your prompt.";
    QTest::newRow("a playlist") << some << "m3u8" << "auto" << 422 << "Kesu cannot play voice prompts recorded as m3u8.";
    QTest::newRow("no sound") << "" << "wav" << "en" << 422 << "That voice prompt has no sound in it.";
    QTest::newRow("not base64") << "@@@" << "wav" << "en" << 400 << "That voice prompt could not be read.";
    QTest::newRow("not audio") << some << "wav" << "en" << 422 << "Kesu could not play that voice prompt.";
  }
  void refusesInWords() {
    QFETCH(QString, audio);
    QFETCH(QString, format);
    QFETCH(QString, language);
    QFETCH(int, status);
    QFETCH(QString, sentence);
    CloudTestbed bed;
    const auto reply = post(bed, "ada", "/voice/transcribe", {{"audioBase64", audio}, {"format", format}, {"languageCode", language}});
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body["status"].optBool(), std::optional<bool>(false));
    QCOMPARE(reply.body["message"].asString(), sentence);
  }
};

class AnswerExportRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void aWordDocumentWithItsSections() {
    CloudTestbed bed;
    const QString markdown = "# Trading plan\n\nSell rice in Kano.\n\n## Budget\n\n| item | cost |\n|---|---|\n| rice | 500 |\n\n"
                             "```\n# not a heading\n```\n";
    const auto reply = post(bed, "ada", "/ai/export/word", {{"markdown", markdown}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body["data"]["sectionCount"].asInt(), 2);
    QVERIFY(QRegularExpression("^kesu-document-\\d+\\.docx$").match(reply.body["data"]["filename"].asString()).hasMatch());
    const QByteArray docx = bytesOf(reply);
    const auto xml = zipEntry(docx, "word/document.xml", 1 << 24);
    QVERIFY(xml);
    for (const char *text : {"Trading plan", "Sell rice in Kano.", "Budget", "500"}) QVERIFY2(xml->contains(text), text);
    QVERIFY(zipNames(docx).contains("[Content_Types].xml"));
  }

  // The branded renderer's document, as pdftoppm draws it.
  void aPdfThatDrawsAsPages() {
    CloudTestbed bed;
    QString markdown = "# Quarterly report\n\nSales rose in Lagos.\n\n";
    for (int i = 0; i < 60; ++i) markdown += "- Line " + QString::number(i) + " of the long list of findings\n";
    const auto reply = post(bed, "ada", "/ai/export/pdf", {{"markdown", markdown}});
    QCOMPARE(reply.status, 200);
    QVERIFY(QRegularExpression("^kesu-document-\\d+\\.pdf$").match(reply.body["data"]["filename"].asString()).hasMatch());
    const qint64 pages = reply.body["data"]["pageCount"].asInt();
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    QTemporaryDir dir;
    QFile pdf(dir.filePath("answer.pdf"));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write(bytesOf(reply));
    pdf.close();
    run("pdftoppm", {"-png", "-r", "40", pdf.fileName(), dir.filePath("page")});
    const QStringList drawn = QDir(dir.path()).entryList({"page*.png"});
    QCOMPARE(qint64(drawn.size()), pages);
    const QImage first(dir.filePath(drawn.first()));
    int ink = 0;
    for (int y = 0; y < first.height(); y += 2)
      for (int x = 0; x < first.width(); x += 2) ink += qGray(first.pixel(x, y)) < 128 ? 1 : 0;
    QVERIFY2(ink > 50, "the first page is blank");
    QVERIFY(QString::fromUtf8(run("pdftotext", {pdf.fileName(), "-"})).contains("Sales rose in Lagos."));
  }

  // talvik-cloud paints the PDF too: it runs as a GUI application on the offscreen platform.
  void theServerProgramBuildsThePdf() {
    QTemporaryDir dir;
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", dir.path(), "--port", "0"});
    QVERIFY(server.waitForStarted(10000));
    QByteArray out;
    QVERIFY(talvik::test::waitUntil([&] {
      out += server.readAllStandardOutput();
      return out.contains('\n') || server.state() == QProcess::NotRunning;
    }, 60000));
    QVERIFY2(out.startsWith("listening http://127.0.0.1:"), out.constData());
    talvik::test::WireClient http(QString::fromUtf8(out.mid(10).trimmed()));
    const auto signedUp = http.post("/v1/auth/signUp", kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(signedUp.status, 200);
    const auto reply = http.post("/api/ai/export/pdf", kit::Map{{"markdown", "# Hello\n\nFrom the server."}},
                                 signedUp.json["idToken"].asString());
    server.terminate();
    QVERIFY(server.waitForFinished(20000));
    QCOMPARE(reply.status, 200);
    QVERIFY(QByteArray::fromBase64(reply.json["data"]["base64"].asString().toLatin1()).startsWith("%PDF"));
    QCOMPARE(reply.json["data"]["pageCount"].asInt(), 1);
  }

  void aSlideDeckWithASlideEach() {
    CloudTestbed bed;
    const auto reply = post(bed, "ada", "/ai/export/slides", {{"markdown", "# Sales\n\n- Lagos up\n\n# Costs\n\n- Fuel down\n"}});
    QCOMPARE(reply.status, 200);
    const QByteArray pptx = bytesOf(reply);
    const QStringList names = zipNames(pptx);
    QVERIFY(names.contains("ppt/presentation.xml"));
    const qint64 slides = reply.body["data"]["slideCount"].asInt();
    QVERIFY(slides >= 2);
    QCOMPARE(qint64(names.filter(QRegularExpression("^ppt/slides/slide\\d+\\.xml$")).size()), slides);
    QVERIFY(QRegularExpression("^kesu-slides-\\d+\\.pptx$").match(reply.body["data"]["filename"].asString()).hasMatch());
    bool both = false;
    for (const QString &n : names)
      if (n.startsWith("ppt/slides/slide")) both |= zipEntry(pptx, n, 1 << 20).value_or("").contains("Fuel down");
    QVERIFY(both);
  }

  // The answer's markdown is someone else's words: it cannot make the cloud put its own files in.
  void anAnswerCannotPullInTheCloudsFiles() {
    CloudTestbed bed;
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.png");
    QImage(8, 8, QImage::Format_RGB32).save(secret);
    const auto reply = post(bed, "ada", "/ai/export/word", {{"markdown", "# Hi\n\n![x](" + secret + ")\n"}});
    QCOMPARE(reply.status, 200);
    for (const QString &n : zipNames(bytesOf(reply))) QVERIFY2(!n.startsWith("word/media/"), qPrintable(n));
  }

  void nothingToExport() {
    CloudTestbed bed;
    const auto reply = post(bed, "ada", "/ai/export/slides", {{"markdown", "  \n"}});
    QCOMPARE(reply.status, 422);
    QCOMPARE(reply.body["message"].asString(), u"There is nothing to export yet."_s);
  }
};

class TemplateMediaRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void aPictureFromATemplateWithinTheAllowance() {
    CloudTestbed bed;
    const QString ada = bed.client("ada").uid();
    const auto made = post(bed, "ada", "/ai/image/generate", {{"prompt", "Fresh bread every morning"}, {"businessId", ada}});
    QCOMPARE(made.status, 200);
    const QByteArray jpeg = bytesOf(made);
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    QCOMPARE(made.body["data"]["remaining"].asInt(), 9);
    QCOMPARE(made.body["data"]["monthlyLimit"].asInt(), 10);
    // It says on the card what it is.
    QTemporaryDir dir;
    QFile out(dir.filePath("card.jpg"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(jpeg);
    out.close();
    const QString seen = QString::fromUtf8(run("tesseract", {out.fileName(), "stdout", "-l", "eng"})).toLower();
    QVERIFY2(seen.contains("template") && seen.contains("bread"), qPrintable(seen));

    const auto allowance = await(bed.client("ada").api().get("/ai/media/allowance"));
    QCOMPARE(allowance.body["data"]["images"]["remaining"].asInt(), 9);
    QCOMPARE(allowance.body["data"]["videos"]["remaining"].asInt(), 3);
    QCOMPARE(allowance.body["data"]["plan"].asString(), u"free"_s);

    // The month's last picture taken, the next is refused; another person's business is not one's own.
    const QString month = kit::Clock::nowUtc().addSecs(3600).toString("yyyy-MM");
    await(bed.admin().doc("aiMediaUsage/" + ada + "_" + month).set({{"images", 10}}, cloud::SetOptions::mergeAll()));
    const auto refused = post(bed, "ada", "/ai/image/generate", {{"prompt", "More bread"}});
    QCOMPARE(refused.status, 429);
    QVERIFY(refused.body["message"].asString().contains("all 10 pictures"));
    QCOMPARE(post(bed, "bola", "/ai/image/generate", {{"prompt", "Bread"}, {"businessId", ada}}).status, 403);
  }

  void aVideoRendersThenIsReady() {
    CloudTestbed bed;
    const auto started = post(bed, "ada", "/ai/video/generate", {{"prompt", "Our shop opens on Saturday"}, {"purpose", "Opening"}});
    QCOMPARE(started.status, 200);
    const QString id = started.body["data"]["jobId"].asString();
    QVERIFY(!id.isEmpty());
    const auto first = await(bed.client("ada").api().get("/ai/video/" + id));
    QCOMPARE(first.body["data"]["state"].asString(), u"rendering"_s);
    QCOMPARE(await(bed.client("bola").api().get("/ai/video/" + id)).status, 404);
    kit::Map job;
    QVERIFY(talvik::test::waitUntil(
        [&] {
          job = await(bed.client("ada").api().get("/ai/video/" + id)).body["data"].asMap();
          return job.value("state").asString() != "rendering";
        },
        240000));
    QCOMPARE(job.value("state").asString(), u"ready"_s);
    QVERIFY(job.value("message").asString().startsWith("Made from a Talvik template"));
    QVERIFY(!job.value("videoUrl").asString().isEmpty());
    const auto file = bed.cloud().files().read("kesu_media/" + bed.client("ada").uid() + "/" + id + ".mp4");
    QVERIFY(file && file->mid(4, 4) == "ftyp");
    QCOMPARE(await(bed.client("ada").api().get("/ai/media/allowance")).body["data"]["videos"]["remaining"].asInt(), 2);
  }
};

TALVIK_TEST(VoiceTranscriptionRouteTest)
TALVIK_TEST(AnswerExportRoutesTest)
TALVIK_TEST(TemplateMediaRoutesTest)
}  // namespace assistant_media_tests
#include "tst_assistant_media_routes.moc"
