// The planner against the local cloud: the groups by due time, adding and editing through the editor,
// done with its undo, snooze, the digest switches, and a reminder reaching Kesu's chat on the backend's
// clock with the chat's way back to the planner.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/business/planner/kesu_planner_screen.h"
#include "app/chat/chat_service.h"
#include "app/chat/message_model.h"
#include "app/common/app_loading_states.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "cloud/local/store/store.h"
#include "cloud/local/triggers/planner.h"
#include "kit/ui/controls.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace planner_screen_tests {

// Ada's side of each planner test. Tasks are seeded and read back through the cloud's store with
// the server's rights, so a check on what was saved doesn't depend on what the screen shows.
struct PlannerFixture : talvik::test::AppScreenFixture {
  // Initialised once the base has built bed and before the constructor's body runs, so the account
  // exists by the time signInAs is called.
  QString ada = bed.ensureAccount(u"ada"_s);

  explicit PlannerFixture(talvik::test::CloudTestbedOptions options = {}) : AppScreenFixture(options) { bed.signInAs(u"ada"_s); }

  QString taskPath(const QString &id) const { return u"users/%1/tasks/%2"_s.arg(ada, id); }
  // Writes a whole open task with plain defaults: normal priority, no repeat, no reminder planned.
  // The extra fields go in last, so a test names only what differs, such as {"repeat", "daily"}.
  void put(const QString &id, const QString &title, const QDateTime &due, const kit::Map &extra = {}) {
    kit::Map t{{"taskId", id},        {"title", title},     {"notes", ""},         {"planId", ""},
               {"dueAt", kit::Timestamp::fromDateTime(due)}, {"remindAt", kit::Value()}, {"remindMinutesBefore", 0},
               {"allowAtNight", false}, {"repeat", "none"}, {"priority", "normal"}, {"followUp", "normal"},
               {"state", "open"},     {"reminderCount", 0}, {"needsSchedule", false}, {"createdAt", "x"},
               {"updatedAt", "x"},    {"createdVia", "planner"}};
    for (const auto &field : extra) t.insert(field.key, field.value);
    // This goes past the editor, so a test can store values the editor doesn't offer, such as the
    // follow-up "firm".
    bed.cloud().store().commit({cloud::local::Write::set(taskPath(id), t)}, cloud::local::Caller::serverRights());
  }
  // Gives nullopt when the task has no document, which is how the removal is checked. Callers that
  // use -> or * on the result need the task to be there.
  std::optional<kit::Map> stored(const QString &id) {
    const auto d = bed.cloud().store().get(taskPath(id), cloud::local::Caller::serverRights());
    return d ? std::optional(d->data) : std::nullopt;
  }
  template <class W>
  W *waitFor() {
    W *found = nullptr;
    // Being found isn't enough: the widget must also be visible before a test clicks or reads it.
    // A timeout gives null.
    if (!talvik::test::waitUntil([&] { return (found = nav->findChild<W *>()) != nullptr && found->isVisible(); })) return nullptr;
    return found;
  }
  void choose(const QString &value) {
    QPushButton *b = nullptr;
    // A choice button is found by its value, so "tomorrow" looks for plannerChoice_tomorrow. If
    // the wait fails, QVERIFY leaves only this helper: b isn't clicked, and the calling test goes
    // on with the failure recorded.
    QVERIFY(talvik::test::waitUntil([&] { return (b = nav->findChild<QPushButton *>(u"plannerChoice_"_s + value)) && b->isVisible(); }));
    b->click();
  }
  // Opens the editor for a new task from the add button.
  PlannerTaskEditor *newTask(KesuPlannerScreen *page) {
    // The add button leads to a choice first, and the editor shows only after "self" is picked.
    page->addButton()->click();
    choose(u"self"_s);
    return waitFor<PlannerTaskEditor>();
  }
  QString snack() {
    QString text;
    // Returns at the first look that finds any message at all. A test that expects a new one calls
    // clearSnacks() first where an older one may still be up.
    if (!talvik::test::waitUntil([&] { return !(text = snackText(u'|')).isEmpty(); })) return {};
    return text;
  }
};

}  // namespace planner_screen_tests

using planner_screen_tests::PlannerFixture;

class PlannerScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // Seeds one task for each group, then takes the overdue one through done, undo, done again and
  // reopened, checking the stored state after each step.
  void tasksFallIntoTheirGroups() {
    PlannerFixture f;
    // Read once, so that the four due times are all measured from the same instant.
    const QDateTime now = kit::Clock::now();
    const QDateTime today(now.date(), QTime(0, 0));
    f.put(u"late"_s, u"Pay rent"_s, now.addSecs(-600));
    // Capped at the last second of today. At 23:55, ten minutes on would be 00:05 tomorrow and the
    // task would leave TODAY, so 23:59:59 is used instead.
    f.put(u"soon"_s, u"Call the bank"_s, std::min(now.addSecs(600), today.addDays(1).addSecs(-1)));
    f.put(u"tomorrow"_s, u"Visit the market"_s, today.addDays(1).addSecs(9 * 3600),
          {{"remindAt", kit::Timestamp::fromDateTime(today.addDays(1).addSecs(9 * 3600))}, {"nextStep", "reminder"}});
    // Midnight seven days on is expected under LATER, while tomorrow's task stands under THIS
    // WEEK.
    f.put(u"later"_s, u"Renew the licence"_s, today.addDays(7), {{"priority", "strategic"}, {"repeat", "monthly"}});
    auto *page = f.open<KesuPlannerScreen>();
    QTRY_COMPARE(page->shownTitles().size(), 4);
    QCOMPARE(page->shownGroups(), (QStringList{u"OVERDUE"_s, u"TODAY"_s, u"THIS WEEK"_s, u"LATER"_s}));
    QCOMPARE(page->shownTitles(), (QStringList{u"Pay rent"_s, u"Call the bank"_s, u"Visit the market"_s, u"Renew the licence"_s}));
    QStringList details, next;
    for (auto *l : page->findChildren<QLabel *>(u"plannerTaskDetail"_s)) details << l->text();
    for (auto *l : page->findChildren<QLabel *>(u"plannerTaskNext"_s)) next << l->text();
    // The labels are read in page order, as the titles are: 0 is "Pay rent" and 3 is the monthly
    // licence.
    QVERIFY(details[0].endsWith(u" · overdue"_s));
    QVERIFY(details[3].endsWith(u" · every month"_s));
    // One line for four tasks: only the market visit was stored with a remindAt and a nextStep.
    QCOMPARE(next, QStringList{u"Next from Kesu: reminder, "_s + QLocale().toString(today.addDays(1).addSecs(9 * 3600), u"ddd HH:mm"_s)});
    QCOMPARE(page->findChildren<QLabel *>(u"plannerStrategicBadge"_s).size(), 1);

    // Done with its undo, and the done list on request.
    page->findChildren<QPushButton *>(u"plannerDone"_s).first()->click();
    QCOMPARE(f.snack(), u"Done: Pay rent"_s);
    // The store and the list are polled, since the change may land after the click has returned.
    QTRY_COMPARE(f.stored(u"late"_s)->value("state").asString(), u"done"_s);
    QTRY_COMPARE(page->shownTitles().size(), 3);
    // "Undo" opens it again.
    QPushButton *undo = talvik::test::buttonWithText(f.nav.get(), u"Undo"_s);
    QVERIFY(undo);
    undo->click();
    QTRY_COMPARE(f.stored(u"late"_s)->value("state").asString(), u"open"_s);
    // The fourth title has to be back before the next click. Until then the first done button on
    // the page belongs to "Call the bank", not to "Pay rent".
    QTRY_COMPARE(page->shownTitles().size(), 4);
    page->findChildren<QPushButton *>(u"plannerDone"_s).first()->click();
    QTRY_COMPARE(f.stored(u"late"_s)->value("state").asString(), u"done"_s);
    page->doneToggle()->click();
    QCOMPARE(page->doneToggle()->toolTip(), u"Hide done"_s);
    QTRY_COMPARE(page->shownGroups().last(), u"DONE"_s);
    QTRY_COMPARE(page->shownTitles().last(), u"Pay rent"_s);
    QVERIFY(talvik::test::visibleButton(page, u"plannerReopen"_s));
    talvik::test::visibleButton(page, u"plannerReopen"_s)->click();
    QTRY_COMPARE(f.stored(u"late"_s)->value("state").asString(), u"open"_s);
    // put() stored false here, so true was written by the app. It is read without a wait, so the
    // flag has to be in place as soon as the task is seen open again.
    QCOMPARE(f.stored(u"late"_s)->value("needsSchedule"), kit::Value(true));
  }

  // One run through the editor: a blank title is refused, a new task is saved, a stored one is
  // changed, and that one is removed.
  void theEditorAddsAndChangesTasks() {
    PlannerFixture f;
    auto *page = f.open<KesuPlannerScreen>();
    QTRY_VERIFY(page->findChild<AppEmptyState *>());
    PlannerTaskEditor *editor = f.newTask(page);
    QVERIFY(editor);
    QCOMPARE(editor->dueAt(), PlannerTaskEditor::defaultDue(kit::Clock::now()));
    // Spaces alone count as no title. The editor stays open with its message, and the same editor
    // is then filled in properly.
    editor->titleField()->setText(u"   "_s);
    editor->saveButton()->click();
    QVERIFY(f.snack().endsWith(u"Give the task a title."_s));
    QVERIFY(editor->isVisible());
    f.clearSnacks();
    // The outer spaces are dropped and the inner run becomes one space, so the list shows "Call
    // the bank".
    editor->titleField()->setText(u"  Call   the bank "_s);
    editor->strategicSwitch()->setChecked(true);
    QCOMPARE(editor->followUpChoice()->selected(), 2);  // strategic takes the strong follow-up
    editor->repeatChoice()->setCurrentIndex(1);           // every day
    // 23:30 brings up the note on quiet hours and 07:00 takes it away. The second time is also the
    // one that gets saved.
    editor->setDueAt(QDateTime(kit::Clock::now().date().addDays(2), QTime(23, 30)));
    QVERIFY(editor->quietNote()->isVisible());
    editor->setDueAt(QDateTime(kit::Clock::now().date().addDays(2), QTime(7, 0)));
    QVERIFY(!editor->quietNote()->isVisible());
    editor->saveButton()->click();
    const QDateTime due(kit::Clock::now().date().addDays(2), QTime(7, 0));
    QCOMPARE(f.snack(), u"Added. Kesu will remind you at "_s + QLocale().toString(due, u"ddd d MMM, HH:mm"_s) + u"."_s);
    QTRY_COMPARE(page->shownTitles(), QStringList{u"Call the bank"_s});
    // The new task's id isn't known to the test, so the whole collection is read and must hold
    // exactly one document.
    const auto docs = f.bed.cloud().store().query(
        [&] {
          cloud::QuerySpec s;
          s.collectionPath = u"users/"_s + f.ada + u"/tasks"_s;
          return s;
        }(),
        cloud::local::Caller::serverRights());
    QCOMPARE(int(docs.size()), 1);
    const kit::Map t = docs.front().data;
    QCOMPARE(t.value("priority").asString(), u"strategic"_s);
    QCOMPARE(t.value("followUp").asString(), u"strong"_s);
    QCOMPARE(t.value("repeat").asString(), u"daily"_s);
    QCOMPARE(t.value("dueAt").asDateTime(), due);
    // Saving only marks the task as needing a schedule; the reminder itself is planned by the
    // backend's job, as the last test shows.
    QCOMPARE(t.value("needsSchedule"), kit::Value(true));

    // Editing a task with stored values outside the choices opens on the defaults, and saving re-plans.
    f.clearSnacks();
    f.put(u"odd"_s, u"Restock rice"_s, due.addDays(1), {{"followUp", "firm"}, {"remindMinutesBefore", 30}});
    QTRY_COMPARE(page->shownTitles().size(), 2);
    // edit() is held rather than awaited at once, because the test has to work the editor while it
    // is open. It is awaited after the save, and only then are the message and the stored title
    // checked.
    auto opening = page->edit(PlannerTask::fromDoc(u"odd"_s, *f.stored(u"odd"_s)));
    editor = f.waitFor<PlannerTaskEditor>();
    QCOMPARE(editor->followUpChoice()->selected(), 1);
    QCOMPARE(editor->followUpLine()->text(), u"A reminder, then a nudge two hours later if it is still open."_s);
    QCOMPARE(editor->remindChoice()->currentText(), u"At the time"_s);
    // Titles are cut at 120 characters: 130 go in, and 120 are expected in the store.
    editor->titleField()->setText(QString(130, u'x'));
    editor->saveButton()->click();
    kit::test::await(std::move(opening));
    QCOMPARE(f.snack(), u"Saved. Kesu has re-planned the reminders."_s);
    QCOMPARE(f.stored(u"odd"_s)->value("title").asString(), QString(120, u'x'));

    // Removing asks once more.
    f.clearSnacks();
    // The task is read from the store again, so the editor opens on the shortened title, which the
    // removal message then repeats.
    auto removing = page->edit(PlannerTask::fromDoc(u"odd"_s, *f.stored(u"odd"_s)));
    editor = f.waitFor<PlannerTaskEditor>();
    editor->removeButton()->click();
    QTRY_VERIFY(editor->confirmRemoveButton()->isVisible());
    editor->confirmRemoveButton()->click();
    kit::test::await(std::move(removing));
    QCOMPARE(f.snack(), u"Removed: "_s + QString(120, u'x'));
    QTRY_VERIFY(!f.stored(u"odd"_s));
  }

  void snoozeAndTheDigestSwitches() {
    PlannerFixture f;
    f.put(u"t"_s, u"Call the bank"_s, kit::Clock::now().addSecs(600), {{"repeat", "daily"}});
    auto *page = f.open<KesuPlannerScreen>();
    QTRY_COMPARE(page->shownTitles().size(), 1);
    // Taken before the click, because "tomorrow" is counted from that day. A snooze at 14:20 on
    // the 3rd gives 09:00 on the 4th, whatever time the task was due.
    const QDateTime before = kit::Clock::now();
    talvik::test::visibleButton(page, u"plannerSnooze"_s)->click();
    f.choose(u"tomorrow"_s);
    const QDateTime at(before.date().addDays(1), QTime(9, 0));
    QCOMPARE(f.snack(), u"Kesu will remind you at "_s + QLocale().toString(at, u"ddd d MMM, HH:mm"_s) + u"."_s);
    // Read without a wait: once the message is up, both times must already be stored.
    QCOMPARE(f.stored(u"t"_s)->value("remindAt").asDateTime(), at);
    QCOMPARE(f.stored(u"t"_s)->value("snoozedUntil").asDateTime(), at);
    f.clearSnacks();
    talvik::test::visibleButton(page, u"plannerDone"_s)->click();
    // The seeded task repeats daily, so the message also promises the next one, unlike the plain
    // "Done: Pay rent" for a task that doesn't repeat.
    QCOMPARE(f.snack(), u"Done: Call the bank. The next one is on its way."_s);
    QVERIFY(talvik::test::buttonWithText(f.nav.get(), u"Undo"_s));

    page->settingsButton()->click();
    QCheckBox *morning = nullptr;
    QVERIFY(talvik::test::waitUntil([&] { return (morning = f.nav->findChild<QCheckBox *>(u"plannerMorningLine"_s)) && morning->isVisible(); }));
    // The test stores no settings, so the box is ticked by default.
    QVERIFY(morning->isChecked());
    morning->click();
    const QString prefs = u"users/%1/plannerSettings/prefs"_s.arg(f.ada);
    QVERIFY(talvik::test::waitUntil([&] { return f.bed.cloud().store().get(prefs, cloud::local::Caller::serverRights()).has_value(); }));
    const kit::Map stored = f.bed.cloud().store().get(prefs, cloud::local::Caller::serverRights())->data;
    QCOMPARE(stored.value("morningLine"), kit::Value(false));
    // Only the morning line was clicked, yet the saved settings hold the weekly review as well,
    // still on.
    QCOMPARE(stored.value("weeklyReview"), kit::Value(true));
  }

  // Ada adds a task due in an hour; when the backend's clock reaches it, Kesu's reminder is in her chat
  // with Kesu, whose bar leads back to the planner.
  void aReminderReachesKesusChat() {
    PlannerFixture f({.fakeClock = true});
    auto *page = f.open<KesuPlannerScreen>();
    QTRY_VERIFY(page->findChild<AppEmptyState *>());
    PlannerTaskEditor *editor = f.newTask(page);
    editor->titleField()->setText(u"Call the bank"_s);
    // Kept before saving, while the editor is still there to ask. The clock steps and the expected
    // texts below are built from it.
    const QDateTime due = editor->dueAt();
    editor->saveButton()->click();
    QTRY_COMPARE(page->shownTitles(), QStringList{u"Call the bank"_s});
    // The job runs every minute of the backend's clock.
    f.bed.clock()->advance(std::chrono::minutes(2));
    QTRY_VERIFY(!page->findChildren<QLabel *>(u"plannerTaskNext"_s).isEmpty());
    QCOMPARE(page->findChildren<QLabel *>(u"plannerTaskNext"_s).first()->text(),
             u"Next from Kesu: reminder, "_s + QLocale().toString(due, u"ddd HH:mm"_s));
    // Stops half a minute short of the due time, then moves over it: for 15:00:00 the clock goes
    // from 14:59:30 to 15:00:30, so the job's run in that minute finds the reminder due.
    f.bed.clock()->setNow(due.toUTC().addSecs(-30));
    f.bed.clock()->advance(std::chrono::minutes(1));
    const QString chatId = cloud::local::planner::chatIdOf(f.ada);
    // The chat's text is written by the backend with English day and month names, while the
    // planner's own labels above follow the default locale.
    const QString expected = u"Reminder: Call the bank is due "_s + QLocale(QLocale::English).toString(due, u"ddd d MMM, HH:mm"_s) + u"."_s;
    QVERIFY(talvik::test::waitUntil([&] {
      // The chat may not exist at the first look, so its presence is tested before its last
      // message is read.
      const auto chat = f.bed.cloud().store().get(u"chats/"_s + chatId, cloud::local::Caller::serverRights());
      return chat && chat->data.value("lastMessage").asString() == expected;
    }));

    ChatService::resetSharedState();
    auto *chat = f.open<ChatScreen>([&] {
      return new ChatScreen(chatId, UserModel::fromMap({{"uid", chatId}, {"displayName", "Kesu"}, {"email", ""}}), true);
    });
    QVERIFY(talvik::test::waitUntil([&] {
      for (int row = 0; row < chat->messageModel()->rowCount(); ++row)
        if (const MessageModel *m = chat->messageModel()->messageAt(row); m && m->text == expected) return true;
      return false;
    }));
    auto *planner = chat->findChild<QToolButton *>(u"chatPlanner"_s);
    QVERIFY(planner && planner->toolTip() == u"Planner"_s);
    // The page opened at the start may still be under the navigator, so finding a planner would
    // prove nothing. One more than before shows that the button opened it.
    const int plannersBefore = int(f.nav->findChildren<KesuPlannerScreen *>().size());
    planner->click();
    QVERIFY(talvik::test::waitUntil([&] { return int(f.nav->findChildren<KesuPlannerScreen *>().size()) == plannersBefore + 1; }));
  }
};

TALVIK_TEST(PlannerScreenTest)
#include "tst_planner_screen.moc"
