/*
 * Fills in and submits a real CompleteProfileScreen against a scripted backend, then checks which
 * backend calls were made and in what order. Pressing Done is expected to validate first, then
 * upload a picked photo, save the profile, claim the referral code and complete onboarding.
 * FakeProfile writes these steps to one shared list, so a single comparison covers both content
 * and order. A fake clock stands behind the claim's time limit, so the slow case runs without a
 * real wait.
 */
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/accounts/signin/complete_profile_screen.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using Claim = CompleteProfileScreen::ReferralClaimResult;

namespace {

struct FakeProfile {
  QString pending;
  // Left empty, a claim yields no result even when a code is pending.
  std::optional<Claim> claimReply;
  bool claimHangs = false;
  // Once set, completeOnboarding throws it as a UserError, but only after recording the call, so a
  // failed attempt still shows in calls.
  QString completeRefusal;
  QStringList calls;
  std::optional<CompleteProfileScreen::AvatarUpload> savedPhoto;
  std::optional<QByteArray> picked;

  CompleteProfileScreen::Backend backend() {
    CompleteProfileScreen::Backend b;
    b.currentUid = [] { return QStringLiteral("ada"); };
    b.currentDisplayName = [] { return QStringLiteral("Ada Obi"); };
    b.uploadAvatarBytes = [this](QString uid, QByteArray bytes) -> kit::Task<CompleteProfileScreen::AvatarUpload> {
      calls << QStringLiteral("upload %1 %2").arg(uid).arg(bytes.size());
      co_return CompleteProfileScreen::AvatarUpload{"https://files/a.jpg", "avatars/ada/1.jpg", "AAAA"};
    };
    b.updateProfile = [this](QString name, std::optional<CompleteProfileScreen::AvatarUpload> photo) -> kit::Task<void> {
      calls << QStringLiteral("profile ") + name;
      savedPhoto = photo;
      co_return;
    };
    b.completeOnboarding = [this](bool terms) -> kit::Task<void> {
      calls << QStringLiteral("complete %1").arg(terms);
      if (!completeRefusal.isEmpty()) throw kit::UserError(completeRefusal);
      co_return;
    };
    // Keeps only A-Z and 0-9 after upper-casing: " ab-12 cd " becomes "AB-12 CD" and then
    // "AB12CD".
    b.normalizeCode = [](QString code) {
      QString out;
      for (QChar c : code.trimmed().toUpper())
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
      return out;
    };
    b.pendingCode = [this] { return pending; };
    b.rememberPendingCode = [this](QString code) { pending = code; };
    // Records the pending code before any wait, so a hanging claim is visible in calls. The lambda
    // reaches this through its closure object, which must therefore outlive a suspended claim.
    b.claimPendingCode = [this]() -> kit::Task<std::optional<Claim>> {
      calls << QStringLiteral("claim ") + pending;
      if (claimHangs) {
        auto wait = kit::delay(60s);
        co_await wait;
      }
      if (pending.isEmpty()) co_return std::nullopt;
      co_return claimReply;
    };
    b.pickImage = [this] { return picked; };
    return b;
  }
};

// Encodes a genuine 40 by 30 PNG, so the screen gets bytes it can decode. The buffer writes
// straight into bytes and has to be open before save.
QByteArray pngBytes() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

class CompleteProfileScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> nav;
  FakeProfile fake;
  std::shared_ptr<talvik::test::PushedPage> page;

  CompleteProfileScreen *open() {
    auto backend = fake.backend();
    page = talvik::test::pushPage(*nav, [backend] { return new CompleteProfileScreen(backend); });
    return qobject_cast<CompleteProfileScreen *>(page->screen.data());
  }
  QLineEdit *field(QWidget *s, const char *name) { return s->findChild<QLineEdit *>(QLatin1String(name)); }
  QString label(QWidget *s, const char *name) { return s->findChild<QLabel *>(QLatin1String(name))->text(); }
  // Clicks near the top-left corner; with no position given, QTest would click the centre of the
  // widget.
  void accept(QWidget *s) { QTest::mouseClick(s->findChild<QWidget *>(QStringLiteral("terms")), Qt::LeftButton, {}, QPoint(4, 4)); }
  void done(QWidget *s) { QTest::mouseClick(s->findChild<QPushButton *>(QStringLiteral("done")), Qt::LeftButton); }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 900);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }));
    fake = FakeProfile{};
  }
  void cleanup() {
    page.reset();
    nav.reset();
    clock.reset();
  }

  void blankNameAndTermsShowBothErrors() {
    auto *s = open();
    QCOMPARE(field(s, "name")->text(), QStringLiteral("Ada Obi"));
    // Three spaces replace the prefilled display name, to show that a blank name is refused like a
    // missing one. The empty calls list below shows that validation comes before any backend call.
    field(s, "name")->setText(QStringLiteral("   "));
    done(s);
    QCOMPARE(label(s, "nameError"), QStringLiteral("Enter your name."));
    QCOMPARE(label(s, "termsError"), QStringLiteral("You must accept the Terms of Service."));
    QVERIFY(fake.calls.isEmpty());
    accept(s);
    QVERIFY(s->termsAccepted());
    QCOMPARE(label(s, "termsError"), QString());
  }

  void doneWithoutPhotoSavesNameAndCompletes() {
    auto *s = open();
    accept(s);
    done(s);
    // The claim is made even with no code, so its entry is just the prefix and a space; "complete
    // 1" is the accepted terms flag, true, formatted as a number.
    QCOMPARE(fake.calls, (QStringList{"profile Ada Obi", "claim ", "complete 1"}));  // nothing pending: no claim result
    QVERIFY(!fake.savedPhoto);
    QVERIFY(page->screen);  // the gate, not the screen, moves on
    QVERIFY(s->findChild<QPushButton *>(QStringLiteral("done"))->isEnabled());
  }

  void pickedPhotoIsUploadedFirst() {
    fake.picked = pngBytes();
    auto *s = open();
    QTest::mouseClick(s->findChild<QWidget *>(QStringLiteral("photo")), Qt::LeftButton);
    QVERIFY(s->hasPhoto());
    accept(s);
    done(s);
    // The size is taken from the picked bytes themselves, so the entry also shows that nothing was
    // re-encoded to another length on the way.
    QCOMPARE(fake.calls.value(0), QStringLiteral("upload ada %1").arg(fake.picked->size()));
    QVERIFY(fake.savedPhoto);
    // This path exists only in the fake's upload reply, so finding it here shows that the reply
    // was handed on to updateProfile.
    QCOMPARE(fake.savedPhoto->storagePath, QStringLiteral("avatars/ada/1.jpg"));
  }

  void pendingCodeFillsTheFieldAndIsClaimedEvenWhenEmptied() {
    fake.pending = QStringLiteral("PARTNER7");
    fake.claimReply = Claim{true, {}, {}};
    auto *s = open();
    QCOMPARE(field(s, "referral")->text(), QStringLiteral("PARTNER7"));
    // Emptying the field must not overwrite the stored code; if it did, the claim entry would
    // carry no code.
    field(s, "referral")->clear();
    accept(s);
    done(s);
    QCOMPARE(fake.calls, (QStringList{"profile Ada Obi", "claim PARTNER7", "complete 1"}));
  }

  void typedCodeIsNormalisedAndARefusalIsShownWithoutStopping() {
    fake.pending = QStringLiteral("OLDCODE");
    fake.claimReply = Claim{false, QStringLiteral("unknown_code"), QStringLiteral("That code is not a partner's.")};
    auto *s = open();
    // A typed code replaces OLDCODE and is normalised before it is remembered, since the claim
    // reads it back from pending.
    field(s, "referral")->setText(QStringLiteral(" ab-12 cd "));
    accept(s);
    done(s);
    QCOMPARE(fake.calls, (QStringList{"profile Ada Obi", "claim AB12CD", "complete 1"}));
    QCOMPARE(talvik::test::snackText(*nav), QStringLiteral("That code is not a partner's."));
  }

  void unreachableClaimIsSilent() {
    fake.pending = QStringLiteral("PARTNER7");
    // Refused like the unknown code above and also carrying a message, but this reason must keep
    // the message off the screen.
    fake.claimReply = Claim{false, QStringLiteral("unreachable"), QStringLiteral("Could not reach Talvik.")};
    auto *s = open();
    accept(s);
    done(s);
    QCOMPARE(fake.calls.last(), QStringLiteral("complete 1"));
    QCOMPARE(talvik::test::snackText(*nav), QString());
  }

  void slowClaimGivesWayAfterTwentyFiveSeconds() {
    fake.pending = QStringLiteral("PARTNER7");
    fake.claimHangs = true;
    auto *s = open();
    accept(s);
    done(s);
    QVERIFY(!s->findChild<QPushButton *>(QStringLiteral("done"))->isEnabled());
    // 24 s is still inside the limit and one more second reaches 25. The fake would hang for 60 s,
    // so only the screen's own limit can let completion go ahead.
    clock->advance(24s);
    QVERIFY(!fake.calls.contains(QStringLiteral("complete 1")));
    clock->advance(1s);
    TRY_VERIFY(fake.calls.contains(QStringLiteral("complete 1")));
  }

  void failedCompletionIsShownAndCanBeRetried() {
    fake.completeRefusal = QStringLiteral("Could not finish setting up your account.");
    auto *s = open();
    accept(s);
    done(s);
    QVERIFY(talvik::test::snackText(*nav).contains(QStringLiteral("Could not finish setting up your account.")));
    // The button has to come back after the error, with the name still filled in, or the person
    // could not try again.
    QVERIFY(s->findChild<QPushButton *>(QStringLiteral("done"))->isEnabled());
    QCOMPARE(field(s, "name")->text(), QStringLiteral("Ada Obi"));
  }
};

TALVIK_TEST(CompleteProfileScreenTest)
#include "tst_complete_profile_screen.moc"
