/*
 * Tests the text input that gains Adlam pills, an Adlam keyboard and a translate button from a
 * setting in the signed-in user's document. Each case gets a fresh Bed, signs a user in, builds
 * the input with openInput and then acts through clicks, keys or the controller. The list of edits
 * is shared by the cases and shows what the host of the field would have heard. Translation
 * replies are scripted before the pill is clicked.
 */
#include "adlam_fixture.h"

#include "app/common/adlam/adlam_preference.h"
#include "app/common/adlam/translation_service.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/text/text_field_controller.h"
#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "kit/ui/snack_bars.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "support/wait.h"

using talvik::test::ScriptedReply;

namespace {
// Five letters that lie outside the basic plane, so each takes two QChars and the string has a
// length of 10.
const QString adlamWord = QStringLiteral("𞤀𞤣𞤤𞤢𞤥");
}

class AdlamInputTest : public QObject {
  Q_OBJECT

  std::unique_ptr<adlamtest::Bed> bed;
  // Set by openInput for the case that is running. cleanup destroys the Bed, so a case has to call
  // openInput before it uses these.
  QLineEdit *field = nullptr;
  app::TextFieldController *controller = nullptr;
  AdlamInput *input = nullptr;
  QStringList edits;  // what the host's change handler heard

  void openInput() {
    bed->open([this](QWidget *page) {
      field = new QLineEdit;
      // QLineEdit emits textEdited for edits but stays silent on setText. An entry in the list
      // thus means that the host was told of a change as if the user had typed it.
      connect(field, &QLineEdit::textEdited, page, [this](const QString &t) { edits << t; });
      controller = new app::TextFieldController(field, page);
      input = new AdlamInput(controller, field, page);
      input->resize(440, 400);
    });
  }
  // The input reacts to focus through queued work, which has to run before the pills are checked.
  void focusField() {
    field->setFocus();
    talvik::test::runQueuedWork();
  }
  // isVisibleTo asks whether the pill would show if the input did, so the answer does not depend
  // on the state of the window.
  bool stripShown() const { return input->adlamPill()->isVisibleTo(input); }
  bool translateShown() const { return input->translatePill()->isVisibleTo(input); }

 private slots:
  void init() {
    bed = std::make_unique<adlamtest::Bed>();
    edits.clear();
  }
  void cleanup() { bed.reset(); }

  void followsTheSignedInUsersDocument() {
    AdlamPreference &pref = AdlamPreference::instance();
    const QString ada = bed->signIn(QStringLiteral("ada"), true);
    // Started once, after the first sign-in. The sign-out and the second user below are followed
    // without another call.
    pref.ensureStarted();
    talvik::test::runQueuedWork();
    QVERIFY(pref.enabled().value());
    bed->cloud->signOut();
    talvik::test::runQueuedWork();
    QVERIFY(!pref.enabled().value());

    bed->signIn(QStringLiteral("bob"), std::nullopt);  // no field: off
    QVERIFY(!pref.enabled().value());
    // Bob is signed in and has no setting, so a preference still listening to Ada's document would
    // turn on here.
    bed->setAdlam(ada, true);  // the previous user's document no longer counts
    QVERIFY(!pref.enabled().value());
    bed->setAdlam(bed->cloud->uidOf(QStringLiteral("bob")), true);
    QVERIFY(pref.enabled().value());
  }

  void adlamOffShowsOnlyTheFieldButStillTurnsItRightToLeft() {
    bed->signIn(QStringLiteral("ada"), false);
    openInput();
    focusField();
    QVERIFY(!stripShown());
    QTest::keyClicks(field, QStringLiteral("hello there"));
    QVERIFY(!stripShown());
    // With Adlam off the keyboard has not even been created, hence the null check and not a
    // visibility check.
    QVERIFY(!input->keyboard());
    field->clear();
    field->insert(adlamWord);
    // Direction follows the text and not the setting: Adlam is written right to left, and the
    // field turns although the feature is off.
    QCOMPARE(input->autoDirection()->direction(), Qt::RightToLeft);

    // Turning Adlam on elsewhere adds the pills at once, and off again removes them; the text stays.
    bed->setAdlam(bed->cloud->uidOf(QStringLiteral("ada")), true);
    QVERIFY(stripShown());
    bed->setAdlam(bed->cloud->uidOf(QStringLiteral("ada")), false);
    QVERIFY(!stripShown());
    QCOMPARE(field->text(), adlamWord);
  }

  void translatePillOnlyForEnglishOfSeveralWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::newRow("one word") << QStringLiteral("hello") << false;
    QTest::newRow("two words") << QStringLiteral("hello there") << true;
    // The two English words alone would show the pill, as the row above proves, so it is the Adlam
    // word that hides it.
    QTest::newRow("holds Adlam") << (adlamWord + QStringLiteral(" hello there")) << false;
    QTest::newRow("link and mention") << QStringLiteral("https://talvik.example/a @bob") << false;
    // Links and mentions do not count as words. Only "hi" is left here, which is one word and too
    // few.
    QTest::newRow("bare link, mention and a word") << QStringLiteral("talvik.example/x @ada_b hi") << false;
    QTest::newRow("apostrophes and hyphens") << QStringLiteral("don't well-known") << true;
  }
  void translatePillOnlyForEnglishOfSeveralWords() {
    QFETCH(QString, text);
    QFETCH(bool, shown);
    bed->signIn(QStringLiteral("ada"), true);
    openInput();
    focusField();
    QVERIFY(stripShown());
    controller->setText(text);
    QCOMPARE(translateShown(), shown);
  }

  void theKeyboardReplacesTheSystemOneAndTypesAsKeysWould() {
    bed->signIn(QStringLiteral("ada"), true);
    openInput();
    focusField();
    QTest::mouseClick(input->adlamPill(), Qt::LeftButton);
    talvik::test::runQueuedWork();
    QVERIFY(input->ownKeyboard());
    // The field's focus and the Adlam keyboard exclude each other: opening the keyboard takes the
    // focus away, and focusing the field again closes the keyboard.
    QVERIFY(!field->hasFocus());
    QVERIFY(!stripShown());
    QVERIFY(input->keyboard() && input->keyboard()->isVisibleTo(input));

    QAbstractButton *letter = nullptr;
    // Takes the first visible key that carries an Adlam letter, passing over other keys. Which
    // letter it is does not matter, since the text is compared with what the handler heard.
    for (auto *b : input->keyboard()->findChildren<QAbstractButton *>())
      if (b->isVisibleTo(input->keyboard()) && app::containsAdlam(b->text())) {
        letter = b;
        break;
      }
    QVERIFY(letter);
    QTest::mouseClick(letter, Qt::LeftButton);
    talvik::test::runQueuedWork();
    QVERIFY(!field->text().isEmpty());
    // One press must reach the host exactly once, with the full new text, although no system key
    // event typed it.
    QCOMPARE(edits, QStringList{field->text()});

    focusField();  // tapping the field brings the pills back and hides the Adlam keyboard
    QVERIFY(!input->ownKeyboard());
    QVERIFY(stripShown());
    QVERIFY(!input->keyboard()->isVisibleTo(input));
  }

  void translationCanBeUndone() {
    bed->signIn(QStringLiteral("ada"), true);
    auto &server = bed->cloud->scripted();
    bed->cloud->api().setBaseUrl(server.baseUrl() + QStringLiteral("/api"));
    kit::Map answer;
    answer.insert(QStringLiteral("status"), true);
    answer.insert(QStringLiteral("translated"), adlamWord);
    // The delay keeps the first request open long enough for the second click and the check of
    // translating() to fall within it.
    server.reply("POST", QStringLiteral("/api/translate"), ScriptedReply::ofJson(kit::Value(answer)).after(std::chrono::milliseconds(100)));
    openInput();
    focusField();
    const QString before = QStringLiteral("good morning friend");
    controller->setText(before);
    QVERIFY(translateShown());

    QTest::mouseClick(input->translatePill(), Qt::LeftButton);
    QTest::mouseClick(input->translatePill(), Qt::LeftButton);
    QVERIFY(input->translating());
    TRY_VERIFY(!input->translating());
    // Two clicks, one request: a click made during a translation is ignored.
    QCOMPARE(server.requests().size(), size_t(1));
    const kit::Value sent = server.last().json();
    QCOMPARE(sent.asMap().value(QStringLiteral("to")).asString(), QStringLiteral("adlam"));
    QCOMPARE(sent.asMap().value(QStringLiteral("kind")).asString(), QStringLiteral("compose"));
    QCOMPARE(field->text(), adlamWord);
    // The translated text must reach the host as an edit too, or the host would go on holding the
    // English text.
    QCOMPARE(edits.last(), adlamWord);
    QVERIFY(bed->snackText().contains(QStringLiteral("Translated to AdLaM. Read it over before sending.")));

    auto *undo = bed->nav->snackBars()->currentWidget()->findChild<QPushButton *>();
    QVERIFY(undo);
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
    QTest::mouseClick(undo, Qt::LeftButton);
    talvik::test::runQueuedWork();
    // Undo restores the exact earlier text and reports it as an edit, just as the translation was.
    QCOMPARE(field->text(), before);
    QCOMPARE(edits.last(), before);
  }

  void blankOrFailedTranslationLeavesTheText() {
    bed->signIn(QStringLiteral("ada"), true);
    auto &server = bed->cloud->scripted();
    bed->cloud->api().setBaseUrl(server.baseUrl() + QStringLiteral("/api"));
    kit::Map blank;
    blank.insert(QStringLiteral("status"), true);
    blank.insert(QStringLiteral("translated"), QStringLiteral("   "));
    // Each of these replies serves one request, in the order given: the first translation gets the
    // blank text, the second the refusal.
    server.replyOnce("POST", QStringLiteral("/api/translate"), ScriptedReply::ofJson(kit::Value(blank)));
    kit::Map refused;
    refused.insert(QStringLiteral("status"), false);
    server.replyOnce("POST", QStringLiteral("/api/translate"), ScriptedReply::ofJson(kit::Value(refused)));
    openInput();
    focusField();

    controller->setText(QStringLiteral("see you soon"));
    QTest::mouseClick(input->translatePill(), Qt::LeftButton);
    TRY_VERIFY(!input->translating());
    QCOMPARE(field->text(), QStringLiteral("see you soon"));
    // A blank translation is dropped without a word, while the refusal further down shows a
    // message. In both cases the text stays.
    QVERIFY(bed->snackText().isEmpty());

    controller->setText(QStringLiteral("see you later"));
    QTest::mouseClick(input->translatePill(), Qt::LeftButton);
    TRY_VERIFY(!input->translating());
    QCOMPARE(field->text(), QStringLiteral("see you later"));
    QCOMPARE(bed->snackText(), QStringLiteral("Could not translate this right now. Try again."));
    // Setting the text through the controller is not an edit, and neither reply wrote to the
    // field, so the host heard nothing.
    QVERIFY(edits.isEmpty());
  }
};

TALVIK_TEST(AdlamInputTest)
#include "tst_adlam_input.moc"
