// The brand kit on the server as outside clients reach it: who may make and change the kit, what the
// rules leave to clients, the limits on pictures sent inline and on the logo, and the documents read
// back as a person would (their text, their pixels, the card's QR code).
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "app/business/workspace/kesu_business_context_service.h"
#include "cloud/firestore/firestore.h"
#include "cloud/storage/storage.h"
#include "support/app_testbed.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace brand_kit_route_tests {

// Encodes a plain picture of one colour in the named format. The fill is uniform, so a test can
// look at one pixel of a finished page and tell which picture was drawn there.
QByteArray brandPictureBytes(QSize size, QColor fill, const char *format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Builds the map in which a file travels inside a JSON body. A negative size means the true byte
// count; passing another number states a false size on purpose, as the "photo size misstated" row
// does with 3.
kit::Map brandWireFile(const QByteArray &bytes, const QString &name, const QString &mime, qint64 size = -1) {
  return kit::Map{{"name", name}, {"mimeType", mime}, {"size", size < 0 ? qint64(bytes.size()) : size},
                  {"base64Data", QString::fromLatin1(bytes.toBase64())}};
}

// The code a client's failed call gives ("ok" when it went through).
QString brandCodeOf(kit::Task<void> task) {
  // Errors other than the two cloud kinds are not caught here, so an unexpected failure leaves
  // through the caller instead of being taken for a refusal by the rules.
  try {
    await(std::move(task));
  } catch (const cloud::FirestoreError &e) {
    return e.code();
  } catch (const cloud::StorageError &e) {
    return e.code();
  }
  return u"ok"_s;
}

// Turns a read into a task without a value, the kind brandCodeOf takes. The reference is passed by
// value because a coroutine keeps its own copy of such a parameter, while a reference to the
// caller's temporary could dangle once the coroutine suspends.
kit::Task<void> brandReadOnce(cloud::DocumentReference ref) {
  auto reading = ref.get();
  co_await reading;
}

// Does for an upload what brandReadOnce does for a read. The bytes and type are by value for the
// same reason: they must live until the upload is done.
kit::Task<void> brandPutFile(cloud::StorageReference ref, QByteArray bytes, QString type) {
  auto putting = ref.putData(bytes, cloud::SettableMetadata{type, {}, {}}).result();
  co_await putting;
}

// Compares channel by channel with room for the small shifts that drawing and scaling cause. For
// the brand red #C0392B the red channel is 192, so 169 to 215 passes; the green, gold and red
// logos used below are much further apart than that.
bool brandNearColour(QColor a, QColor b) {
  return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// Ada owns Ada Bakes (verified, brand colour #C0392B); Bola manages it, Chidi is on its staff and Dayo
// is not on its team.
struct BrandBed {
  // Must stay the first member: the initialisers below sign people in through it, and members are
  // initialised in the order they are declared. The three clients are references obtained from it.
  talvik::test::AppTestbed bed;
  QString ada = bed.signInAs(u"ada"_s);
  talvik::test::CloudClient &bola = bed.client(u"bola"_s);
  talvik::test::CloudClient &chidi = bed.client(u"chidi"_s);
  talvik::test::CloudClient &dayo = bed.client(u"dayo"_s);

  // Seeds the documents after all four people have their ids. No letterheadDesign is stored, so a
  // test that needs a saved design has to set one, and Dayo gets no roster entry, which is what
  // makes him a stranger.
  BrandBed() {
    put(u"businessProfiles/"_s + ada, kit::Map{{"businessName", "Ada Bakes"}, {"address", "12 Aminu Kano Crescent, Wuse 2, Abuja"},
                                               {"phoneNumber", "+2348031234567"}, {"contactEmail", "hello@adabakes.ng"},
                                               {"rcNumber", "RC 1234567"}, {"status", "verified"}, {"ownerId", ada}});
    put(u"aiBusinessProfiles/"_s + ada, kit::Map{{"brandColorHex", "#C0392B"}});
    put(u"businessMembers/%1/roster/%2"_s.arg(ada, bola.uid()), kit::Map{{"uid", bola.uid()}, {"role", "manager"}, {"status", "active"}});
    put(u"businessMembers/%1/roster/%2"_s.arg(ada, chidi.uid()), kit::Map{{"uid", chidi.uid()}, {"role", "staff"}, {"status", "active"}});
  }
  // Writes with the server's rights, so a test can set up state that the client rules would
  // refuse.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  // A document that does not exist reads as an empty map, so a missing field and a missing
  // document look the same to the caller.
  kit::Map read(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Sends the body in the name of whoever owns the client, but for Ada's business in each case.
  // The body is taken by value so that adding businessId leaves the caller's map as it was; the
  // same map can then be posted by several people.
  cloud::ApiReply post(cloud::ApiClient &api, const QString &path, kit::Map body) {
    body.insert(u"businessId"_s, ada);
    return await(api.post(path, kit::Value(body)));
  }
  cloud::ApiReply adaPost(const QString &path, const kit::Map &body) { return post(bed.api(), path, body); }
  // The finished PDF of a successful reply, downloaded from the address it gives.
  QByteArray madePdf(const cloud::ApiReply &reply) {
    // The raw reply is logged because the checks that follow would otherwise report just an empty
    // document, not the server's reason.
    if (reply.status != 200) qWarning() << reply.raw;
    const cloud::ApiReply pdf = await(bed.api().getBytes(reply.body[u"url"_s].asString()));
    // A failed download gives empty bytes instead of an error page, so that page is not read as if
    // it were the PDF.
    return pdf.status == 200 ? pdf.raw : QByteArray();
  }
};

}  // namespace brand_kit_route_tests

using brand_kit_route_tests::BrandBed;
using brand_kit_route_tests::brandCodeOf;
using brand_kit_route_tests::brandNearColour;
using brand_kit_route_tests::brandPictureBytes;
using brand_kit_route_tests::brandPutFile;
using brand_kit_route_tests::brandReadOnce;
using brand_kit_route_tests::brandWireFile;

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one named before the suffix. The tests build their own BrandBed, so nothing saved in one is seen
// by the next.
class BrandKitRoutesTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row is a request that succeeds for the owner. The differing answers in the test can then
  // come from who is asking and not from the body.
  void onlyTheOwnerAndManagersMakeTheKit_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<kit::Map>("body");
    QTest::newRow("default") << u"/ai/brand/default"_s << kit::Map{{"design", "meridian"}};
    QTest::newRow("letterhead") << u"/ai/brand/render"_s << kit::Map{{"kind", "letterhead"}, {"design", "tide"}, {"person", kit::Map{}}};
    QTest::newRow("card") << u"/ai/brand/render"_s
                          << kit::Map{{"kind", "business_card"}, {"design", "tide"}, {"person", kit::Map{{"name", "Ada"}}}};
    QTest::newRow("letter") << u"/ai/letter/compose"_s
                            << kit::Map{{"title", "Letter"}, {"markdown", "Dear Sir,"}, {"signatories", kit::List{}}, {"plain", false}};
  }
  // Posts one body as five callers: owner and manager get 200, staff and stranger get 403, and a
  // call without a token gets 401. The two 403 answers are told apart by their messages, since a
  // member without the right role and a person outside the team are separate cases.
  void onlyTheOwnerAndManagersMakeTheKit() {
    QFETCH(QString, path);
    QFETCH(kit::Map, body);
    BrandBed b;
    QCOMPARE(b.adaPost(path, body).status, 200);
    QCOMPARE(b.post(b.bola.api(), path, body).status, 200);
    const cloud::ApiReply staff = b.post(b.chidi.api(), path, body);
    QCOMPARE(staff.status, 403);
    QCOMPARE(staff.body[u"message"_s].asString(), u"Only the owner and managers can change the brand kit."_s);
    const cloud::ApiReply stranger = b.post(b.dayo.api(), path, body);
    QCOMPARE(stranger.status, 403);
    QCOMPARE(stranger.body[u"message"_s].asString(), u"You are not part of this business."_s);
    // This call goes out without a token and without a businessId, as it does not pass through
    // post(). The answer is still 401, a matter of who is calling and not of the body.
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    QCOMPARE(await(b.bed.api().post(path, kit::Value(body), anonymous)).status, 401);
  }

  // The saved design is the server's to write; the brand colour the owner's and managers'; the team
  // reads the details, nobody else.
  void theDetailsDocumentIsGuarded() {
    BrandBed b;
    // The owner may choose the design through the route, which writes letterheadDesign on the
    // server's side. The direct write of the same field further down is refused even to her.
    QCOMPARE(b.adaPost(u"/ai/brand/default"_s, {{"design", "meridian"}}).status, 200);
    QCOMPARE(b.read(u"aiBusinessProfiles/"_s + b.ada).value(u"letterheadDesign"_s).asString(), u"meridian"_s);
    // A design name the server does not know is refused and not stored for later.
    QCOMPARE(b.adaPost(u"/ai/brand/default"_s, {{"design", "gothic"}}).status, 400);
    const QString path = u"aiBusinessProfiles/"_s + b.ada;
    const auto code = [](kit::Task<void> t) { return brandCodeOf(std::move(t)); };
    QCOMPARE(code(b.bed.firestore().doc(path).update(kit::Map{{"letterheadDesign", "monogram"}})), u"permission-denied"_s);
    // The rule looks at the value as well as the person: "purple" is refused to the owner, while
    // six hex digits pass both with the leading # and without it.
    QCOMPARE(code(b.bed.firestore().doc(path).update(kit::Map{{"brandColorHex", "purple"}})), u"permission-denied"_s);
    QCOMPARE(code(b.bed.firestore().doc(path).update(kit::Map{{"brandColorHex", "0B6E4F"}})), u"ok"_s);
    QCOMPARE(code(b.bola.firestore().doc(path).update(kit::Map{{"brandColorHex", "#1D4ED8"}})), u"ok"_s);
    // The colour is well formed here, so the refusal comes from the staff role alone.
    QCOMPARE(code(b.chidi.firestore().doc(path).update(kit::Map{{"brandColorHex", "#000000"}})), u"permission-denied"_s);
    // Staff may read what they may not change; Dayo, below, may not even read.
    QVERIFY(await(b.chidi.firestore().doc(path).get()).exists());
    QCOMPARE(brandCodeOf(brandReadOnce(b.dayo.firestore().doc(path))), u"permission-denied"_s);
  }

  void theLetterheadIsDrawnInTheBrand() {
    BrandBed b;
    const cloud::ApiReply made = b.adaPost(u"/ai/brand/render"_s, {{"kind", "letterhead"}, {"design", "tide"}, {"person", kit::Map{}}});
    QCOMPARE(made.body[u"kind"_s].asString(), u"letterhead"_s);
    QCOMPARE(made.body[u"title"_s].asString(), u"Tide letterhead"_s);
    // The letterhead is checked in two ways: its text proves the details were filled in, and its
    // pixels prove the colour was applied, which the text cannot show.
    const QByteArray pdf = b.madePdf(made);
    const QString text = talvik::test::pdfText(pdf);
    for (const QString &shown : {u"Ada Bakes"_s, u"12 Aminu Kano Crescent"_s, u"hello@adabakes.ng"_s, u"RC 1234567"_s,
                                 u"Verified business on Talvik"_s})
      QVERIFY2(text.contains(shown), qPrintable(shown + u" in "_s + text));
    // The business's paper carries no credit for the template it was drawn from.
    QVERIFY2(!text.contains(u"template"_s, Qt::CaseInsensitive), qPrintable(text));
    // At 36 dots per inch a pixel covers two points. The sample taken 10 pixels from the right and
    // 8 down is therefore 20 points from the edge and 16 from the top, well inside the band and
    // clear of its border.
    const QList<QImage> pages = talvik::test::renderPdfPages(pdf, 36, true);
    QCOMPARE(pages.size(), 1);
    // The band across the top right is the brand colour; the middle of the page is paper.
    QVERIFY(brandNearColour(pages[0].pixelColor(pages[0].width() - 10, 8), QColor(0xC0, 0x39, 0x2B)));
    QVERIFY(brandNearColour(pages[0].pixelColor(pages[0].width() / 2, pages[0].height() / 2), Qt::white));
  }

  // The business card's QR code opens the business's payment page; the ID card carries its photo.
  void theCardsCarryTheirDetails() {
    // Makes a business card and then an ID card from the same bed. The person map holds different
    // keys for each: phone and email for the first, idNumber and validUntil for the second.
    BrandBed b;
    const kit::Map person{{"name", "Ada Obi"}, {"title", "Managing Director"}, {"phone", "+2348031234567"}, {"email", "ada@adabakes.ng"}};
    const QByteArray card = b.madePdf(b.adaPost(u"/ai/brand/render"_s, {{"kind", "business_card"}, {"design", "meridian"}, {"person", person}}));
    QCOMPARE(talvik::test::pdfPageCount(card), 2);
    // The page width is a fraction of a point, so it is rounded before comparing; anything from
    // 240.5 up to just under 241.5 passes.
    QCOMPARE(qRound(talvik::test::pdfPageSize(card).width()), 241);
    const QString text = talvik::test::pdfText(card);
    for (const QString &shown : {u"Ada Obi"_s, u"Managing Director"_s, u"ada@adabakes.ng"_s, u"Scan to pay"_s})
      QVERIFY2(text.contains(shown), qPrintable(text));
    // The card is drawn at 300 dots per inch because a code this small must be sharp to be read.
    // It is on the second side, index 1, and value() gives an empty image instead of failing an
    // index check if that side is missing.
    const QList<QImage> sides = talvik::test::renderPdfPages(card, 300);
    // Just the end of the address is compared, so the test does not depend on which host the
    // server puts before it.
    QVERIFY(talvik::test::readQrCode(sides.value(1)).endsWith(u"/pay/"_s + b.ada));

    // A green that appears neither in the brand colour nor in white paper, so finding it on the
    // card means the photo itself was drawn.
    const QByteArray photo = brandPictureBytes({60, 80}, QColor(0x22, 0xAA, 0x44), "PNG");
    const kit::Map staff{{"name", "Chidi Eze"}, {"title", "Sales Officer"}, {"idNumber", "AB-014"}, {"validUntil", "Dec 2027"}};
    const cloud::ApiReply id = b.adaPost(
        u"/ai/brand/render"_s, {{"kind", "id_card"}, {"design", "tide"}, {"person", staff}, {"photo", brandWireFile(photo, u"chidi.png"_s, u"image/png"_s)}});
    // The request names the kind id_card, while the reply gives it in words a person can read.
    QCOMPARE(id.body[u"kind"_s].asString(), u"ID card"_s);
    const QByteArray idPdf = b.madePdf(id);
    const QString idText = talvik::test::pdfText(idPdf);
    for (const QString &shown : {u"Chidi Eze"_s, u"Sales Officer"_s, u"ID No. AB-014"_s, u"Valid until Dec 2027"_s, u"please return this card to"_s})
      QVERIFY2(idText.contains(shown), qPrintable(idText));
    // At 72 dots per inch pixels and points are the same. The sample at (40, 80) lies at the
    // middle of the box described below, whose centre is (40, 79).
    const QList<QImage> idSides = talvik::test::renderPdfPages(idPdf, 72, true);
    // The photo box stands 12 to 68 points from the left, 44 to 114 from the top.
    QVERIFY(brandNearColour(idSides.value(0).pixelColor(40, 80), QColor(0x22, 0xAA, 0x44)));
    // An ID card without a name is refused by the server too, so a client that skips its own check
    // still gets a clear message.
    const cloud::ApiReply unnamed = b.adaPost(u"/ai/brand/render"_s, {{"kind", "id_card"}, {"design", "tide"}, {"person", kit::Map{}}});
    QCOMPARE(unnamed.status, 400);
    QCOMPARE(unnamed.body[u"message"_s].asString(), u"Add the staff name."_s);
  }

  // Each row spoils one thing about the file, apart from the last, which should go through. Too
  // many bytes answer 413; a wrong type, a false size or contents that do not match the label
  // answer 400.
  void picturesSentInlineAreBounded_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<kit::Map>("file");
    QTest::addColumn<int>("status");
    const QByteArray png = brandPictureBytes({10, 10}, Qt::red, "PNG");
    const QByteArray jpeg = brandPictureBytes({10, 10}, Qt::red, "JPEG");
    QByteArray huge = png;
    // The extra bytes follow a real PNG, so the beginning still looks like a picture and the label
    // is true. Size is then the one reason left to refuse it.
    huge.append(QByteArray(2 * 1024 * 1024, 'x'));
    // Nine bytes of PDF heading and 4,194,314 spaces make 4,194,323 bytes, a little over 4 MB,
    // while the start still reads as a PDF.
    QByteArray hugeHead = QByteArray("%PDF-1.4\n") + QByteArray(4 * 1024 * 1024 + 10, ' ');
    QTest::newRow("photo over 2 MB") << u"/ai/brand/render"_s << u"photo"_s << brandWireFile(huge, u"big.png"_s, u"image/png"_s) << 413;
    // The name and type say PNG but the bytes are a JPEG, so a server that believed the label
    // would let this through.
    QTest::newRow("photo of another type") << u"/ai/brand/render"_s << u"photo"_s << brandWireFile(jpeg, u"a.png"_s, u"image/png"_s) << 400;
    QTest::newRow("photo size misstated") << u"/ai/brand/render"_s << u"photo"_s << brandWireFile(png, u"a.png"_s, u"image/png"_s, 3) << 400;
    // Here label and contents agree, and the file is still refused: a PDF is not accepted as a
    // photo.
    QTest::newRow("photo as a PDF") << u"/ai/brand/render"_s << u"photo"_s << brandWireFile("%PDF-1.4", u"a.pdf"_s, u"application/pdf"_s) << 400;
    QTest::newRow("letterhead over 4 MB") << u"/ai/letter/compose"_s << u"letterhead"_s
                                          << brandWireFile(hugeHead, u"head.pdf"_s, u"application/pdf"_s) << 413;
    QTest::newRow("letterhead not a PDF") << u"/ai/letter/compose"_s << u"letterhead"_s
                                          << brandWireFile(png, u"head.pdf"_s, u"application/pdf"_s) << 400;
    QTest::newRow("letterhead a JPEG") << u"/ai/letter/compose"_s << u"letterhead"_s << brandWireFile(jpeg, u"head.jpg"_s, u"image/jpeg"_s) << 200;
  }
  void picturesSentInlineAreBounded() {
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(kit::Map, file);
    QFETCH(int, status);
    BrandBed b;
    // One body serves both routes: kind, design and person are for the render route, title,
    // markdown and plain for the letter route. It is complete without the file, which goes in
    // under photo or letterhead, so the status reflects the file.
    kit::Map body{{"kind", "id_card"}, {"design", "tide"}, {"person", kit::Map{{"name", "Chidi"}}},
                  {"title", "Letter"}, {"markdown", "Dear Sir,"}, {"plain", false}};
    body.insert(key, file);
    QCOMPARE(b.adaPost(path, body).status, status);
  }

  // The letter on the saved letterhead, on plain paper, and on the user's own letterhead picture.
  void lettersAreSetOnTheirPaper() {
    BrandBed b;
    // None of the letter's own words include "Ada Bakes". When that name is found in a PDF it must
    // have come from the paper, which is what the three versions below rely on. The second
    // signatory has an empty title, which must not keep the name from printing.
    const kit::Map letter{{"title", "Supply agreement"},
                          {"markdown", "\n\nThe Manager\nZenith Bank\n\nDear Sir,\n\nWe confirm our order of 40 loaves.\n"},
                          {"signatories", kit::List{kit::Value(kit::Map{{"name", "Ada Obi"}, {"title", "Director"}}),
                                                    kit::Value(kit::Map{{"name", "Ngozi Okafor"}, {"title", ""}})}},
                          {"plain", false}, {"date", "5 March 2026"}, {"reference", "AB/2026/07"}};
    const QByteArray branded = b.madePdf(b.adaPost(u"/ai/letter/compose"_s, letter));
    const QString text = talvik::test::pdfText(branded);
    for (const QString &shown : {u"Ada Bakes"_s, u"5 March 2026"_s, u"Ref: AB/2026/07"_s, u"Supply agreement"_s, u"Zenith Bank"_s,
                                 u"We confirm our order of 40 loaves."_s, u"Ada Obi"_s, u"Director"_s, u"Ngozi Okafor"_s})
      QVERIFY2(text.contains(shown), qPrintable(shown + u" in "_s + text));
    kit::Map plain = letter;
    plain.insert(u"plain"_s, true);
    const QByteArray plainPdf = b.madePdf(b.adaPost(u"/ai/letter/compose"_s, plain));
    QVERIFY(!talvik::test::pdfText(plainPdf).contains(u"Ada Bakes"_s));
    // At 36 dots per inch this is 560 points across and 12 down, the upper right of the page,
    // where the brand band shows when the letterhead is used.
    QVERIFY(brandNearColour(talvik::test::renderPdfPages(plainPdf, 36, true).value(0).pixelColor(280, 6), Qt::white));
    kit::Map own = letter;
    // The picture has the proportions of a 210 by 297 mm sheet and is blue all over, so a blue
    // pixel near the top left corner shows that it was laid under the letter.
    own.insert(u"letterhead"_s, brandWireFile(brandPictureBytes({210, 297}, QColor(0x1D, 0x4E, 0xD8), "PNG"), u"mine.png"_s, u"image/png"_s));
    const QByteArray ownPdf = b.madePdf(b.adaPost(u"/ai/letter/compose"_s, own));
    QVERIFY(!talvik::test::pdfText(ownPdf).contains(u"Ada Bakes"_s));
    QVERIFY(brandNearColour(talvik::test::renderPdfPages(ownPdf, 36, true).value(0).pixelColor(20, 6), QColor(0x1D, 0x4E, 0xD8)));
    // Text made of spaces and line breaks counts as empty, even though a title is given.
    QCOMPARE(b.adaPost(u"/ai/letter/compose"_s, {{"title", "Letter"}, {"markdown", " \n \n"}}).status, 400);
  }

  // The letterhead draws the logo the business details keep in the business's own folder; an address
  // into another folder is not followed; a logo the brand kit kept before still prints, and only the
  // server writes the brand folder now.
  void theLogoIsTheOneTheBusinessDetailsKeep() {
    // Three colours tell the sources apart: green is the logo in the brand folder, gold the one
    // saved with the business details, red the one in another person's folder. One pixel then says
    // which source was used.
    BrandBed b;
    const QColor green(0x0B, 0x6E, 0x4F), gold(0xF4, 0xB4, 0x00), red(0xDC, 0x26, 0x26);
    // Monogram's circle stands at the top centre, the logo inside it.
    const auto logoShown = [&] {
      const QByteArray pdf = b.madePdf(b.adaPost(u"/ai/brand/render"_s, {{"kind", "letterhead"}, {"design", "monogram"}, {"person", kit::Map{}}}));
      const QImage page = talvik::test::renderPdfPages(pdf, 72, true).value(0);
      return page.pixelColor(page.width() / 2, 55);
    };
    const QString oldPath = u"business_brand/%1/logo"_s.arg(b.ada);
    // Placed with the server's own access to the files, because clients may not write here, as the
    // manager's attempt just below shows.
    b.bed.cloud().files().put(oldPath, brandPictureBytes({64, 64}, green, "PNG"), {u"image/png"_s, {}, {}});
    // The details have no logoUrl yet, so the picture in the brand folder is the one printed.
    QVERIFY(brandNearColour(logoShown(), green));
    QCOMPARE(brandCodeOf(brandPutFile(b.bola.storage().ref(oldPath), brandPictureBytes({64, 64}, gold, "PNG"), u"image/png"_s)),
             u"unauthorized"_s);

    const KesuBusinessContextService details(b.ada);
    KesuBusinessContext kept;
    kept.brandColorHex = u"#C0392B"_s;
    // The address returned by the upload has to be put into the details and saved; the upload
    // comes first because save needs it. The name has an upper-case extension, which must be
    // accepted as a PNG.
    kept.logoUrl = await(details.uploadLogo({u"Logo.PNG"_s, brandPictureBytes({64, 64}, gold, "PNG")}));
    await(details.save(kept));
    // Both logos exist now, and the one in the details wins over the older one.
    QVERIFY(brandNearColour(logoShown(), gold));

    const QString elsewhere = u"ai-business-logos/%1/logo.png"_s.arg(b.chidi.uid());
    b.bed.cloud().files().put(elsewhere, brandPictureBytes({64, 64}, red, "PNG"), {u"image/png"_s, {}, {}});
    // Set with the server's rights so that the address certainly reaches the document, whatever a
    // client may write.
    b.put(u"aiBusinessProfiles/"_s + b.ada, {{"logoUrl", b.bed.cloud().files().downloadUrl(elsewhere)}});
    // The result is green and not merely "not red": when the address is not followed, the page
    // falls back to the logo in the brand folder. Gold does not return either, since its address
    // has been replaced.
    QVERIFY(brandNearColour(logoShown(), green));
  }

  // A letter made through the documents route opens at its link on the letterhead.
  void aDocumentLetterOpensOnTheLetterhead() {
    BrandBed b;
    // The business is named in the path here and not in the body, so the call does not go through
    // post().
    const cloud::ApiReply made = await(b.bed.api().post(u"/business/documents/%1/letter"_s.arg(b.ada),
                                                        kit::Value(kit::Map{{"kind", "letter"}, {"title", "Price list for December"},
                                                                            {"markdown", "Dear customer,\n\nOur prices stay the same."},
                                                                            {"signatories", kit::List{}}})));
    QCOMPARE(made.status, 200);
    // The reply gives the address of the document's page, and the PDF is found one step below it.
    const cloud::ApiReply pdf = await(b.bed.api().getBytes(made.body[u"url"_s].asString() + u"/pdf"_s));
    QCOMPARE(pdf.status, 200);
    const QString text = talvik::test::pdfText(pdf.raw);
    // "Abuja" and "Ada Bakes" are not in the request, so they can only come from the letterhead.
    // The title shows that the letter itself is on the same page set.
    QVERIFY2(text.contains(u"Ada Bakes"_s) && text.contains(u"Price list for December"_s) && text.contains(u"Abuja"_s), qPrintable(text));
    QVERIFY(text.contains(made.body[u"card"_s][u"number"_s].asString()));
    // Nobody chose a design in this bed, yet the band is in the brand colour, so a letter gets a
    // designed letterhead before any default is saved.
    QVERIFY(brandNearColour(talvik::test::renderPdfPages(pdf.raw, 36, true).value(0).pixelColor(280, 6), QColor(0xC0, 0x39, 0x2B)));
  }
};

// The class with Q_OBJECT lives in this .cpp, so the generated moc code has to be included below
// it, where the full class is already known.
TALVIK_TEST(BrandKitRoutesTest)
#include "tst_brand_kit_routes.moc"
