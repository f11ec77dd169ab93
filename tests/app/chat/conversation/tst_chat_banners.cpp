// The views around the conversation's messages: typing subtitle, announcement, disappearing banner,
// day pill, jump tint, wallpaper and the reaction picker of statuses and short videos.

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/chat/conversation/chat_banners.h"
#include "app/theme/talvik_theme.h"
#include "app/chat/conversation/chat_wallpaper.h"
#include "app/common/media/reaction_picker.h"
#include "bubbles_fixture.h"
#include "kit/clock.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace bannerstest {

kit::Map typingEntry(const QVariant &isTyping, const QString &updatedAt) {
  kit::Map entry;
  if (isTyping.typeId() == QMetaType::Bool)
    entry.insert(u"isTyping"_s, isTyping.toBool());
  else
    entry.insert(u"isTyping"_s, isTyping.toString());
  if (!updatedAt.isNull()) entry.insert(u"updatedAt"_s, updatedAt);
  return entry;
}

kit::Map chatWithTyping(const QString &uid, const kit::Value &entry) {
  kit::Map typing;
  typing.insert(uid, entry);
  kit::Map chat;
  chat.insert(u"typing"_s, typing);
  return chat;
}

}  // namespace bannerstest

using namespace bannerstest;

class ChatBannersTest : public QObject {
  Q_OBJECT

 private slots:
  void typingCountsOthersForEightSeconds_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QVariant>("isTyping");
    QTest::addColumn<qint64>("ageMs");  // -1: no time; -2: an unreadable time
    QTest::addColumn<bool>("typing");
    QTest::newRow("other, fresh") << "bola" << QVariant(true) << qint64(7900) << true;
    QTest::newRow("other, 8 s old") << "bola" << QVariant(true) << qint64(8000) << false;
    QTest::newRow("myself") << "ada" << QVariant(true) << qint64(0) << false;
    QTest::newRow("not exactly true") << "bola" << QVariant(u"true"_s) << qint64(0) << false;
    QTest::newRow("stopped") << "bola" << QVariant(false) << qint64(0) << false;
    QTest::newRow("no time") << "bola" << QVariant(true) << qint64(-1) << true;
    QTest::newRow("unreadable time") << "bola" << QVariant(true) << qint64(-2) << true;
  }
  void typingCountsOthersForEightSeconds() {
    QFETCH(QString, who);
    QFETCH(QVariant, isTyping);
    QFETCH(qint64, ageMs);
    QFETCH(bool, typing);
    const QDateTime now = QDateTime::fromString(u"2026-03-05T10:00:10"_s, Qt::ISODate);
    const QString at = ageMs == -1 ? QString() : ageMs == -2 ? u"yesterday-ish"_s : kit::isoLocal(now.addMSecs(-ageMs));
    QCOMPARE(TypingSubtitle::someoneTyping(chatWithTyping(who, typingEntry(isTyping, at)), u"ada"_s, now), typing);
  }

  void malformedTypingMapsMeanNobody() {
    const QDateTime now = QDateTime::currentDateTime();
    kit::Map notAMap;
    notAMap.insert(u"typing"_s, u"yes"_s);
    QVERIFY(!TypingSubtitle::someoneTyping(notAMap, u"ada"_s, now));
    QVERIFY(!TypingSubtitle::someoneTyping(chatWithTyping(u"bola"_s, true), u"ada"_s, now));
    QVERIFY(!TypingSubtitle::someoneTyping({}, u"ada"_s, now));
  }

  void theSubtitleSwitchesOnEachSnapshot() {
    bubblestest::Bed bed;
    TypingSubtitle subtitle(u"ada"_s, u"online"_s);
    QCOMPARE(subtitle.text(), u"online"_s);
    subtitle.setChat(chatWithTyping(u"bola"_s, typingEntry(true, kit::isoLocal(kit::Clock::now()))));
    QCOMPARE(subtitle.text(), u"typing..."_s);
    QVERIFY(subtitle.showsTyping());
    subtitle.setChat(chatWithTyping(u"bola"_s, typingEntry(false, kit::isoLocal(kit::Clock::now()))));
    QCOMPARE(subtitle.text(), u"online"_s);
    subtitle.setFallback(u"Busy on call"_s);
    QCOMPARE(subtitle.text(), u"Busy on call"_s);
  }

  void theAnnouncementShowsForTextAndClearsForAdmins() {
    bubblestest::Bed bed;
    int cleared = 0;
    PinnedAnnouncementBanner banner(u"ada"_s, [&] { ++cleared; });
    kit::Map chat;
    chat.insert(u"pinnedAnnouncementText"_s, u"   "_s);
    banner.setChat(chat);
    QVERIFY(banner.isHidden());
    chat.insert(u"pinnedAnnouncementText"_s, u" Meet at 5 "_s);
    chat.insert(u"admins"_s, kit::List{u"bola"_s});
    banner.setChat(chat);
    QVERIFY(!banner.isHidden());
    QCOMPARE(banner.text(), u"Meet at 5"_s);
    QVERIFY(banner.clearButton()->isHidden());  // a member sees no close button
    chat.insert(u"admins"_s, kit::List{u"bola"_s, u"ada"_s});
    banner.setChat(chat);
    QVERIFY(!banner.clearButton()->isHidden());
    QCOMPARE(banner.clearButton()->toolTip(), u"Clear announcement"_s);
    banner.clearButton()->click();
    QCOMPARE(cleared, 1);
  }

  void disappearingDurationsCountWholeUnits_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("5 minutes") << qint64(300) << "5 minutes";
    QTest::newRow("90 minutes") << qint64(5400) << "1 hour";
    QTest::newRow("36 hours") << qint64(36 * 3600) << "24 hours";
    QTest::newRow("2 days") << qint64(2 * 86400) << "2 days";
    QTest::newRow("7 days") << qint64(7 * 86400) << "7 days";
  }
  void disappearingDurationsCountWholeUnits() {
    QFETCH(qint64, seconds);
    QFETCH(QString, label);
    QCOMPARE(disappearLabel(std::chrono::seconds(seconds)), label);
  }

  void theDisappearingBannerNamesTheChatKind() {
    bubblestest::Bed bed;
    int turnedOff = 0;
    DisappearingBanner group(5400s, false, [&] { ++turnedOff; });
    QCOMPARE(group.text(), u"Messages you send now disappear after 1 hour"_s);
    DisappearingBanner privateChat(86400s, true, {});
    QCOMPARE(privateChat.text(), u"Disappearing after 24 hours · screenshots blocked"_s);
    group.turnOffButton()->click();
    QCOMPARE(turnedOff, 1);
  }

  void dayPillsNameTheDayAndTheTintFades() {
    bubblestest::Bed bed;  // the fake clock: Thursday 15 January 2026
    const QDateTime now = kit::Clock::now();
    QCOMPARE(ChatDayDivider::label(now), u"Today"_s);
    QCOMPARE(ChatDayDivider::label(now.addDays(-1)), u"Yesterday"_s);
    QCOMPARE(ChatDayDivider::label(now.addDays(-2)), now.addDays(-2).toString(u"dddd"_s));
    QVERIFY(ChatDayDivider::label(now.addYears(-1)).endsWith(QString::number(now.date().year() - 1)));
    const QRect row(0, 0, 400, ChatDayDivider::height());
    const QRect pill = ChatDayDivider::pillRect(row, now);
    QVERIFY(row.contains(pill));
    // Centred to the pixel: a pill of odd width against an even row lands half a pixel either side.
    QVERIFY2(qAbs(pill.center().x() - row.center().x()) <= 1, qPrintable(QString::number(pill.center().x())));

    QCOMPARE(LitMessage::opacityAt(0), 0.22);
    QVERIFY(LitMessage::opacityAt(1200) < 0.22 && LitMessage::opacityAt(1200) > 0.1);  // ease-in: slow first
    QCOMPARE(LitMessage::opacityAt(2400), 0.0);
  }

  void theWallpaperDrawsItsPatternOncePerThemeAndSize() {
    bubblestest::Bed bed;
    kit::ThemeHost::instance()->setTheme(TalvikTheme::light());
    ChatWallpaper wallpaper;
    wallpaper.resize(300, 300);
    QCOMPARE(ChatWallpaper::painterForTheme().colour, QColor(0xFF006D9C));
    wallpaper.grab();
    wallpaper.grab();
    QCOMPARE(wallpaper.patternPaints(), 1);  // repaints copy the picture
    kit::ThemeHost::instance()->setTheme(TalvikTheme::dark());
    QCOMPARE(ChatWallpaper::painterForTheme().colour, QColor(0xFF00A6D6));
    QVERIFY(ChatWallpaper::painterForTheme().dark);
    wallpaper.grab();
    QCOMPARE(wallpaper.patternPaints(), 2);
    kit::ThemeHost::instance()->setTheme(TalvikTheme::light());
  }

  void thePickerGroupsLocalReactionsAndShowsTheMeaning() {
    bubblestest::Bed bed;
    QStringList picked;
    ReactionPicker plain([&](const QString &id) { picked << id; }, u"like"_s);
    QCOMPARE(plain.cells(false).size() + plain.cells(true).size(), 18);
    QCOMPARE(plain.cells(true).size(), 10);
    QCOMPARE(plain.cells(false).first()->reaction().id, u"like"_s);
    QVERIFY(plain.cells(false).first()->isSelectedReaction());
    QCOMPARE(plain.meaningLine(), QString());  // "like" has no meaning
    ReactionPicker kedu([&](const QString &id) { picked << id; }, u"kedu"_s);
    QCOMPARE(kedu.meaningLine(), u"How are you · Igbo"_s);
    ReactionCell *cell = kedu.cells(true).last();
    QCOMPARE(cell->reaction().id, u"kedu"_s);
    QVERIFY(cell->isSelectedReaction());
    QCOMPARE(cell->accessibleName(), u"Kedu, How are you · Igbo"_s);
    cell->click();
    QCOMPARE(picked, QStringList{u"kedu"_s});  // the picker neither toggles nor closes
  }
};

TALVIK_TEST(ChatBannersTest)
#include "tst_chat_banners.moc"
