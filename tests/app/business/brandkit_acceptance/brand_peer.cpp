/*
 * Answers one text command at a time by driving the real screens of the signed-in business owner.
 * A line goes first to the shared steps, then to the chat steps or to this peer's own verbs, each
 * of which acts on a screen and polls until the result shows. The verbs build on each other:
 * colour, logo and default work on the page that workspace opens, and send-letter needs an open
 * chat. The window pointer and the fake file dialogs are shared between the steps and the platform
 * set up at start.
 */
#include "brand_peer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "../../chat/acceptance/messenger_peer.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/composer_previews.h"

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

// Hands out a reference to the pointer itself, so brandMain can pass its address to servePeer.
// Nothing here assigns it, and it is null at first.
QWidget *&brandWindow() {
  static QWidget *window = nullptr;
  return window;
}

// One instance for the whole process: the logo step must set its file on the same fake that
// brandMain put into the platform.
std::shared_ptr<kit::fakes::FakeFileDialogs> &brandFiles() {
  static std::shared_ptr<kit::fakes::FakeFileDialogs> files = std::make_shared<kit::fakes::FakeFileDialogs>();
  return files;
}

// Fills the open composer and makes the document; false when it did not close with a card.
kit::Task<bool> brandWriteLetter(QString title, QString text) {
  auto shown = until([] { return onScreen<BusinessLetterComposerScreen>() != nullptr; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return false;
  auto *composer = onScreen<BusinessLetterComposerScreen>();
  composer->findChild<QLineEdit *>(u"composerTitle"_s)->setText(title);
  composer->findChild<QPlainTextEdit *>(u"composerText"_s)->setPlainText(text);
  composer->findChild<QLineEdit *>(u"composerSigner"_s)->setText(u"Ada Obi"_s);
  composer->findChild<QLineEdit *>(u"composerSignerTitle"_s)->setText(u"Director"_s);
  auto tapped = tap(composer->makeButton());
  const bool tappedDone = co_await tapped;
  auto closed = until([] { return onScreen<BusinessLetterComposerScreen>() == nullptr; });
  // A failed tap skips the wait for closing and gives false at once.
  const bool closedDone = tappedDone && co_await closed;
  co_return closedDone;
}

kit::Task<QString> brandAnswer(QString line) {
  // Runs of spaces collapse here, so a verb that rejoins the words gets single spaces between
  // them.
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // A verb the shared steps answer never reaches the ones below.
  if (const std::optional<QString> said = co_await common) co_return *said;

  if (verb == u"chat"_s) {
    // Passes on the line without its first word and otherwise as typed: "chat open-row Bola · Ada
    // Bakes" becomes "open-row Bola · Ada Bakes".
    auto answering = messaging_acceptance::messengerStep(line.section(u' ', 1));
    co_return co_await answering;
  }
  if (verb == u"send-letter"_s) {  // send-letter <title> | <text>: from the open chat; its number and public id
    const QString rest = words.mid(1).join(u' ');
    // The first " | " ends the title; later ones stay in the text. A command is a single line, so
    // line breaks come as a backslash and an n: "Dear customer,\n\nOur prices" turns into two
    // paragraphs.
    const QString title = rest.section(u" | "_s, 0, 0), text = rest.section(u" | "_s, 1).replace(u"\\n"_s, u"\n"_s);
    auto picking = messaging_acceptance::pickBusinessDocument(brandWindow(), shownIn<ChatScreen>(brandWindow()), u"letter"_s);
    // An empty answer means the document was picked; anything else is the reason it was not.
    if (const QString missing = co_await picking; !missing.isEmpty()) co_return fail(missing);
    auto writing = brandWriteLetter(title, text);
    const bool written = co_await writing;
    if (!written) co_return fail(u"the composer stayed: "_s + snacks());
    // The server links the letter to the message and writes its card onto it.
    QString found;
    // Every poll looks the chat up again and walks all rows, so the last matching one is kept. A
    // card of the owner's own without a public id does not count yet. The answer is the number, a
    // space and the public id, which the journey test splits at the spaces.
    auto linked = until([&found] {
      ChatScreen *c = shownIn<ChatScreen>(brandWindow());
      if (!c) return false;
      for (int row = 0; row < c->messageModel()->rowCount(); ++row)
        if (const MessageModel *m = c->messageModel()->messageAt(row);
            m && m->documentRef && m->senderId == AppCloud::currentUid() && !m->documentRef->value(u"publicId"_s).asString().isEmpty())
          found = m->documentRef->value(u"number"_s).asString() + u' ' + m->documentRef->value(u"publicId"_s).asString();
      return !found.isEmpty();
    });
    const bool linkedDone = co_await linked;
    co_return linkedDone ? ok(found) : fail(u"no card on the message; "_s + snacks());
  }
  if (verb == u"workspace"_s) {  // the business workspace with its details
    Destinations::open(brandWindow()->findChild<kit::Navigator *>(), u"test"_s, destination::kesuBusiness,
                       destination::KesuBusinessPage{AppCloud::currentUid()});
    auto loaded = until([] {
      auto *w = onScreen<KesuBusinessContextScreen>();
      return w && !w->isLoading();
    });
    if (!co_await loaded) co_return fail(u"no workspace"_s);
    onScreen<KesuBusinessContextScreen>()->setSegment(1);
    // The colour field is looked for after the switch of segment, and the colour step relies on
    // finding it.
    auto shown = until([] { return named<QLineEdit>(onScreen<KesuBusinessContextScreen>(), u"workspaceBrandHex"_s) != nullptr; });
    const bool shownDone = co_await shown;
    co_return shownDone ? ok(u"workspace"_s) : fail(u"no workspace"_s);
  }
  if (verb == u"colour"_s) {  // colour <hex>: typed and saved in the business's details
    auto *screen = onScreen<KesuBusinessContextScreen>();
    auto *field = named<QLineEdit>(screen, u"workspaceBrandHex"_s);
    if (!field) co_return fail(u"no colour field"_s);
    field->setText(words.value(1));
    auto tapped = tap(named<QPushButton>(screen, u"workspaceSaveDetails"_s));
    const bool tappedDone = co_await tapped;
    auto saved = until([] { return snacks().contains(u"Business details saved"_s); });
    const bool savedDone = tappedDone && co_await saved;
    co_return savedDone ? ok(u"colour saved"_s) : fail(snacks());
  }
  if (verb == u"logo"_s) {  // logo <file>: picked and kept in the business's folder
    // Set before the tap, so that the file is already waiting when the button asks for one.
    brandFiles()->nextOpen = {words.value(1)};
    auto tapped = tap(named<QPushButton>(onScreen<KesuBusinessContextScreen>(), u"workspaceLogoPick"_s));
    const bool tappedDone = co_await tapped;
    auto saved = until([] { return snacks().contains(u"Business logo updated"_s); });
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
    // The button's own text is the proof of saving: "default meridian" ends with "Meridian is your
    // default".
    auto saved = until([tab] { return tab->defaultButton()->text().endsWith(u" is your default"_s); });
    const bool savedDone = savingDone && co_await saved;
    // Read before the pop, since the tab belongs to the page being left. The pop runs whether or
    // not the save succeeded, so the next command starts from the page beneath.
    const QString text = tab->defaultButton()->text();
    brandWindow()->findChild<kit::Navigator *>()->pop();
    co_return savedDone ? ok(text) : fail(text + u"; "_s + snacks());
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

// The fake dialogs replace the platform's own before serving starts, as the logo step depends on
// them. The result of servePeer becomes the result of the process's main function.
int brandMain() {
  kit::Platform platform = peerPlatform();
  platform.fileDialogs = brandFiles();
  return servePeer(platform, brandAnswer, &brandWindow());
}

}  // namespace brand_acceptance
