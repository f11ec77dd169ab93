// The owner's title editor: the preview follows the field and the colour, and a save closes it.
#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "app/common/busy_button.h"
#include "app/flows/edit_title_sheet.h"
#include "app/flows/flow_title_chip.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using namespace talvik::test;

namespace flow_title_tests {

struct Titles {
  Titles() {
    ada = f.bed.signInAs(u"ada"_s);
    await(f.bed.admin().doc(u"exploreVideos/v"_s).set({{"ownerId", ada}, {"ownerName", "Ada"}, {"mediaUrl", "https://m/v.mp4"},
                                                      {"title", "Old"}, {"titleColor", "#123456"}, {"active", true}}));
  }
  ExploreVideoRecord record() { return ExploreVideoRecord::fromDoc(await(f.bed.admin().doc(u"exploreVideos/v"_s).get())); }
  kit::Map video() { return await(f.bed.admin().doc(u"exploreVideos/v"_s).get()).data(); }
  AppScreenFixture f;
  QString ada;
};

}  // namespace flow_title_tests

using flow_title_tests::Titles;

class FlowTitleSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void thePreviewFollowsTheFieldAndTheColour() {
    Titles t;
    auto *sheet = new EditTitleSheet(ExploreService(), t.record());
    t.f.open<EditTitleSheet>([sheet] { return sheet; });
    QCOMPARE(sheet->field()->toPlainText(), u"Old"_s);
    QCOMPARE(sheet->chosenColor(), u"#FFFFFF"_s);  // a stored colour outside the five opens as white
    QCOMPARE(sheet->colorButtons().size(), 5);
    QVERIFY(sheet->colorButtons().at(0)->isChecked());
    sheet->field()->setPlainText(u"  Sale today  "_s);
    QCOMPARE(sheet->preview()->title(), u"Sale today"_s);
    sheet->colorButtons().at(2)->click();
    QCOMPARE(sheet->chosenColor(), u"#FFC107"_s);
    QCOMPARE(sheet->preview()->textColor(), QColor(0xFFFFC107));
    QVERIFY(sheet->colorButtons().at(2)->isChecked() && !sheet->colorButtons().at(0)->isChecked());
    sheet->field()->setPlainText(QString());
    QVERIFY(sheet->noTitle()->isVisible() && !sheet->preview()->isVisible());
    QCOMPARE(sheet->noTitle()->text(), u"No title"_s);
    sheet->field()->setPlainText(QString(120, u'a'));
    QCOMPARE(sheet->field()->toPlainText().size(), 100);
    QCOMPARE(sheet->counter()->text(), u"100/100"_s);
  }

  void savingStoresTheTrimmedTitleAndClosesWithTrue() {
    Titles t;
    auto result = std::make_shared<std::optional<bool>>();
    const ExploreVideoRecord record = t.record();
    t.f.open<QWidget>([&] {
      auto *host = new QWidget;
      kit::detach(
          [](QWidget *at, ExploreVideoRecord r, std::shared_ptr<std::optional<bool>> out) -> kit::Task<void> {
            auto showing = EditTitleSheet::show(at, ExploreService(), r);
            *out = co_await showing;
          }(host, record, result),
          u"test"_s);
      return host;
    });
    EditTitleSheet *sheet = nullptr;
    TRY_VERIFY((sheet = t.f.nav->findChild<EditTitleSheet *>()));
    sheet->field()->setPlainText(u"  New title "_s);
    sheet->colorButtons().at(4)->click();
    sheet->saveButton()->click();
    QVERIFY(sheet->isSaving() && sheet->saveButton()->isBusy());
    sheet->saveButton()->click();  // ignored while saving
    TRY_VERIFY(result->has_value());
    QCOMPARE(**result, true);
    QCOMPARE(t.video().value("title").asString(), u"New title"_s);
    QCOMPARE(t.video().value("titleColor").asString(), u"#4CD964"_s);
    QVERIFY(t.video().value("titleImagePath").asString().startsWith(u"flowTitles/"_s + t.ada + u"/v_"_s));
  }

  void aFailedSaveKeepsTheSheetAsItWas() {
    Titles t;
    t.f.bed.signInAs(u"bola"_s);  // not the owner
    auto *sheet = new EditTitleSheet(ExploreService(), t.record());
    t.f.open<EditTitleSheet>([sheet] { return sheet; });
    sheet->field()->setPlainText(u"Mine now"_s);
    await(sheet->save());
    TRY_VERIFY(!t.f.snackText().isEmpty());
    QVERIFY2(t.f.snackText().contains(u"Only the person who posted it can edit the title."_s) ||
                 t.f.snackText().contains(u"Could not save the title."_s),
             qPrintable(t.f.snackText()));
    QVERIFY(!sheet->isSaving() && !sheet->saveButton()->isBusy());
    QCOMPARE(sheet->saveButton()->text(), u"Save title"_s);
    QCOMPARE(sheet->field()->toPlainText(), u"Mine now"_s);
    QCOMPARE(t.video().value("title").asString(), u"Old"_s);
  }
};

TALVIK_TEST(FlowTitleSheetTest)
#include "tst_flow_title_sheet.moc"
