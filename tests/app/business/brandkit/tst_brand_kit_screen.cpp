// The brand kit's client and screens: what the service sends and how it reads replies, the letterhead
// tab against the live details document and the server, the letter and card tabs' requests, and the
// letter composer handing the chat the new document's card.
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/assistant/kesu_document_card.h"
#include "app/business/brandkit/brand_kit_screen.h"
#include "app/business/brandkit/brand_kit_service.h"
#include "app/business/brandkit/brand_kit_tabs.h"
#include "app/business/letters/business_letter_composer_screen.h"
#include "app/common/page_header.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "support/app_screen.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::ScriptedReply;

namespace brand_kit_screen_tests {

// Runs the call and gives the text of its error, the words a person would be shown. The "no
// failure" answer makes a call that wrongly succeeds stand out in the comparison.
QString brandKitFailureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"no failure"_s;
}

// The base fixture is built before these members, so its bed is ready when Ada signs in, and her
// id is ready when the constructor writes the profile. Without scriptReplies() the screens talk to
// the testbed's own server.
struct KitScreen : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);
  KitScreen() {
    put(u"businessProfiles/"_s + ada, kit::Map{{"businessName", "Ada Bakes"}, {"address", "12 Aminu Kano Crescent, Abuja"}});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  // The app's calls go to the scripted server, which answers every brand kit path with a document.
  void scriptReplies() {
    // The base address ends in /api, so a call to /ai/brand/render arrives as
    // /api/ai/brand/render, the path scripted below. Call this before opening a screen whose
    // requests are to be inspected.
    bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
    const kit::Map made{{"status", true}, {"title", "Made"}, {"kind", "letter"}, {"url", bed.scripted().baseUrl() + u"/made.pdf"_s}};
    // Just the render and compose paths are answered. The delay of 150 ms keeps a request open
    // long enough for a test to tap again while the tab is busy.
    for (const QString &path : {u"/api/ai/brand/render"_s, u"/api/ai/letter/compose"_s})
      bed.scripted().reply("POST", path, ScriptedReply::ofJson(made).after(std::chrono::milliseconds(150)));
  }
  // Gives the body of the latest request. Wait for that request to arrive before calling it, or it
  // still describes the one before.
  kit::Map lastBody() { return bed.scripted().last().json().asMap(); }
  // Looks in the current page, so page must be set first. An unknown name or a wrong widget type
  // gives null, which the tests use without checking; renaming a widget in a screen therefore
  // breaks them here.
  template <class W>
  W *child(const QString &name) {
    return page->findChild<W *>(name);
  }
  // Sends a real mouse click instead of calling the slot, so a disabled button ignores it just as
  // it would for a person.
  void click(const QString &name) { QTest::mouseClick(page->findChild<QAbstractButton *>(name), Qt::LeftButton); }
  // The name decides the extension and the format decides the contents, so the two arguments must
  // agree. The file vanishes with the directory, which has to outlive the picking.
  QString pictureFile(QTemporaryDir &dir, const QString &name, const char *format) {
    QImage image(20, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
  }
};

}  // namespace brand_kit_screen_tests

using brand_kit_screen_tests::brandKitFailureOf;
using brand_kit_screen_tests::KitScreen;

class BrandKitScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // Uses the service without any screen. The scripted server shows exactly what was sent and can
  // give replies that a working server would not.
  void theServiceSendsAndReads() {
    talvik::test::AppTestbed bed;
    const QString uid = bed.signInAs(u"ada"_s);
    bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
    // A reply with a status and nothing else is a success whose document is empty, not an error.
    bed.scripted().reply("POST", u"/api/ai/brand/render"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    // Without a business the body has no businessId and without a photo no photo key, while person
    // is still sent as an empty map. Comparing the whole map catches any key added by accident.
    const KesuDocument bare = await(BrandKitService().render(u"tide"_s, u"letterhead"_s));
    QCOMPARE(bare, KesuDocument{});
    QCOMPARE(bed.scripted().last().json().asMap(), (kit::Map{{"kind", "letterhead"}, {"design", "tide"}, {"person", kit::Map{}}}));
    const BrandKitService mine(uid);
    // Eight bytes of PNG signature and the letters "xy" make 10 bytes, the size expected in the
    // request below.
    const BrandKitFile photo{"\x89PNG\r\n\x1a\nxy", u"me.png"_s, u"image/png"_s};
    await(mine.render(u"meridian"_s, u"id_card"_s, kit::Map{{"name", "Chidi"}}, photo));
    const kit::Map sent = bed.scripted().last().json().asMap();
    QCOMPARE(sent.keys().last(), u"businessId"_s);
    QCOMPARE(sent.value(u"businessId"_s).asString(), uid);
    QCOMPARE(sent.value(u"photo"_s).asMap(), (kit::Map{{"name", "me.png"}, {"mimeType", "image/png"}, {"size", 10},
                                                      {"base64Data", QString::fromLatin1(QByteArray("\x89PNG\r\n\x1a\nxy").toBase64())}}));
    // A reply can arrive with code 200 and still say status false. The service treats that as a
    // failure, and since no message came with it, shows its general text.
    bed.scripted().replyOnce("POST", u"/api/ai/brand/default"_s, ScriptedReply::ofJson(kit::Map{{"status", false}}));
    QCOMPARE(brandKitFailureOf([&] { await(mine.setDefaultDesign(u"tide"_s)); }), u"Could not finish that. Please try again."_s);
    // When the server does send a message, it is shown as it stands in place of the general text.
    bed.scripted().replyOnce("POST", u"/api/ai/brand/default"_s, ScriptedReply::ofJson(kit::Map{{"message", "Not yours."}}, 403));
    QCOMPARE(brandKitFailureOf([&] { await(mine.setDefaultDesign(u"tide"_s)); }), u"Not yours."_s);
    // Plain text in place of JSON counts as a failure too, although the code is a successful one
    // and the words sound friendly.
    bed.scripted().replyOnce("POST", u"/api/ai/letter/compose"_s, ScriptedReply::ofBytes("all good", "text/plain"));
    QCOMPARE(brandKitFailureOf([&] { await(mine.composeLetter(u"L"_s, u"x"_s, {}, std::nullopt, false, {}, {})); }),
             u"Could not finish that. Please try again."_s);
    QCOMPARE(bed.scripted().last().json().asMap().value(u"signatories"_s).asList().size(), qsizetype(0));
    // The same service object is used again after signing out, so the session is looked at for
    // each call and not kept from when the service was made.
    bed.signOut();
    QCOMPARE(brandKitFailureOf([&] { await(mine.setDefaultDesign(u"tide"_s)); }), u"Sign in again to continue."_s);
  }

  // Each row tests two unrelated functions to save a second table: a file name with its type, and
  // a colour text. Extensions match in any case, and an unsupported one or none gives an empty
  // type. "C03" is too short and "C0392G" has a letter that is no hex digit, so both give the
  // fallback colour #006D9C.
  void filesAndColoursAreRead_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("colour");
    QTest::newRow("jpeg upper") << u"FACE.JPEG"_s << u"image/jpeg"_s << u"C0392B"_s;
    QTest::newRow("pdf mixed") << u"head.Pdf"_s << u"application/pdf"_s << u"#C0392B"_s;
    QTest::newRow("png") << u"a.png"_s << u"image/png"_s << u"##C0392B"_s;
    QTest::newRow("webp") << u"a.webp"_s << QString() << u"C03"_s;
    QTest::newRow("docx") << u"a.docx"_s << QString() << u"C0392G"_s;
    QTest::newRow("no extension") << u"letterhead"_s << QString() << QString();
  }
  void filesAndColoursAreRead() {
    QFETCH(QString, input);
    QFETCH(QString, mime);
    QFETCH(QString, colour);
    QCOMPARE(BrandKitFile::mimeFor(input), mime);
    QCOMPARE(brandKitColour(colour), colour.remove(u'#').size() == 6 && colour != u"C0392G"_s ? QColor(0xC0, 0x39, 0x2B) : QColor(0xFF006D9CU));
  }

  // Against the real server: an unknown saved design counts as none, the chosen design follows taps,
  // and "default" changes only when the live document brings the server's save.
  void theLetterheadTabFollowsTheServer() {
    KitScreen s;
    // "gothic" is not one of the designs, as if an unknown value had been stored. The tab must
    // neither show it nor fail on it.
    s.put(u"aiBusinessProfiles/"_s + s.ada, kit::Map{{"letterheadDesign", "gothic"}, {"brandColorHex", "#0B6E4F"}});
    auto *screen = s.open<BrandKitScreen>([&] { return new BrandKitScreen(s.ada); });
    QCOMPARE(screen->tabBar()->count(), 4);
    LetterheadTab *tab = screen->letterheadTab();
    // Polled, because the details document arrives some time after the screen opens.
    QTRY_COMPARE_WITH_TIMEOUT(tab->picker()->defaultMarkOf(u"tide"_s), u"Default"_s, 10000);
    // Tide carries the default mark but was never saved, so the button still offers to save it and
    // stays enabled.
    QCOMPARE(tab->defaultButton()->text(), u"Make Tide my default"_s);
    QVERIFY(tab->defaultButton()->isEnabled());
    // A tap changes the choice and the button's words at once; nothing is saved until the button
    // itself is pressed.
    QTest::mouseClick(tab->picker()->tile(u"meridian"_s), Qt::LeftButton);
    QCOMPARE(tab->defaultButton()->text(), u"Make Meridian my default"_s);
    // The border is waited for and not compared at once, so it may grow to its final width
    // gradually.
    QTRY_COMPARE_WITH_TIMEOUT(tab->picker()->borderOf(u"meridian"_s), 2.2, 10000);
    QTest::mouseClick(tab->defaultButton(), Qt::LeftButton);
    // The wording changes after the save has gone to the server and come back through the live
    // document, hence the long wait. The button is then disabled, as there is nothing left to
    // save.
    QTRY_COMPARE_WITH_TIMEOUT(tab->defaultButton()->text(), u"Meridian is your default"_s, 20000);
    QVERIFY(!tab->defaultButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(s.snackText().contains(u"Meridian is now your letterhead everywhere."_s), 10000);
    // "Make my letterhead" renders the chosen design and shows the finished PDF's card.
    QTest::mouseClick(tab->picker()->tile(u"monogram"_s), Qt::LeftButton);
    QTest::mouseClick(tab->makeButton(), Qt::LeftButton);
    // Checked straight after the click, before the reply can be handled, to catch the busy label.
    // It must return to its normal words once the document is there.
    QCOMPARE(tab->makeButton()->text(), u"Designing..."_s);
    QTRY_VERIFY_WITH_TIMEOUT(tab->resultCard() != nullptr, 20000);
    QCOMPARE(tab->lastDocument()->title, u"Monogram letterhead"_s);
    QCOMPARE(tab->makeButton()->text(), u"Make my letterhead"_s);
  }

  void theLetterTabSendsWhatWasChosen() {
    KitScreen s;
    s.scriptReplies();
    auto *screen = s.open<BrandKitScreen>([&] { return new BrandKitScreen(s.ada); });
    LetterTab *tab = screen->letterTab();
    // The letter tab is brought to the front because clicks are sent to visible widgets. The tabs
    // run letterhead 0, letter 1, business card 2, ID card 3.
    screen->tabBar()->setCurrentIndex(1);
    // The letter is still empty, so this gives a message and sends nothing. The count of one
    // request further down confirms that.
    s.click(u"letterMake"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.snackText().contains(u"Write or paste the letter first."_s), 10000);
    s.child<QPlainTextEdit>(u"letterText"_s)->setPlainText(u"\n\nThe Manager\n\nDear Sir,\n"_s);
    // A name of spaces counts as none, and the title sent becomes "Letter".
    s.child<QLineEdit>(u"letterFileName"_s)->setText(u"   "_s);
    // Six signers at most; the last one cannot be removed.
    for (int i = 0; i < 7; ++i) s.click(u"letterAddSigner"_s);
    QCOMPARE(tab->signerCount(), 6);
    QVERIFY(!s.child<QPushButton>(u"letterAddSigner"_s)->isEnabled());
    const QList<QLineEdit *> names = tab->findChildren<QLineEdit *>(u"letterSignerName"_s);
    const QList<QLineEdit *> titles = tab->findChildren<QLineEdit *>(u"letterSignerTitle"_s);
    // The spaces around the name are trimmed before sending. Of the six rows two reach the server:
    // Ada with her title and Ngozi with an empty one.
    names[0]->setText(u" Ada Obi "_s);
    titles[0]->setText(u"Director"_s);
    names[1]->setText(u"Ngozi"_s);
    titles[2]->setText(u"Witness"_s);  // a title without a name is left out
    s.child<QCheckBox>(u"letterAddDate"_s)->setChecked(false);
    // A picked PNG becomes the paper; "My letterhead" and back uses it again without the picker.
    QTemporaryDir dir;
    // One file is queued for the dialog. Opening it a second time would show up in openRequests,
    // which must stay at 1 after going to the brand paper and back.
    s.bed.fileDialogs().nextOpen = {s.pictureFile(dir, u"head.png"_s, "PNG")};
    s.click(u"letterPaperUpload"_s);
    QCOMPARE(tab->paper(), u"upload"_s);
    s.click(u"letterPaperBrand"_s);
    s.click(u"letterPaperUpload"_s);
    QCOMPARE(s.bed.fileDialogs().openRequests.size(), qsizetype(1));
    QCOMPARE(tab->paper(), u"upload"_s);
    s.click(u"letterMake"_s);
    s.click(u"letterMake"_s);  // a second tap while busy sends nothing
    QTRY_VERIFY_WITH_TIMEOUT(tab->resultCard() != nullptr, 20000);
    // One request stands for three taps: the one on the empty letter, the real one and the one
    // made while busy.
    QCOMPARE(s.bed.scripted().requests().size(), size_t(1));
    const kit::Map body = s.lastBody();
    QCOMPARE(body.value(u"title"_s).asString(), u"Letter"_s);
    // The letter's text goes out untouched, blank lines at both ends included; just the title and
    // signers are tidied.
    QCOMPARE(body.value(u"markdown"_s).asString(), u"\n\nThe Manager\n\nDear Sir,\n"_s);
    QCOMPARE(body.value(u"signatories"_s).asList(),
             (kit::List{kit::Value(kit::Map{{"name", "Ada Obi"}, {"title", "Director"}}), kit::Value(kit::Map{{"name", "Ngozi"}, {"title", ""}})}));
    QCOMPARE(body.value(u"letterhead"_s).asMap().value(u"mimeType"_s).asString(), u"image/png"_s);
    QCOMPARE(body.value(u"plain"_s).asBool(), false);
    // With the box unticked the date is sent empty, and the server is not left to add its own
    // unnoticed.
    QCOMPARE(body.value(u"date"_s).asString(), QString());
    QCOMPARE(body.value(u"businessId"_s).asString(), s.ada);
    // On plain paper no letterhead goes with it.
    s.click(u"letterPaperPlain"_s);
    s.child<QCheckBox>(u"letterAddDate"_s)->setChecked(true);
    s.click(u"letterMake"_s);
    // Waits for the second request and not for a result card, because the card of the first letter
    // is already there and would end the wait too early.
    QTRY_COMPARE_WITH_TIMEOUT(s.bed.scripted().requests().size(), size_t(2), 10000);
    QVERIFY(!s.lastBody().contains(u"letterhead"_s));
    QCOMPARE(s.lastBody().value(u"plain"_s).asBool(), true);
    // The date is today by the app's clock, written in the form "5 March 2026" with the month in
    // the language of the default locale.
    QCOMPARE(s.lastBody().value(u"date"_s).asString(), QLocale().toString(kit::Clock::now().date(), u"d MMMM yyyy"_s));
  }

  // Both card tabs use the saved design whatever the letterhead tab has chosen.
  void theCardTabsSendTheSavedDesign() {
    KitScreen s;
    s.put(u"aiBusinessProfiles/"_s + s.ada, kit::Map{{"letterheadDesign", "monogram"}});
    s.scriptReplies();
    auto *screen = s.open<BrandKitScreen>([&] { return new BrandKitScreen(s.ada); });
    // The saved design has to arrive before Tide is tapped; otherwise the test could not tell a
    // saved design from one that was merely late.
    QTRY_COMPARE_WITH_TIMEOUT(screen->letterheadTab()->chosenDesign(), u"monogram"_s, 10000);
    // Chosen but not saved, so both cards must still be sent with Monogram.
    QTest::mouseClick(screen->letterheadTab()->picker()->tile(u"tide"_s), Qt::LeftButton);
    screen->tabBar()->setCurrentIndex(2);
    // Name and email are emptied to show that a business card may be sent without them. All four
    // keys still go, with empty values.
    s.child<QLineEdit>(u"cardName"_s)->clear();
    s.child<QLineEdit>(u"cardEmail"_s)->clear();
    s.click(u"cardMake"_s);
    QTRY_VERIFY_WITH_TIMEOUT(screen->cardTab()->resultCard() != nullptr, 20000);
    QCOMPARE(s.lastBody().value(u"design"_s).asString(), u"monogram"_s);
    QCOMPARE(s.lastBody().value(u"person"_s).asMap(), (kit::Map{{"name", ""}, {"title", ""}, {"phone", ""}, {"email", ""}}));

    screen->tabBar()->setCurrentIndex(3);
    // Unlike the business card, the ID card needs a name, and spaces do not count. The check is
    // made before sending, so the number of requests stays at one.
    s.child<QLineEdit>(u"idName"_s)->setText(u"   "_s);
    s.click(u"idCardMake"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.snackText().contains(u"Add the staff name."_s), 10000);
    QCOMPARE(s.bed.scripted().requests().size(), size_t(1));
    QTemporaryDir dir;
    // The name ends in .jpg, which must be sent as image/jpeg.
    s.bed.fileDialogs().nextOpen = {s.pictureFile(dir, u"face.jpg"_s, "JPEG")};
    s.click(u"idPhoto"_s);
    QCOMPARE(s.child<QLabel>(u"idPhotoHint"_s)->text(), u"Tap the photo to change it"_s);
    s.child<QLineEdit>(u"idName"_s)->setText(u"Chidi Eze"_s);
    s.click(u"idCardMake"_s);
    QTRY_VERIFY_WITH_TIMEOUT(screen->idCardTab()->resultCard() != nullptr, 20000);
    const kit::Map body = s.lastBody();
    QCOMPARE(body.value(u"design"_s).asString(), u"monogram"_s);
    QCOMPARE(body.value(u"photo"_s).asMap().value(u"mimeType"_s).asString(), u"image/jpeg"_s);
    QCOMPARE(body.value(u"person"_s).asMap().value(u"validUntil"_s).asString(), IdCardTab::validUntilFrom(kit::Clock::now().date()));
    // The card is valid for a year from the day given: 14 December 2026 becomes 14 December 2027
    // and is shown as month and year, "Dec 2027" in English.
    QCOMPARE(IdCardTab::validUntilFrom(QDate(2026, 12, 14)), QLocale().toString(QDate(2027, 12, 14), u"MMM yyyy"_s));
  }

  void theComposerHandsBackTheCard() {
    KitScreen s;
    // Pushed by hand and not through open(), because the test needs the value the screen returns
    // when it closes. The replies are not scripted, so the letter is really made and stored.
    auto result = talvik::test::pushPage(*s.nav, [&] { return new BusinessLetterComposerScreen(s.ada, u"Ada Bakes"_s, u"proposal"_s); });
    s.nav->show();
    QCoreApplication::processEvents();
    QWidget *screen = result->screen;
    // child() and click() search in page, which open() would otherwise have set.
    s.page = screen;
    // The kind passed to the screen decides its words: "proposal" gives this heading and the label
    // of the title field.
    QCOMPARE(screen->findChild<PageHeader *>()->title(), u"New Proposal"_s);
    QVERIFY(screen->findChild<QLineEdit *>(u"composerTitle"_s)->accessibleName() == u"Proposal title"_s);
    QVERIFY(s.child<QLabel>(u"composerNote"_s)->text().startsWith(u"On Ada Bakes's letterhead"_s));
    // The text is filled in but the title is blank; both are needed before anything is sent.
    s.child<QLineEdit>(u"composerTitle"_s)->setText(u"  "_s);
    s.child<QPlainTextEdit>(u"composerText"_s)->setPlainText(u"Our offer"_s);
    s.click(u"composerMake"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.snackText().contains(u"Give it a title and some text."_s), 10000);
    s.child<QLineEdit>(u"composerTitle"_s)->setText(u"Catering for your wedding"_s);
    s.child<QPlainTextEdit>(u"composerText"_s)->setPlainText(u"\n  Dear Bola,\n\nWe can bake for 200 guests.\n\n"_s);
    // A signer's title with no name beside it is dropped, so the stored list of signatories is
    // empty.
    s.child<QLineEdit>(u"composerSignerTitle"_s)->setText(u"Director"_s);
    s.click(u"composerMake"_s);
    // The value appears when the screen hands its result back, which comes after the server has
    // answered.
    QTRY_VERIFY_WITH_TIMEOUT(result->result.has_value(), 20000);
    const kit::Map card = result->result->asMap();
    QCOMPARE(card.value(u"kind"_s).asString(), u"proposal"_s);
    QVERIFY(card.value(u"number"_s).asString().startsWith(u"PRO-"_s));
    // The card's docId leads to the stored document, so the checks below look at what was saved
    // and not just at what the screen reported.
    const auto stored = s.bed.cloud().store().get(u"aiBusinessInvoices/%1/invoices/%2"_s.arg(s.ada, card.value(u"docId"_s).asString()),
                                                  cloud::Caller::serverRights());
    QVERIFY(stored);
    // The composer trims both ends, here the line break and two spaces before "Dear" and the blank
    // lines after the last sentence. The empty line between the paragraphs stays, as it separates
    // them in markdown.
    QCOMPARE(stored->data.value(u"markdown"_s).asString(), u"Dear Bola,\n\nWe can bake for 200 guests."_s);
    QCOMPARE(stored->data.value(u"signatories"_s).asList().size(), qsizetype(0));
  }
};

TALVIK_TEST(BrandKitScreenTest)
#include "tst_brand_kit_screen.moc"
