// The assistant's voice, exports and template media as an outside client calls them.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "cloud/local/assistant/media.h"
#include "cloud/local/assistant/reading_jobs_text.h"
#include "cloud/local/files/files.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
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
  // Empty also when the program could not be started or took more than two minutes. Programs that
  // write to a file may print nothing on success either, so for those the callers look at the
  // file.
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

cloud::ApiReply post(CloudTestbed &bed, const QString &who, const QString &path, const kit::Map &body) {
  cloud::ApiCallOptions options;
  // Transcribing speech, building documents and drawing pictures are done while the call is open,
  // so the wait is long.
  options.timeout = std::chrono::minutes(4);
  return await(bed.client(who).api().post(path, body, options));
}

// Export and picture replies carry their file as base64 text inside the JSON body, under data.
QByteArray bytesOf(const cloud::ApiReply &reply) {
  return QByteArray::fromBase64(reply.body["data"]["base64"].asString().toLatin1());
}


// Voice prompts: one spoken by a speech synthesiser and written down, then a table of prompts that
// are refused with a status and an exact sentence.
class VoiceTranscriptionRouteTest : public QObject {
  Q_OBJECT
 private slots:
  void writesDownASpokenPrompt() {
    CloudTestbed bed;
    QTemporaryDir dir;
    const QString wav = dir.filePath("prompt.wav");
    // The speech goes into the WAV file and what `run` returns is not looked at, so the file's
    // existence below is the sign that it worked.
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
    // Matches whole words, so "prices" would not count as "price". Two of the three are enough:
    // "what" and "price" pass even when "is" is lost.
    for (const char *word : {"what", "is", "price"}) found += heard.split(' ').contains(QLatin1String(word)) ? 1 : 0;
    QVERIFY2(found >= 2, qPrintable(heard));
  }

  void refusesInWords_data() {
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sentence");
    // Twelve bytes that decode cleanly from base64 but hold no sound. The Hausa and playlist rows
    // are refused for their language and format, while the last row is refused because the bytes
    // cannot be played.
    const QString some = QString::fromLatin1(QByteArray("RIFF....WAVE").toBase64());
    QTest::newRow("Hausa") << some << "wav" << "ha" << 422
                           << "Kesu can write down English voice prompts only. Speak in English, or type your prompt.";
    QTest::newRow("a playlist") << some << "m3u8" << "auto" << 422 << "Kesu cannot play voice prompts recorded as m3u8.";
    QTest::newRow("no sound") << "" << "wav" << "en" << 422 << "That voice prompt has no sound in it.";
    // Text that is not base64 is a malformed request and gets 400. A prompt that decodes but
    // cannot be used gets 422.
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

// Turns markdown into Word, PDF and slide files through the export routes, then opens the results
// by other means: the zip functions, pdftoppm and pdftotext. The counts in the replies are
// compared with what the markdown or the file itself holds.
class AnswerExportRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void aWordDocumentWithItsSections() {
    CloudTestbed bed;
    const QString markdown = "# Trading plan\n\nSell rice in Kano.\n\n## Budget\n\n| item | cost |\n|---|---|\n| rice | 500 |\n\n"
                             "```\n# not a heading\n```\n";
    const auto reply = post(bed, "ada", "/ai/export/word", {{"markdown", markdown}});
    QCOMPARE(reply.status, 200);
    // The two headings count. The line inside the code fence starts with # as well and would make
    // three if fences were ignored.
    QCOMPARE(reply.body["data"]["sectionCount"].asInt(), 2);
    QVERIFY(QRegularExpression("^kesu-document-\\d+\\.docx$").match(reply.body["data"]["filename"].asString()).hasMatch());
    const QByteArray docx = bytesOf(reply);
    const auto xml = zipEntry(docx, "word/document.xml", 1 << 24);
    QVERIFY(xml);
    // 500 stands in a table cell, so finding it shows that the table came through too.
    for (const char *text : {"Trading plan", "Sell rice in Kano.", "Budget", "500"}) QVERIFY2(xml->contains(text), text);
    // An Office package carries this part to name the content types of its other parts.
    QVERIFY(zipNames(docx).contains("[Content_Types].xml"));
  }

  // The branded renderer's document, as pdftoppm draws it.
  void aPdfThatDrawsAsPages() {
    CloudTestbed bed;
    QString markdown = "# Quarterly report\n\nSales rose in Lagos.\n\n";
    // Sixty list lines overflow a single page, which the check for two or more pages relies on.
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
    // Writes one PNG per page, named from the prefix "page". 40 dots per inch is coarse but enough
    // to count pages and find ink.
    run("pdftoppm", {"-png", "-r", "40", pdf.fileName(), dir.filePath("page")});
    const QStringList drawn = QDir(dir.path()).entryList({"page*.png"});
    // The page count in the reply has to match the pages drawn by another program. Together with
    // the check for two pages, this also makes sure the list has a first entry to open.
    QCOMPARE(qint64(drawn.size()), pages);
    const QImage first(dir.filePath(drawn.first()));
    int ink = 0;
    // Samples one pixel in four, every second one in both directions, and counts those darker than
    // mid grey. A white page would stay at zero.
    for (int y = 0; y < first.height(); y += 2)
      for (int x = 0; x < first.width(); x += 2) ink += qGray(first.pixel(x, y)) < 128 ? 1 : 0;
    QVERIFY2(ink > 50, "the first page is blank");
    // The sentence can be taken out again as text, so the page is more than a picture of it.
    QVERIFY(QString::fromUtf8(run("pdftotext", {pdf.fileName(), "-"})).contains("Sales rose in Lagos."));
  }

  // talvik-cloud paints the PDF too: it runs as a GUI application on the offscreen platform.
  void theServerProgramBuildsThePdf() {
    QTemporaryDir dir;
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test run may have a platform set for itself. With the variable gone, the server does not
    // inherit it and has to choose its own.
    env.remove("QT_QPA_PLATFORM");
    server.setProcessEnvironment(env);
    // Port 0 lets the system pick a free port, so the real one has to be read from what the server
    // prints.
    server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", dir.path(), "--port", "0"});
    QVERIFY(server.waitForStarted(10000));
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until a whole line is there. A server that
    // has stopped ends the wait at once instead of using up the minute.
    QVERIFY(talvik::test::waitUntil([&] {
      out += server.readAllStandardOutput();
      return out.contains('\n') || server.state() == QProcess::NotRunning;
    }, 60000));
    // Catches the server that stopped early as well, and shows what it printed.
    QVERIFY2(out.startsWith("listening http://127.0.0.1:"), out.constData());
    // The first ten characters are "listening" and its space; what remains, without the line
    // break, is the address.
    talvik::test::WireClient http(QString::fromUtf8(out.mid(10).trimmed()));
    // The server starts on an empty folder, so an account is signed up over the wire first and its
    // idToken goes with the export request.
    const auto signedUp = http.post("/v1/auth/signUp", kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(signedUp.status, 200);
    const auto reply = http.post("/api/ai/export/pdf", kit::Map{{"markdown", "# Hello\n\nFrom the server."}},
                                 signedUp.json["idToken"].asString());
    // The server is stopped before the reply is judged, so ending within twenty seconds of being
    // asked is tested as well.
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
    // Two top-level headings call for at least two slides. The exact number is the reply's, and it
    // has to equal the slide parts in the package.
    const qint64 slides = reply.body["data"]["slideCount"].asInt();
    QVERIFY(slides >= 2);
    // The pattern is anchored at both ends, so relationship parts such as
    // ppt/slides/_rels/slide1.xml.rels are not counted.
    QCOMPARE(qint64(names.filter(QRegularExpression("^ppt/slides/slide\\d+\\.xml$")).size()), slides);
    QVERIFY(QRegularExpression("^kesu-slides-\\d+\\.pptx$").match(reply.body["data"]["filename"].asString()).hasMatch());
    bool both = false;
    // The bullet under the second heading has to turn up in one of the slides. An entry that
    // cannot be read counts as empty text.
    for (const QString &n : names)
      if (n.startsWith("ppt/slides/slide")) both |= zipEntry(pptx, n, 1 << 20).value_or("").contains("Fuel down");
    QVERIFY(both);
  }

  // The answer's markdown is someone else's words: it cannot make the cloud put its own files in.
  void anAnswerCannotPullInTheCloudsFiles() {
    CloudTestbed bed;
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.png");
    // A real image at a real path: if the link were followed, there would be something to embed.
    QImage(8, 8, QImage::Format_RGB32).save(secret);
    const auto reply = post(bed, "ada", "/ai/export/word", {{"markdown", "# Hi\n\n![x](" + secret + ")\n"}});
    QCOMPARE(reply.status, 200);
    // A .docx keeps its embedded pictures under word/media/, so an entry there would mean that the
    // image was pulled in.
    for (const QString &n : zipNames(bytesOf(reply))) QVERIFY2(!n.startsWith("word/media/"), qPrintable(n));
  }

  void nothingToExport() {
    CloudTestbed bed;
    // Spaces and a line break count as no content, just like an empty text.
    const auto reply = post(bed, "ada", "/ai/export/slides", {{"markdown", "  \n"}});
    QCOMPARE(reply.status, 422);
    QCOMPARE(reply.body["message"].asString(), u"There is nothing to export yet."_s);
  }
};

// Awaits the task where the error can be caught and returns the code of the FirestoreError. The
// task is moved in, so the call uses it up.
template <class T>
QString deniedCode(kit::Task<T> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

// Ada owns Ada Foods (orange, a provisions shop) on `plan`; Chidi manages it, Dayo is staff, Bola a
// stranger.
struct MarketingBusiness {
  // Has to be the first member, since the uids below are read from its clients while the struct is
  // being built.
  CloudTestbed bed;
  QString ada = bed.client("ada").uid(), chidi = bed.client("chidi").uid(), dayo = bed.client("dayo").uid(),
          bola = bed.client("bola").uid();
  // An empty plan writes no businessPlans document, and the business then counts as free. A named
  // plan has twenty days left, so it does not run out during a test.
  explicit MarketingBusiness(const QString &plan) {
    // Ada's uid doubles as the business's id: the profile, the brand colour, the roster and the
    // plan are all stored under it.
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}, {"category", "Provisions"}, {"status", "verified"}});
    put("aiBusinessProfiles/" + ada, {{"brandColorHex", "#C2410C"}});
    put("businessMembers/" + ada + "/roster/" + chidi, {{"uid", chidi}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + ada + "/roster/" + dayo, {{"uid", dayo}, {"role", "staff"}, {"status", "active"}});
    if (!plan.isEmpty())
      put("businessPlans/" + ada, {{"plan", plan}, {"seats", 5}, {"expiresAt", kit::isoUtc(kit::Clock::nowUtc().addDays(20))}});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // An empty map stands for a document that is not there, so a test can use isEmpty to show that
  // nothing was written.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // The month is that of a clock one hour ahead of UTC. At 23:30 UTC on 31 January the added 3600
  // seconds reach 1 February, and the name ends in February's month.
  QString usage() const { return "aiMediaUsage/" + ada + "_" + kit::Clock::nowUtc().addSecs(3600).toString("yyyy-MM"); }
  // The business is Ada's whoever asks, so the same call serves for owner, manager, staff and
  // stranger.
  cloud::ApiReply make(const QString &who, const QString &prompt, const QString &purpose = {}) {
    return post(bed, who, "/ai/image/generate", {{"prompt", prompt}, {"businessId", ada}, {"purpose", purpose}});
  }
  cloud::ApiReply film(const QString &who, const QString &prompt) {
    return post(bed, who, "/ai/video/generate", {{"prompt", prompt}, {"businessId", ada}});
  }
  kit::Map allowance(const QString &who) {
    return await(bed.client(who).api().get("/ai/media/allowance?businessId=" + ada)).body["data"].asMap();
  }
  kit::Map job(const QString &who, const QString &id) {
    return await(bed.client(who).api().get("/ai/video/" + id)).body["data"].asMap();
  }
  // Waits for a job to leave "rendering".
  kit::Map finished(const QString &id) {
    kit::Map state;
    (void)talvik::test::waitUntil([&] {
      // Any state other than rendering ends the wait, not just ready. After four minutes the last
      // state seen is returned, and the caller's comparison then shows it.
      state = job("ada", id);
      return state.value("state").asString() != "rendering";
    }, 240000);
    return state;
  }
};

// The share of pixels near `colour`'s hue and well saturated.
double shareOfHue(const QImage &image, const QColor &colour) {
  // Looks at every sixth pixel each way, which makes 32400 samples of a 1080 x 1080 picture.
  int near = 0, all = 0;
  for (int y = 0; y < image.height(); y += 6)
    for (int x = 0; x < image.width(); x += 6) {
      const QColor c = image.pixelColor(x, y);
      ++all;
      // Greys and near-blacks have no useful hue, and the first two tests leave them out. Hue is
      // in degrees: #C2410C lies at about 17, so roughly 5 to 29 counts and shades of the colour
      // are let in.
      if (c.hsvSaturationF() > 0.35 && c.valueF() > 0.2 && std::abs(c.hsvHue() - colour.hsvHue()) <= 12) ++near;
    }
  // A picture that could not be decoded has no pixels and gives 0, which fails the lower bounds
  // the callers set.
  return all ? double(near) / all : 0;
}

// What ffprobe says of a video file: its duration, and "codec WxH" of each video stream.
struct Probed {
  double seconds = 0;
  QStringList videoStreams;
};
// ffprobe is given a file name, so the bytes go through a temporary file that is removed when the
// function returns.
Probed probe(const QByteArray &bytes) {
  QTemporaryDir dir;
  QFile f(dir.filePath("video.mp4"));
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  f.close();
  const kit::Value json = kit::json::decode(QString::fromUtf8(run(
      "ffprobe", {"-v", "error", "-show_entries", "format=duration:stream=codec_type,codec_name,width,height", "-of", "json", f.fileName()})));
  Probed out;
  // ffprobe writes the duration as a JSON string, but width and height as numbers.
  out.seconds = json["format"]["duration"].asString().toDouble();
  // Other streams, such as sound, are passed over. An entry reads like "h264 720x1280".
  for (const kit::Value &s : json["streams"].asList())
    if (s["codec_type"].asString() == "video")
      out.videoStreams << s["codec_name"].asString() + " " + QString::number(s["width"].asInt()) + "x" + QString::number(s["height"].asInt());
  return out;
}

// Pictures and videos made for a business from templates: their size, colour and wording, who may
// make them, how many a month, and how video jobs are run and taken up again. The tests build
// their own MarketingBusiness on the plan they need.
class TemplateMediaRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // Each kind of picture is its own template at its own size, in the business's colour.
  void aPictureFromTheBusinessTemplate_data() {
    QTest::addColumn<QString>("purpose");
    QTest::addColumn<QSize>("size");
    QTest::newRow("product photo") << "product listing and social post" << QSize(1080, 1080);
    QTest::newRow("price list") << "WhatsApp Status and forwarding" << QSize(1080, 1350);
    QTest::newRow("market day flyer") << "WhatsApp Status, vertical" << QSize(1080, 1920);
    QTest::newRow("shop sign") << "printed signage" << QSize(1800, 600);
    QTest::newRow("no purpose: a social post") << "" << QSize(1080, 1080);
  }
  void aPictureFromTheBusinessTemplate() {
    QFETCH(QString, purpose);
    QFETCH(QSize, size);
    MarketingBusiness b("silver");
    // The prompt asks for a price list in each row, and yet the shop sign row must give 1800 x
    // 600: the purpose decides the template, not the words of the prompt.
    const auto made = b.make("ada", "A clear, readable price list graphic for rice 5kg N4500, beans N2000", purpose);
    QCOMPARE(made.status, 200);
    const QImage picture = QImage::fromData(bytesOf(made));
    QCOMPARE(picture.size(), size);
    // When this variable names a folder, the pictures are kept there to be looked at. The checks
    // do not depend on it.
    if (const QString shots = qEnvironmentVariable("TALVIK_LOOK_SHOTS"); !shots.isEmpty())
      picture.save(QDir(shots).filePath(u"template "_s + QTest::currentDataTag() + u".png"_s));
    QCOMPARE(made.body["data"]["madeFrom"].asString(), u"template"_s);
    // More than 12 in 100 sampled pixels must be near the brand colour that the constructor stored
    // as brandColorHex.
    const double orange = shareOfHue(picture, QColor("#C2410C"));
    QVERIFY2(orange > 0.12, qPrintable(QString::number(orange)));
  }

  // The card says whose it is, what it shows and that it was made from a template.
  void aPictureReadsBack() {
    MarketingBusiness b("bronze");
    const auto made = b.make("ada", "Fresh bread every morning", "Instagram and Facebook post");
    QCOMPARE(made.status, 200);

    QTemporaryDir dir;
    QFile out(dir.filePath("card.jpg"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytesOf(made));
    out.close();
    // Lower case and single spaces, so neither capitals nor a line break between "ada" and "foods"
    // upsets the search.
    const QString seen = QString::fromUtf8(run("tesseract", {out.fileName(), "stdout", "-l", "eng"})).toLower().simplified();
    for (const char *words : {"ada foods", "bread", "template"}) QVERIFY2(seen.contains(words), qPrintable(seen));

    // The brand kit's logo, a blue square, stands in the masthead.
    QImage logo(64, 64, QImage::Format_RGB32);
    // Blue lies far from the business's orange, at a hue of about 224 against 17, so the logo's
    // pixels cannot be mistaken for the brand colour.
    logo.fill(QColor(0x1D, 0x4E, 0xD8));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    // Stored between two requests with the same words, so the second picture has to pick up a logo
    // that was not there for the first.
    b.bed.cloud().files().put("business_brand/" + b.ada + "/logo", png, {"image/png", {}, {}});
    const auto branded = b.make("ada", "Fresh bread every morning", "Instagram and Facebook post");
    const double blue = shareOfHue(QImage::fromData(bytesOf(branded)), QColor(0x1D, 0x4E, 0xD8));
    QVERIFY2(blue > 0.003, qPrintable(QString::number(blue)));
  }

  // The plan sets the month's pictures; the server counts them per business, for owner and manager
  // alike, and refuses in words at the limit. Nobody outside the server reads or writes the count.
  void theAllowanceIsThePlansAndTheServerCountsIt() {
    // With no plan stored, the allowance reads free and a picture is refused with 403. A plan
    // whose count is used up gives 429 instead, as further down.
    MarketingBusiness free({});
    QCOMPARE(free.allowance("ada").value("plan").asString(), u"free"_s);
    QCOMPARE(free.allowance("ada")["images"]["allowed"].optBool(), std::optional<bool>(false));
    const auto locked = free.make("ada", "Bread");
    QCOMPARE(locked.status, 403);
    QVERIFY(locked.body["message"].asString().startsWith("Image creation is on the paid business plans"));

    MarketingBusiness b("bronze");
    kit::Map allowance = b.allowance("ada");
    QCOMPARE(allowance.value("plan").asString(), u"bronze"_s);
    QCOMPARE(allowance["images"]["monthlyLimit"].asInt(), 10);
    QCOMPARE(allowance["videos"]["allowed"].optBool(), std::optional<bool>(false));
    // Bronze gives ten a month. Ada's picture leaves 9 and Chidi's leaves 8, since both draw on
    // the one count of the business.
    QCOMPARE(b.make("ada", "Bread").body["data"]["remaining"].asInt(), 9);
    QCOMPARE(b.make("chidi", "Beans").body["data"]["remaining"].asInt(), 8);
    QCOMPARE(b.allowance("chidi")["images"]["remaining"].asInt(), 8);
    // Bronze includes no videos, so this is 403 as on the free plan, and the picture count stays
    // where it was.
    QCOMPARE(b.film("ada", "An advert").status, 403);

    // The count is the server's: an outside client can neither reset nor read it.
    cloud::Firestore &ada = b.bed.client("ada").firestore();
    QCOMPARE(deniedCode(ada.doc(b.usage()).set({{"images", 0}})), u"permission-denied"_s);
    QCOMPARE(deniedCode(ada.doc(b.usage()).get(cloud::Source::server)), u"permission-denied"_s);
    // Still the two pictures made above: the refused attempt to set the count to 0 changed
    // nothing.
    QCOMPARE(b.stored(b.usage()).value("images").asInt(), 2);

    // Puts the count at the limit directly instead of making eight more pictures.
    b.put(b.usage(), {{"images", 10}});
    for (const char *who : {"ada", "chidi"}) {
      const auto refused = b.make(who, "More bread");
      QCOMPARE(refused.status, 429);
      QCOMPARE(refused.body["message"].asString(), u"You have made all 10 pictures of this month. More come next month."_s);
    }
    // A refused request is not counted, so the two refusals leave the number at 10.
    QCOMPARE(b.stored(b.usage()).value("images").asInt(), 10);
  }

  void onlyTheOwnerAndManagersMakeThem_data() {
    QTest::addColumn<QString>("who");
    QTest::newRow("staff") << "dayo";
    QTest::newRow("stranger") << "bola";
  }
  void onlyTheOwnerAndManagersMakeThem() {
    QFETCH(QString, who);
    // The business has a plan, and the exact sentence below shows that the refusal is about the
    // person.
    MarketingBusiness b("gold");
    const QString sentence = u"Only the owner and managers of this business can make its pictures and videos."_s;
    // Reading the allowance is closed to these people as well, not just making pictures and
    // videos.
    for (const auto &reply : {b.make(who, "Bread"), b.film(who, "Bread"),
                              await(b.bed.client(who).api().get("/ai/media/allowance?businessId=" + b.ada))}) {
      QCOMPARE(reply.status, 403);
      QCOMPARE(reply.body["message"].asString(), sentence);
    }
    // No usage document has come into being, so refused people use up nothing of the month.
    QVERIFY(b.stored(b.usage()).isEmpty());
  }

  // Two videos queued at once are filmed one after the other from the template pictures into files
  // that play; the plan's third of the month is refused; each job is read by its business's managers.
  void videosAreQueuedAndFilmedIntoPlayableFiles() {
    // Silver allows two videos a month, which the two requests below use up.
    MarketingBusiness b("silver");
    const auto first = b.film("ada", "Our shop opens on Saturday");
    const auto second = b.film("chidi", "Fresh tomatoes every Friday");
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    // The first two are still rendering when this is refused, as the states read below show. A
    // video therefore counts from the moment it is queued, not when it is done.
    const auto third = b.film("ada", "One more");
    QCOMPARE(third.status, 429);
    QCOMPARE(third.body["message"].asString(), u"You have made all 2 videos of this month. More come next month."_s);
    const QString one = first.body["data"]["jobId"].asString(), two = second.body["data"]["jobId"].asString();
    QCOMPARE(b.job("ada", one).value("state").asString(), u"rendering"_s);
    QCOMPARE(b.job("chidi", one).value("state").asString(), u"rendering"_s);
    // People who may not see the job get 404 and not 403, so the reply does not say that it
    // exists.
    for (const char *who : {"bola", "dayo"}) QCOMPARE(await(b.bed.client(who).api().get("/ai/video/" + one)).status, 404);
    // Even the owner cannot read the job document directly; she learns its state through the
    // route.
    QCOMPARE(deniedCode(b.bed.client("ada").firestore().doc("aiVideoJobs/" + one).get(cloud::Source::server)), u"permission-denied"_s);

    for (const QString &id : {one, two}) {
      const kit::Map done = b.finished(id);
      QCOMPARE(done.value("state").asString(), u"ready"_s);
      QVERIFY(done.value("message").asString().startsWith("Made from a Talvik template"));
      QVERIFY(!done.value("videoUrl").asString().isEmpty());
      // Both files lie under the business's uid, also the one that Chidi asked for.
      const auto file = b.bed.cloud().files().read("kesu_media/" + b.ada + "/" + id + ".mp4");
      QVERIFY(file);
      const Probed probed = probe(*file);
      QCOMPARE(probed.videoStreams, QStringList{u"h264 720x1280"_s});
      // About eight seconds, with half a second allowed either way.
      QVERIFY2(probed.seconds > 7.5 && probed.seconds < 8.5, qPrintable(QString::number(probed.seconds)));
    }
    QCOMPARE(b.allowance("ada")["videos"]["remaining"].asInt(), 0);
    // Each maker hears that their video is done.
    QCOMPARE(b.stored("notifications/marketing_" + one).value("to").asString(), b.ada);
    // The notice goes to Chidi, who asked for this one, and not to the owner. Its id is built from
    // the job's id, so the two jobs have separate notices.
    QCOMPARE(b.stored("notifications/marketing_" + two).value("to").asString(), b.chidi);
    QCOMPARE(b.stored("notifications/marketing_" + two).value("title").asString(), u"Your video is ready"_s);
  }

  // A job a stopped cloud left is filmed when the cloud starts again; one another process holds is not.
  void aJobLeftBehindIsFilmedOnTheNextStart() {
    MarketingBusiness b("silver");
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // Written straight into the store with no claimedUntilMs, so no process holds this job.
    b.put("aiVideoJobs/left1", {{"ownerId", b.ada}, {"businessId", b.ada}, {"state", "rendering"}, {"prompt", "Yams at the market"},
                                {"purpose", ""}, {"createdAt", now}});
    // The claim runs for another ten minutes, longer than the wait for left1 can last, so it does
    // not lapse in between.
    b.put("aiVideoJobs/held1", {{"ownerId", b.ada}, {"businessId", b.ada}, {"state", "rendering"}, {"prompt", "Held"},
                                {"createdAt", now}, {"claimedUntilMs", kit::Clock::nowMs() + 600000}});
    // A second Media over the same store and files takes the part of the cloud after a restart.
    // The jobs are stored before resume is called, so they are there when it looks for work left
    // over.
    auto media = std::make_shared<cloud::local::assistant::Media>(b.bed.cloud().store(), b.bed.cloud().files());
    media->resume();
    QCOMPARE(b.finished("left1").value("state").asString(), u"ready"_s);
    QTest::qWait(200);
    QCOMPARE(b.stored("aiVideoJobs/held1").value("state").asString(), u"rendering"_s);
  }
};

TALVIK_TEST(VoiceTranscriptionRouteTest)
TALVIK_TEST(AnswerExportRoutesTest)
TALVIK_TEST(TemplateMediaRoutesTest)
}  // namespace assistant_media_tests
#include "tst_assistant_media_routes.moc"
