#include "brand_peer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/business/brandkit/brand_kit_screen.h"
#include "app/business/brandkit/brand_kit_tabs.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/letters/business_letter_composer_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "kit/platform_fakes.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace brand_acceptance {

namespace {

QWidget *&brandWindow() {
  static QWidget *window = nullptr;
  return window;
}

std::shared_ptr<kit::fakes::FakeFileDialogs> &brandFiles() {
  static std::shared_ptr<kit::fakes::FakeFileDialogs> files = std::make_shared<kit::fakes::FakeFileDialogs>();
  return files;
}

kit::Task<QString> brandAnswer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  if (const std::optional<QString> said = co_await common) co_return *said;

  if (verb == u"workspace"_s) {  // the business workspace with its details
    Destinations::open(brandWindow()->findChild<kit::Navigator *>(), u"test"_s, destination::kesuBusiness,
                       destination::KesuBusinessPage{AppCloud::currentUid()});
    auto shown = until([] { return named<QLineEdit>(onScreen<KesuBusinessContextScreen>(), u"workspaceBrandColour"_s) != nullptr; });
    const bool shownDone = co_await shown;
    co_return shownDone ? ok(u"workspace"_s) : fail(u"no workspace"_s);
  }
  if (verb == u"colour"_s) {  // colour <hex>: typed and saved in the business's details
    auto *screen = onScreen<KesuBusinessContextScreen>();
    auto *field = named<QLineEdit>(screen, u"workspaceBrandColour"_s);
    if (!field) co_return fail(u"no colour field"_s);
    field->setText(words.value(1));
    auto tapped = tap(named<QPushButton>(screen, u"workspaceSaveBrand"_s));
    const bool tappedDone = co_await tapped;
    auto saved = until([] { return snacks().contains(u"Brand colour saved."_s); });
    const bool savedDone = tappedDone && co_await saved;
    co_return savedDone ? ok(u"colour saved"_s) : fail(snacks());
  }
  if (verb == u"logo"_s) {  // logo <file>: picked and kept in the business's folder
    brandFiles()->nextOpen = {words.value(1)};
    auto tapped = tap(named<QPushButton>(onScreen<KesuBusinessContextScreen>(), u"workspaceLogo"_s));
    const bool tappedDone = co_await tapped;
    auto saved = until([] { return snacks().contains(u"Logo saved."_s); });
    const bool savedDone = tappedDone && co_await saved;
    co_return savedDone ? ok(u"logo saved"_s) : fail(snacks());
  }
  if (verb == u"default"_s) {  // default <design>: "Letterhead & cards", the design chosen and saved
    auto opening = tap(named<QPushButton>(onScreen<KesuBusinessContextScreen>(), u"workspaceBrandKit"_s));
    const bool openingDone = co_await opening;
    auto shown = until([] { return onScreen<BrandKitScreen>() != nullptr; });
    const bool shownDone = openingDone && co_await shown;
    if (!shownDone) co_return fail(u"no brand kit"_s);
    LetterheadTab *tab = onScreen<BrandKitScreen>()->letterheadTab();
    const QString design = words.value(1);
    auto chosen = tap(tab->picker()->tile(design));
    const bool chosenDone = co_await chosen;
    auto saving = tap(tab->defaultButton());
    const bool savingDone = chosenDone && co_await saving;
    auto saved = until([tab] { return tab->defaultButton()->text().endsWith(u" is your default"_s); });
    const bool savedDone = savingDone && co_await saved;
    const QString text = tab->defaultButton()->text();
    brandWindow()->findChild<kit::Navigator *>()->pop();
    co_return savedDone ? ok(text) : fail(text + u"; "_s + snacks());
  }
  if (verb == u"letter"_s) {  // letter <title> | <text>: written in the composer; its number and public id
    const QString rest = words.mid(1).join(u' ');
    const QString title = rest.section(u" | "_s, 0, 0), text = rest.section(u" | "_s, 1).replace(u"\\n"_s, u"\n"_s);
    auto pushing = Destinations::push(brandWindow()->findChild<kit::Navigator *>(), u"test"_s, destination::businessLetterComposer,
                                      destination::BusinessLetterComposerPage{AppCloud::currentUid(), u"Ada Bakes"_s, u"letter"_s});
    auto shown = until([] { return onScreen<BusinessLetterComposerScreen>() != nullptr; });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no composer"_s);
    auto *composer = onScreen<BusinessLetterComposerScreen>();
    composer->findChild<QLineEdit *>(u"composerTitle"_s)->setText(title);
    composer->findChild<QPlainTextEdit *>(u"composerText"_s)->setPlainText(text);
    composer->findChild<QLineEdit *>(u"composerSigner"_s)->setText(u"Ada Obi"_s);
    composer->findChild<QLineEdit *>(u"composerSignerTitle"_s)->setText(u"Director"_s);
    auto tapped = tap(composer->makeButton());
    const bool tappedDone = co_await tapped;
    if (!tappedDone) co_return fail(u"no make button"_s);
    const kit::Value card = co_await pushing;
    if (!card.isMap()) co_return fail(u"no card; "_s + snacks());
    co_return ok(card[u"number"_s].asString() + u' ' + card[u"publicId"_s].asString());
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

int brandMain() {
  kit::Platform platform = peerPlatform();
  platform.fileDialogs = brandFiles();
  return servePeer(platform, brandAnswer, &brandWindow());
}

}  // namespace brand_acceptance
