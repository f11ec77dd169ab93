/*
 * Checks how Adlam text is turned into Latin letters, folded to small letters, detected, and used
 * to choose a text direction. Most tests are tables: Qt Test runs a slot once for each row filled
 * in by the slot of the same name ending in _data. The last test instead walks one line edit
 * through a series of texts and ambient directions, and its steps build on each other, so their
 * order matters. Adlam lies above U+FFFF, so each of its characters takes two UTF-16 units in a
 * QString.
 */
#include <QLineEdit>
#include <QTest>

#include "app/common/adlam/adlam_transliteration.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/text/text_field_controller.h"
#include "support/test_main.h"

using namespace app;

namespace {

// One Adlam code point as its surrogate pair.
QString a(char32_t cp) { return QString::fromUcs4(&cp, 1); }

// Each small letter lies 0x22 above its capital: 0x1E900 + 0x22 = 0x1E922 for alif, and 0x1E907 +
// 0x22 = 0x1E929 for bhe.
constexpr char32_t capAlif = 0x1E900, smallAlif = 0x1E922, smallDaali = 0x1E923, smallLaam = 0x1E924,
                   smallMiim = 0x1E925, capGbe = 0x1E91E, capBhe = 0x1E907, smallSha = 0x1E943,
                   capNya = 0x1E919, smallBhe = 0x1E929, capDaali = 0x1E901;
constexpr char32_t alifLengthener = 0x1E944, vowelLengthener = 0x1E945, gemination = 0x1E946,
                   hamza = 0x1E947, extraMark = 0x1E94B, digit0 = 0x1E950, digit1 = 0x1E951,
                   initialExclamation = 0x1E95E, initialQuestion = 0x1E95F;

}  // namespace

class AdlamTransliterationTest : public QObject {
  Q_OBJECT
 private slots:
  void adlamToLatin_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("latin");
    QTest::newRow("word with capital") << a(capAlif) + a(smallDaali) + a(smallLaam) + a(smallAlif) + a(smallMiim)
                                       << "Adlam";
    QTest::newRow("vowel lengthened") << a(smallAlif) + a(vowelLengthener) << "aa";
    // The lengthener repeats a vowel only; after a consonant it leaves no trace.
    QTest::newRow("consonant not lengthened") << a(smallMiim) + a(vowelLengthener) << "m";
    QTest::newRow("consonant doubled") << a(smallMiim) + a(gemination) << "mm";
    QTest::newRow("vowel not doubled") << a(smallAlif) + a(gemination) << "a";
    QTest::newRow("doubling at start") << a(gemination) + a(smallAlif) << "a";
    // The space breaks the tie to the m, so the mark has nothing to double and is dropped.
    QTest::newRow("doubling after space") << a(smallMiim) + " " + a(gemination) << "m ";
    QTest::newRow("doubling after Latin") << a(smallMiim) + "x" + a(gemination) << "mx";
    // A digit does not break that tie. The repeat is written where the mark stands, not beside its
    // letter, hence m1m and not mm1.
    QTest::newRow("doubling after digit refers to consonant")
        << a(smallMiim) + a(digit1) + a(gemination) << "m1m";
    // The repeat is small even after a capital: Gb, then gb.
    QTest::newRow("capital digraph doubled in small letters") << a(capGbe) + a(gemination) << "Gbgb";
    QTest::newRow("digraph doubled") << a(smallSha) + a(gemination) << "shsh";
    QTest::newRow("hooked capital") << a(capBhe) + a(smallAlif) << "Ɓa";
    QTest::newRow("tilde capital") << a(capNya) << "Ñ";
    QTest::newRow("hooked small") << a(smallBhe) << "ɓ";
    // Unlike the vowel lengthener, this mark brings its own a, so it also works after a consonant.
    QTest::newRow("alif lengthener") << a(smallDaali) + a(alifLengthener) << "da";
    QTest::newRow("mark after hamza still refers to the letter")
        << a(smallAlif) + a(hamza) + a(vowelLengthener) << "a'a";
    QTest::newRow("digits") << a(digit1) + a(digit0) << "10";
    QTest::newRow("dropped marks") << a(initialQuestion) + a(smallAlif) + a(extraMark) + a(initialExclamation)
                                   << "a";
    QTest::newRow("hamza") << a(hamza) << "'";
    QTest::newRow("latin and emoji pass") << QString::fromUtf8("héllo 😀!") << QString::fromUtf8("héllo 😀!");
    // 0xD83A is the high half of the Adlam pairs: U+1E900 is D83A DD00. Without a low half it must
    // pass through unchanged, and so must the x after it.
    QTest::newRow("unpaired high surrogate") << QString(QChar(0xD83A)) + "x" << QString(QChar(0xD83A)) + "x";
    QTest::newRow("unpaired low surrogate") << QString(QChar(0xDD00)) << QString(QChar(0xDD00));
    QTest::newRow("empty") << QString() << QString();
  }
  void adlamToLatin() {
    QFETCH(QString, text);
    QFETCH(QString, latin);
    // The app:: prefix is required, because inside the class the plain name finds this slot and
    // not the function under test.
    QCOMPARE(app::adlamToLatin(text), latin);
  }

  void foldAdlamCase() {
    const QString plain = QStringLiteral("no capitals ") + a(smallAlif);
    const QString folded = app::foldAdlamCase(plain);
    QCOMPARE(folded, plain);
    QVERIFY(folded.isSharedWith(plain));  // no new string when nothing changes
    QCOMPARE(app::foldAdlamCase(a(capAlif)), a(smallAlif));
    // 0x1E921 is the last Adlam capital, so this covers the upper end of the range: 0x1E921 + 0x22
    // = 0x1E943. The Latin x and the small alif stay as they are.
    QCOMPARE(app::foldAdlamCase("x" + a(capDaali) + a(smallAlif) + a(0x1E921)),
             "x" + a(smallDaali) + a(smallAlif) + a(0x1E943));
  }

  void containsAdlam_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("contains");
    QTest::newRow("digit only") << a(digit0) << true;
    QTest::newRow("initial question mark") << a(initialQuestion) << true;
    QTest::newRow("letter in Latin text") << "hi " + a(smallAlif) << true;
    QTest::newRow("latin") << QStringLiteral("hello") << false;
    // These lie just outside the block, which runs from 0x1E900 to 0x1E95F. Both still begin with
    // the high surrogate 0xD83A, so looking at that half alone would give a wrong yes.
    QTest::newRow("neighbouring plane code point") << a(0x1E960) + a(0x1E8FF) << false;
    QTest::newRow("unpaired surrogate") << QString(QChar(0xD83A)) << false;
    QTest::newRow("empty") << QString() << false;
  }
  void containsAdlam() {
    QFETCH(QString, text);
    QFETCH(bool, contains);
    QCOMPARE(app::containsAdlam(text), contains);
  }

  void textDirectionOf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");  // -1: none
    const int none = -1, ltr = Qt::LeftToRight, rtl = Qt::RightToLeft;
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("digits") << "123" << none;
    QTest::newRow("punctuation") << "!?" << none;
    QTest::newRow("emoji") << QString::fromUtf8("😀 ...") << none;
    QTest::newRow("digits then latin") << "12 abc" << ltr;
    QTest::newRow("latin first") << "hello " + a(capAlif) << ltr;
    // Neutral characters are skipped and the first strong one decides; the Latin word that follows
    // has no say.
    QTest::newRow("adlam first") << "... " + a(capAlif) + " hello" << rtl;
    QTest::newRow("hebrew") << QString::fromUtf8("שלום") << rtl;
    QTest::newRow("arabic presentation form") << QString(QChar(0xFE8D)) << rtl;
    QTest::newRow("nko") << QString(QChar(0x07CA)) << rtl;
    QTest::newRow("multiplication sign neutral") << QString(QChar(0x00D7)) + "a" << ltr;
    // U+00D7 sits among the accented Latin letters, so a plain range test would take it for a
    // letter.
    QTest::newRow("only multiplication sign") << QString(QChar(0x00D7)) << none;
    QTest::newRow("gap before extended arabic neutral") << QString(QChar(0x0800)) << none;
    QTest::newRow("cyrillic") << QString::fromUtf8("привет") << ltr;
    QTest::newRow("cjk") << QString::fromUtf8("漢字") << ltr;
    QTest::newRow("hangul") << QString::fromUtf8("한") << ltr;
    QTest::newRow("adlam digit is strong") << a(digit1) << rtl;
  }
  void textDirectionOf() {
    QFETCH(QString, text);
    QFETCH(int, direction);
    const auto got = app::textDirectionOf(text);
    // No direction becomes -1, a value that neither Qt::LeftToRight (0) nor Qt::RightToLeft (1)
    // uses.
    QCOMPARE(got ? int(*got) : -1, direction);
  }

  void autoDirectionFollowsTextAndFallsBack() {
    QWidget host;
    host.setLayoutDirection(Qt::LeftToRight);
    auto *field = new QLineEdit;
    TextFieldController controller(field);
    // The field was created without a parent; the view takes it in as its child, as checked below.
    auto *view = new AutoDirection(&controller, field, &host);
    QCOMPARE(view->field(), field);
    QCOMPARE(field->parentWidget(), view);
    QCOMPARE(field->layoutDirection(), Qt::LeftToRight);

    field->setText(a(smallAlif) + " ok");
    QCOMPARE(field->layoutDirection(), Qt::RightToLeft);
    // The Adlam letter is still there, but a Latin one now comes first.
    field->setText("ok " + a(smallAlif));
    QCOMPARE(field->layoutDirection(), Qt::LeftToRight);

    host.setLayoutDirection(Qt::RightToLeft);  // ambient right to left, text still Latin
    QCOMPARE(field->layoutDirection(), Qt::LeftToRight);
    field->clear();
    QCOMPARE(field->layoutDirection(), Qt::RightToLeft);  // emptied: the ambient direction
    host.setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(field->layoutDirection(), Qt::LeftToRight);
    // Digits are neutral, so the ambient direction still holds.
    field->setText("123");
    QCOMPARE(view->direction(), Qt::LeftToRight);
  }
};

TALVIK_TEST(AdlamTransliterationTest)
#include "tst_adlam_text.moc"
