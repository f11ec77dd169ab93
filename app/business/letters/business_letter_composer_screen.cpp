/*
 * Builds the form for a letter or proposal, has BusinessDocumentsService create it, and closes the
 * screen with the card from the reply. `busy` ties it together: makeAndSend sets it before the
 * request and clears it when the request ends with the screen still there, and showBusy redraws
 * the button from it. Because the screen can be destroyed during the request, a kit::Alive guard
 * is tested before members are touched again. A static registration at the end makes the screen
 * reachable as a destination.
 */
#include "app/business/letters/business_letter_composer_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/business/documents/business_documents_service.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Adds the label and its field to `into`, with `parent` owning the field. The accessible name
// repeats the label because the two widgets are not otherwise linked here.
QLineEdit *composerField(const QString &label, const QString &objectName, QVBoxLayout *into, QWidget *parent) {
  into->addWidget(businessText(label, 12, true, parent));
  auto *field = new QLineEdit(parent);
  field->setObjectName(objectName);
  field->setAccessibleName(label);
  into->addWidget(field);
  return field;
}

}  // namespace

// The arguments are moved into the members, so the body must read businessName and kind (through
// label()), not the emptied parameters.
BusinessLetterComposerScreen::BusinessLetterComposerScreen(QString id, QString name, QString documentKind, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), businessName(std::move(name)), kind(std::move(documentKind)) {
  setObjectName(u"BusinessLetterComposerScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(u"New "_s + label(), this));
  const BusinessColumn page = businessScrollColumn(this, 10);
  QWidget *holder = page.holder;
  QVBoxLayout *column = page.column;
  column->addWidget(businessText(u"On "_s + businessName + u"'s letterhead, as a PDF the customer can open and you can share."_s, 12, false,
                                 holder, u"composerNote"_s));
  title = composerField(label() + u" title"_s, u"composerTitle"_s, column, holder);
  column->addWidget(businessText(u"Text"_s, 12, true, holder));
  text = new QPlainTextEdit(holder);
  text->setObjectName(u"composerText"_s);
  text->setPlaceholderText(u"Write it as you would say it. Blank lines start new paragraphs."_s);
  // Sized by the font, so the box grows with larger text: at 20 pixels a line it runs from 8 * 20
  // + 16 = 176 to 20 * 20 + 16 = 416.
  const int lineHeight = text->fontMetrics().lineSpacing();
  text->setMinimumHeight(lineHeight * 8 + 16);
  text->setMaximumHeight(lineHeight * 20 + 16);
  column->addWidget(text);
  auto *signing = new QHBoxLayout;
  auto *left = new QVBoxLayout, *right = new QVBoxLayout;
  // The fields get `holder` as parent at once, since `left` and `right` join the page's layout
  // only further down.
  signer = composerField(u"Signed by (optional)"_s, u"composerSigner"_s, left, holder);
  signerTitle = composerField(u"Title"_s, u"composerSignerTitle"_s, right, holder);
  signing->addLayout(left, 1);
  signing->addLayout(right, 1);
  column->addLayout(signing);
  make = new QPushButton(u"Make and send"_s, holder);
  make->setObjectName(u"composerMake"_s);
  kit::setButtonVariant(make, kit::ButtonVariant::Filled);
  make->setMinimumHeight(48);
  // A layout inside the button holds the ring at its left edge, while the button goes on painting
  // its own text.
  auto *inside = new QHBoxLayout(make);
  inside->setContentsMargins(16, 0, 0, 0);
  ring = new kit::ProgressRing(make);
  ring->setDiameter(16);
  ring->setColor(kit::ThemeColor(QColor(Qt::white)));
  ring->hide();
  inside->addWidget(ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
  inside->addStretch(1);
  connect(make, &QPushButton::clicked, this, [this] {
    if (!busy) kit::detach(makeAndSend(), "BusinessLetterComposerScreen._make");
  });
  column->addWidget(make);
  column->addStretch(1);
  layout->addWidget(page.scroll, 1);
  // Gives the button its icon and first state; it was created with only a text.
  showBusy();
}

// Reads nothing but `busy`, so it has to be called after each change of that flag.
void BusinessLetterComposerScreen::showBusy() {
  make->setText(busy ? u"Making the PDF…"_s : u"Make and send"_s);
  make->setIcon(busy ? QIcon() : kit::Icons::icon(u"picture_as_pdf"_s, Qt::white, 20));
  make->setEnabled(!busy);
  ring->setVisible(busy);
}

kit::Task<void> BusinessLetterComposerScreen::makeAndSend() {
  if (busy) co_return;
  const QString shownTitle = title->text().trimmed(), body = text->toPlainText().trimmed();
  // Both texts are already trimmed, so spaces and blank lines alone count as empty.
  if (shownTitle.isEmpty() || body.isEmpty()) {
    const QString sentence = u"Give it a title and some text."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(sentence)), {.message = sentence});
    co_return;
  }
  kit::Alive alive(this);
  busy = true;
  showBusy();
  QList<BusinessDocumentSignatory> signatories;
  // A signatory needs a name: a title typed without one is dropped, and the list goes out empty.
  if (const QString name = signer->text().trimmed(); !name.isEmpty()) signatories << BusinessDocumentSignatory{name, signerTitle->text().trimmed()};
  try {
    const BusinessDocumentsService documents;
    // `documents` lives in the coroutine's frame, so it lasts until the awaited task is done.
    auto creating = documents.createLetter(kind, body, businessId, signatories, shownTitle);
    const kit::Map reply = co_await creating;
    if (!alive) co_return;
    const kit::Value card = reply.value(u"card"_s);
    // Cleared before the pop, because the screen may be gone afterwards; nothing below the pop
    // touches a member.
    busy = false;
    showBusy();
    // A reply without a map under `card` closes the screen with a null value, so the opener gets
    // either a card or nothing.
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(card.isMap() ? card : kit::Value());
    co_return;
  } catch (...) {
    if (!alive) co_return;
    QString message = ErrorHandler::errorText(std::current_exception());
    // Drops the 11 characters of "Exception: " so that "Exception: No connection" is shown as "No
    // connection".
    if (const qsizetype at = message.indexOf(u"Exception: "_s); at >= 0) message.remove(at, 11);
    ErrorHandler::show(this, std::current_exception(), {.message = message});
  }
  // Reached after a failure only. The fields keep their text, so the same letter can be sent
  // again.
  busy = false;
  showBusy();
}

namespace {
// Initialising this constant is what registers the screen; its value is not read, hence
// maybe_unused.
[[maybe_unused]] const bool letterComposerDestination = Destinations::add<destination::BusinessLetterComposerPage>(
    destination::businessLetterComposer, [](const destination::BusinessLetterComposerPage &p) {
      return new BusinessLetterComposerScreen(p.businessId, p.businessName, p.kind);
    });
}  // namespace
