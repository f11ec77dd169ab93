/*
 * Opens the incoming-call prompt over a real navigator, with a testbed standing behind it for
 * audio, and checks its texts, ringtone, shrinking and answer. Most tests go through show, which
 * gives back a handle: the widget is reached through the handle, and the answer comes from
 * awaiting its result. init builds the testbed before the navigator and cleanup drops them in
 * reverse order, so no player or overlay entry passes from one test to the next.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/common/files/app_assets.h"
#include "app/calls/incoming_call_prompt.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"

class IncomingCallPromptTest : public QObject {
  Q_OBJECT

  std::unique_ptr<talvik::test::AppTestbed> bed;
  std::unique_ptr<kit::Navigator> nav;

  static QString labelText(QWidget *prompt, const char *name) {
    auto *l = prompt->findChild<QLabel *>(name);
    return l ? l->text() : QStringLiteral("<none>");
  }
  std::shared_ptr<IncomingCallPromptHandle> show(const QString &caller, const QString &title, bool group, bool video,
                                                 const QString &preview = {}) {
    auto handle = showIncomingCallPrompt(caller, preview, {}, nav.get(), title, group, video);
    // The queue is run here so that callers can look at the widget and the ringtone straight away.
    talvik::test::runQueuedWork();
    return handle;
  }
  kit::fakes::FakeAudioPlayer *ringtone() {
    auto &players = bed->audioPlayback().players;
    // Null when no player was made or when the last one is disposed. With two players made, index
    // 1 is asked about and the second is returned.
    return players.isEmpty() || !bed->audioPlayback().isLive(players.size() - 1) ? nullptr : players.back();
  }

 private slots:
  void init() {
    bed = std::make_unique<talvik::test::AppTestbed>();
    bed->audioPlayback().sources.insert(QUrl::fromLocalFile(AppAssets::path("sounds/talvik_ringback.wav")), 6000);
    nav = std::make_unique<kit::Navigator>();
    nav->resize(800, 600);
    nav->show();
  }
  void cleanup() {
    nav.reset();
    // What the navigator's removal queued runs while the testbed is still there; dropping the
    // testbed first would leave that work without it.
    talvik::test::runQueuedWork();
    bed.reset();
  }

  void texts_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("callType");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("barKind");
    // A group's subtitle joins caller and title, "Ada" and "Family" giving "Ada in Family". A
    // direct call has no group to name, so its subtitle repeats the call type.
    QTest::newRow("group video") << true << true << "Family" << "Talvik group video call" << "Ada in Family" << "Talvik video";
    QTest::newRow("group voice") << true << false << "Family" << "Talvik group voice call" << "Ada in Family" << "Talvik audio";
    QTest::newRow("direct voice") << false << false << "Ada" << "Talvik voice call" << "Talvik voice call" << "Talvik audio";
    QTest::newRow("direct video") << false << true << "Ada" << "Talvik video call" << "Talvik video call" << "Talvik video";
  }
  void texts() {
    QFETCH(bool, group);
    QFETCH(bool, video);
    QFETCH(QString, title);
    QFETCH(QString, callType);
    QFETCH(QString, subtitle);
    QFETCH(QString, barKind);
    auto handle = show("Ada", title, group, video);
    QWidget *prompt = handle->widget();
    QVERIFY(prompt);
    QCOMPARE(labelText(prompt, "promptCallType"), callType);
    QCOMPARE(labelText(prompt, "promptTitle"), title);
    QCOMPARE(labelText(prompt, "promptSubtitle"), subtitle);
    QCOMPARE(labelText(prompt, "promptBarKind"), barKind);
    QCOMPARE(labelText(prompt, "promptBarTitle"), title);
    // The card covers the whole window.
    QCOMPARE(prompt->geometry(), nav->rect());
  }

  void ringtoneLoopsAndStopsBeforeTheAnswer() {
    auto handle = show("Ada", "Ada", false, false);
    auto *player = ringtone();
    QVERIFY(player);
    QVERIFY(player->playing());
    QVERIFY(player->looping);
    QCOMPARE(player->volume, 0.75);
    // Starts as true, so the later check for false passes only if the coroutine ran past the
    // answer and wrote it.
    bool playingWhenAnswered = true;
    std::optional<bool> answered;
    // The lambda takes everything as parameters because its closure is gone at the end of this
    // statement, while the coroutine frame keeps parameters until it finishes. A capture would
    // dangle after the first suspension.
    auto waiting = [](auto h, auto *self, bool *playing, std::optional<bool> *got) -> kit::Task<void> {
      auto r = h->result();
      *got = co_await r;
      *playing = self->ringtone() && self->ringtone()->playing();
    }(handle, this, &playingWhenAnswered, &answered);
    handle->widget()->findChild<QPushButton *>("promptAccept")->click();
    // The click settles the result, and the coroutine that waits for it is resumed from the queue.
    talvik::test::runQueuedWork();
    QVERIFY(waiting.isReady());
    QCOMPARE(answered, std::optional<bool>(true));
    QVERIFY(!playingWhenAnswered);
    QVERIFY(!handle->widget());
    QCOMPARE(bed->audioPlayback().livePlayers(), 0);  // removal disposes the player
  }

  void firstCloseDecides() {
    auto handle = show("Ada", "Ada", false, false);
    handle->close(false);
    // The second close carries the opposite value, so a handle that let it through would show up
    // as true.
    handle->close(true);
    QCOMPARE(kit::test::await(handle->result()), std::optional<bool>(false));
    QVERIFY(nav->overlay()->entries().isEmpty());
  }

  void noNavigatorGivesNone() {
    auto handle = showIncomingCallPrompt("Ada", {}, {}, nullptr, "Ada", false, false);
    // The empty optional is a third outcome, apart from true for accepted and false for declined.
    QCOMPARE(kit::test::await(handle->result()), std::optional<bool>());
    QVERIFY(bed->audioPlayback().players.isEmpty());
  }

  void fastSwipeShrinksToTheBar() {
    auto handle = show("Ada", "Family", true, true);
    auto *prompt = qobject_cast<IncomingCallPrompt *>(handle->widget());
    prompt->dragEnded(250);
    // The two calls fix both sides of the choice: 250 leaves the card at full size and -251
    // shrinks it.
    QVERIFY(!prompt->isCompact());
    prompt->dragEnded(-251);
    QVERIFY(prompt->isCompact());
    talvik::test::runQueuedWork();
    QVERIFY(prompt->height() < nav->height() / 2);  // the app below is usable again
    QVERIFY(ringtone()->playing());
    QTest::mouseClick(prompt->findChild<QWidget *>("promptBar"), Qt::LeftButton, {}, QPoint(100, 30));
    QVERIFY(!prompt->isCompact());
    // The click on the bar has opened the card again, so it is shrunk once more before the bar's
    // own decline button is used.
    prompt->setCompact(true);
    qobject_cast<QAbstractButton *>(prompt->findChild<QWidget *>("promptBarDecline"))->click();
    QCOMPARE(kit::test::await(handle->result()), std::optional<bool>(false));
  }

  void avatarInitial_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("initial");
    // The title is trimmed and its first letter raised, " family" giving "F". A blank title falls
    // back to the caller, "ada" giving "A", and with both empty the letter is "T".
    QTest::newRow("title") << " family" << "Ada" << "F";
    QTest::newRow("caller") << "  " << "ada" << "A";
    QTest::newRow("neither") << "" << "" << "T";
  }
  void avatarInitial() {
    QFETCH(QString, title);
    QFETCH(QString, caller);
    QFETCH(QString, initial);
    IncomingCallPrompt prompt({caller, title, {}, {}, false, false}, {}, {});
    QCOMPARE(prompt.initial(), initial);
  }
};

TALVIK_TEST(IncomingCallPromptTest)
#include "tst_incoming_call_prompt.moc"
