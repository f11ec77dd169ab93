/*
 * Turns a typed or spoken request and the business's current details into a written document, then
 * offers it as a PDF, a Word file or slides. The free functions hold the wording, the file names
 * and the pay-QR rules and do not touch the writer's state; the widget after them holds the text
 * and the progress flags. Its longer operations share one pattern: check and raise a flag, call
 * refresh(), wait, then lower the flag and refresh again if the widget still exists. Dictation
 * fills the request field and runs on into generation, while the exports work from the text that
 * generation or reopen() left behind.
 */
#include "app/business/documents/business_document_writer.h"

#include <QBuffer>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/assistant/kesu_document.h"
#include "app/business/counter/business_receipt.h"
#include "app/business/wallet/payment_link_screen.h"
#include "app/business/workspace/workspace_operations_widgets.h"
#include "app/chat/media/voice_note_recorder.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/common/errors/client_error_log.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/documents/markdown_document.h"
#include "kit/documents/markdown_pdf.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace document_writer {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList &kinds() {
  static const QStringList k{u"Invoice"_s, u"Quotation"_s, u"Proposal"_s, u"Formal Letter"_s, u"Memo"_s};
  return k;
}

QString requestHintOf(const QString &kind) {
  static const QHash<QString, QString> hints{
      {u"Invoice"_s, u"Describe the customer, items or services, quantities, prices, due date, and any notes."_s},
      {u"Quotation"_s, u"Describe the customer, items or services, quantities, prices, validity period, and any notes."_s},
      {u"Proposal"_s, u"Describe the client, their need, your proposed solution, deliverables, timeline, evidence, fees, "
                      "assumptions, and desired next step."_s},
      {u"Formal Letter"_s, u"Describe the recipient, subject, purpose, key facts, requested action, tone, and signing name or role."_s},
      {u"Memo"_s, u"Describe the audience, subject, decision or issue, key facts, analysis, recommendation, owner, and deadline."_s}};
  // The lookup is exact and case-sensitive: "Memo" finds its own hint, while "memo" or a kind
  // outside the table, such as the "Document" a reopened record may carry, gets firstHint.
  return hints.value(kind, firstHint);
}

const QList<DictationLanguage> &dictationLanguages() {
  // Each row is code, menu item, short label and name, in menu order. The name is put into
  // sentences, which is why "auto" has "your language": the button then reads "Start listening in
  // your language". English must stay last, because languageOf() falls back to the last row.
  static const QList<DictationLanguage> all{{u"auto"_s, u"Auto-detect"_s, u"AUTO"_s, u"your language"_s},
                                            {u"ha-NG"_s, u"Hausa"_s, u"HA"_s, u"Hausa"_s},
                                            {u"ig-NG"_s, u"Igbo"_s, u"IG"_s, u"Igbo"_s},
                                            {u"yo-NG"_s, u"Yoruba"_s, u"YO"_s, u"Yoruba"_s},
                                            {u"ff-NG"_s, u"Fulfulde"_s, u"FF"_s, u"Fulfulde"_s},
                                            {u"en-NG"_s, u"English"_s, u"EN"_s, u"English"_s}};
  return all;
}

namespace {
DictationLanguage languageOf(const QString &code) {
  for (const DictationLanguage &l : dictationLanguages())
    if (l.code == code) return l;
  // An unknown code is treated as English rather than as auto-detect. last() needs a list that is
  // not empty.
  return dictationLanguages().last();
}
}  // namespace

QString dictationLanguageLabel(const QString &code) { return languageOf(code).label; }
QString dictationLanguageName(const QString &code) { return languageOf(code).name; }

// Hausa and auto-detect have whole sentences of their own; other codes get the English sentence
// with the language's name added, so "yo-NG" ends in "out loud in Yoruba."
QString dictationIdleHint(const QString &code) {
  if (code == u"ha-NG"_s) return u"Fadi bayanan invoice ko quotation dinka da Hausa."_s;
  if (code == u"auto"_s) return u"Describe the invoice or quotation details out loud, in any language you speak."_s;
  return u"Describe the invoice or quotation details out loud in "_s + dictationLanguageName(code) + u"."_s;
}

QString dictationListeningHint(const QString &code) {
  return code == u"ha-NG"_s ? u"Ana sauraro. Fadi bayanan invoice ko quotation dinka."_s
                            : u"Listening. Describe the invoice or quotation details."_s;
}

QString dictationWritingHint(const QString &code) {
  return code == u"ha-NG"_s ? u"Ana rubuta muryarka da Hausa."_s : u"Writing down what you said..."_s;
}

// The two empty strings become blank lines that set the customer's request apart from the business
// details. A detail that is blank still leaves its label, for example "Website: ", in the prompt.
// The request is put in as given; runGeneration() has trimmed it and refused an empty one.
QString promptFor(const QString &kind, const BusinessWriterDetails &d, const QString &request) {
  const QStringList lines{
      u"Create a professional "_s + kind + u" for this business."_s,
      u"Business name: "_s + d.businessName.trimmed(),
      u"Industry: "_s + d.industry.trimmed(),
      u"Description: "_s + d.description.trimmed(),
      u"Phone: "_s + d.contactPhone.trimmed(),
      u"Email: "_s + d.contactEmail.trimmed(),
      u"Address: "_s + d.address.trimmed(),
      u"Website: "_s + d.website.trimmed(),
      u"Payment instructions: "_s + d.paymentInstructions.trimmed(),
      QString(),
      u"Customer request: "_s + request,
      QString(),
      u"Return a polished, ready-to-send "_s + kind +
          u" at top-tier professional-services quality. Use the correct conventions for this document type, a clear "
          "decision-oriented hierarchy, concise evidence-led writing, and tables only where they improve understanding. "
          "Do not invent prices, tax, evidence, dates, customer details, or legal conclusions."_s};
  return lines.join(u'\n');
}

QString businessSlug(const QString &businessName) {
  // Only ASCII letters and digits survive, so accented letters count as separators. " Ada & Sons
  // Ltd. " becomes "Ada-Sons-Ltd-" after the replacement and "ada-sons-ltd" at the end; a name
  // with no ASCII letter or digit gives an empty slug, which the file name functions have to
  // handle.
  static const QRegularExpression others(u"[^A-Za-z0-9]+"_s);
  QString slug = businessName.trimmed();
  slug.replace(others, u"-"_s);
  while (slug.startsWith(u'-')) slug.remove(0, 1);
  while (slug.endsWith(u'-')) slug.chop(1);
  return slug.toLower();
}

QString pdfFileName(const QString &businessName, const QString &kind, qint64 epochMs) {
  const QString slug = businessSlug(businessName);
  // An empty slug is replaced by "business", so the name never starts with a dash:
  // "business-invoice-1700000000000.pdf". The time in milliseconds tells exports of the same
  // document apart.
  return (slug.isEmpty() ? u"business"_s : slug) + u"-"_s + kind.toLower() + u"-"_s + QString::number(epochMs) + u".pdf"_s;
}

QString wordFileName(const QString &businessName, const QString &kind, qint64 epochMs, const QString &serverName) {
  const QString slug = businessSlug(businessName);
  // The test is on the slug, not the name, so a name made only of signs, such as "***", also takes
  // the server's file name.
  if (slug.isEmpty()) return serverName;
  return slug + u"-"_s + kind.toLower().replace(u' ', u'-') + u"-"_s + QString::number(epochMs) + u".docx"_s;
}

QString slidesFileName(const QString &businessName, const QString &kind, qint64 epochMs) {
  const QString slug = businessSlug(businessName);
  // Spaces in the kind become dashes, so "Formal Letter" for "Ada Sons" gives
  // "ada-sons-formal-letter-1700000000000.pptx". Unlike the Word export there is no server name to
  // fall back on, so an empty slug becomes "business".
  return (slug.isEmpty() ? u"business"_s : slug) + u"-"_s + kind.toLower().replace(u' ', u'-') + u"-"_s + QString::number(epochMs) +
         u".pptx"_s;
}

bool asksForPayment(const QString &documentText) {
  // Matches anywhere in the text and in any letter case: a proposal with a "Payment Details"
  // heading counts, one that only mentions "payment terms" does not. The expression is compiled
  // once and reused.
  static const QRegularExpression payment(u"talvik wallet qr code is attached below|payment details|how to pay"_s,
                                          QRegularExpression::CaseInsensitiveOption);
  return payment.match(documentText).hasMatch();
}

bool carriesWalletQr(const QString &kind, const QString &documentText) {
  // Both refresh() and renderPdf() ask this function, which keeps the preview on the screen and
  // the QR in the PDF under the same condition. Change the rule here, not in one of the callers.
  return kind.compare(u"Invoice"_s, Qt::CaseInsensitive) == 0 || asksForPayment(documentText);
}

QString walletQrPayload(const QString &businessId, const QString &accountNumber, const QString &businessName) {
  kit::Map payload{{"type", "talvik_wallet_payment"}, {"recipientUid", businessId}};
  // A business without an account number gets no accountNumber key at all, rather than one with an
  // empty value.
  if (!accountNumber.isEmpty()) payload.insert(u"accountNumber"_s, accountNumber);
  payload.insert(u"businessName"_s, businessName);
  return kit::json::encode(kit::Value(payload));
}

QByteArray qrPng(const QString &payload) {
  if (payload.isEmpty()) return {};
  // Used only to work out the pattern of dark and light modules; the 256 given here does not set
  // the size of the PNG, which follows from the module count below.
  QrCodeView code(payload, 256);
  const int n = code.moduleCount();
  if (n == 0) return {};
  // Both are counted per module: a light border 4 modules wide, which the QR standard asks for so
  // that scanners can find the code, and 8 pixels to a module's side. A 21-module code gives (21 +
  // 8) * 8 = 232 pixels a side, with its first module starting at pixel 32.
  constexpr int quiet = 4, scale = 8;
  QImage image((n + 2 * quiet) * scale, (n + 2 * quiet) * scale, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code.isDark(x, y)) p.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
  // The painter has to let go of the image before it is saved; without this call it would stay
  // active until the function returns.
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // A failed save returns empty bytes, not whatever part of the PNG had already reached the
  // buffer.
  if (!image.save(&buffer, "PNG")) return {};
  return png;
}

}  // namespace document_writer

namespace {

const QString writerSignedOut = u"Sign in again to use Business Workspace."_s;

// Wraps a refusal decided here as an exception, so it goes through showFailure() like an error
// caught from a service.
std::exception_ptr writerSentence(const QString &sentence) { return std::make_exception_ptr(kit::UserError(sentence)); }

QPushButton *writerButton(const QString &label, const QString &name, kit::ButtonVariant variant, const QString &icon, QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setObjectName(name);
  kit::setButtonVariant(b, variant);
  if (!icon.isEmpty()) kit::Icons::showThemed(b, kit::ThemedIcon(icon, &kit::ColorScheme::primary, 18));
  return b;
}

}  // namespace

// The parameter `details` hides the member of the same name and has been moved from once the
// initializers are done, so the body must not call it; detailsNow() reads the member. The source
// must already be callable and its form ready, because the refresh() that ends this constructor
// calls it.
BusinessDocumentWriter::BusinessDocumentWriter(std::optional<QString> businessId, DetailsSource details,
                                               kit::AudioRecordingFacility *recording, QWidget *parent)
    : QWidget(parent),
      givenBusiness(businessId),
      details(std::move(details)),
      invoiceService(businessId),
      operationsService(businessId),
      recorder(std::make_unique<VoiceNoteRecorderImpl>(recording)) {
  setObjectName(u"businessDocumentWriter"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto *title = businessText(u"Business tools"_s, 18, true, this, u"writerTitle"_s);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  // Left empty here to hold the place between the title and the request field until setTools()
  // fills it.
  toolsSlot = new QVBoxLayout;
  column->addLayout(toolsSlot);

  fieldLabel = businessText({}, 13, true, this, u"requestLabel"_s);
  column->addWidget(fieldLabel);
  request = new QTextEdit(this);
  request->setObjectName(u"requestField"_s);
  // Pasted text loses its formatting, in keeping with the plain text that runGeneration() reads
  // from the field.
  request->setAcceptRichText(false);
  // The field's height follows the font, from three to six lines plus 16 pixels: with a line
  // spacing of 17 that is 67 to 118 pixels.
  const int line = request->fontMetrics().lineSpacing();
  request->setMinimumHeight(line * 3 + 16);
  request->setMaximumHeight(line * 6 + 16);
  column->addWidget(request);
  status = businessText({}, 12, false, this, u"dictationStatus"_s);
  column->addWidget(status);
  listening = new QProgressBar(this);
  listening->setObjectName(u"dictationProgress"_s);
  // A range from 0 to 0 makes Qt show a moving busy bar, as there is no measurable progress to
  // report.
  listening->setRange(0, 0);
  listening->setTextVisible(false);
  listening->setMaximumHeight(4);
  column->addWidget(listening);
  auto *voiceRow = new QHBoxLayout;
  // Label and icon are left empty because refresh() sets them for each dictation state.
  voice = writerButton({}, u"voiceButton"_s, kit::ButtonVariant::Outlined, {}, this);
  connect(voice, &QPushButton::clicked, this, [this] { kit::detach(toggleVoicePrompt(), "KesuBusinessContextScreen._toggleVoicePrompt"); });
  voiceRow->addWidget(voice, 1);
  languageButton = new QToolButton(this);
  languageButton->setObjectName(u"dictationLanguage"_s);
  languageButton->setToolTip(u"Dictation language"_s);
  languageButton->setPopupMode(QToolButton::InstantPopup);
  languageButton->setStyleSheet(u"QToolButton { border: 1px solid palette(mid); border-radius: 8px; padding: 6px 10px; font-weight: bold; }"_s);
  auto *menu = new QMenu(languageButton);
  for (const auto &l : document_writer::dictationLanguages()) {
    QAction *a = menu->addAction(l.menuItem);
    a->setCheckable(true);
    // refresh() compares this code with the current language to decide which entry is ticked.
    a->setData(l.code);
    connect(a, &QAction::triggered, this, [this, code = l.code] { setDictationLanguage(code); });
  }
  languageButton->setMenu(menu);
  voiceRow->addWidget(languageButton);
  column->addLayout(voiceRow);
  // Created without a handler; refresh() gives it one only while a document may be started.
  create = new BusinessPrimaryButton(u"Create with Kesu"_s, u"auto_awesome"_s, {}, false, this);
  create->setObjectName(u"createWithKesu"_s);
  column->addWidget(create);

  result = new QWidget(this);
  result->setObjectName(u"writtenDocument"_s);
  auto *resultColumn = new QVBoxLayout(result);
  resultColumn->setContentsMargins(0, 8, 0, 0);
  auto *readyRow = new QHBoxLayout;
  readyHeading = businessText({}, 15, true, result, u"readyHeading"_s);
  readyRow->addWidget(readyHeading, 1);
  redo = writerButton(u"Redo"_s, u"redo"_s, kit::ButtonVariant::Text, u"refresh"_s, result);
  connect(redo, &QPushButton::clicked, this, [this] { kit::detach(generateDocument(), "KesuBusinessContextScreen._generateDocument"); });
  readyRow->addWidget(redo);
  resultColumn->addLayout(readyRow);
  auto *exports = new QHBoxLayout;
  pdfButton = writerButton({}, u"downloadPdf"_s, kit::ButtonVariant::Outlined, u"picture_as_pdf"_s, result);
  wordButton = writerButton({}, u"downloadWord"_s, kit::ButtonVariant::Outlined, u"description"_s, result);
  slidesButton = writerButton({}, u"downloadSlides"_s, kit::ButtonVariant::Outlined, u"slideshow"_s, result);
  connect(pdfButton, &QPushButton::clicked, this, [this] { kit::detach(exportDocumentPdf(), "KesuBusinessContextScreen._exportPdf"); });
  connect(wordButton, &QPushButton::clicked, this,
          [this] { kit::detach(exportDocumentWord(), "KesuBusinessContextScreen._exportDocumentWord"); });
  connect(slidesButton, &QPushButton::clicked, this,
          [this] { kit::detach(exportDocumentSlides(), "KesuBusinessContextScreen._exportDocumentSlides"); });
  for (QPushButton *b : {pdfButton, wordButton, slidesButton}) exports->addWidget(b);
  resultColumn->addLayout(exports);
  documentBox = new QLabel(result);
  documentBox->setObjectName(u"documentText"_s);
  documentBox->setWordWrap(true);
  // The label renders the Markdown, while `text` keeps the source that the exports are built from.
  documentBox->setTextFormat(Qt::MarkdownText);
  documentBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
  documentBox->setStyleSheet(u"QLabel { border: 1px solid palette(mid); border-radius: 12px; padding: 12px; }"_s);
  resultColumn->addWidget(documentBox);
  column->addWidget(result);

  // Fills in the labels, hints and buttons left blank above, and hides the result area, as there
  // is no text yet.
  refresh();
}

BusinessDocumentWriter::~BusinessDocumentWriter() {
  // Releases the recorder even when the widget goes away in the middle of a recording. The
  // destructor has to be defined in this file, where the recorder's type is complete; the header
  // only declares it.
  if (recorder) recorder->dispose();
}

// A missing or empty id means the signed-in person's own uid, looked up on each call. The invoice
// and operations services were given the constructor's id as it came, without this fallback.
QString BusinessDocumentWriter::businessId() const {
  if (givenBusiness && !givenBusiness->isEmpty()) return *givenBusiness;
  return AppCloud::currentUid();
}

// Adds and does not replace, so a second call would show both rows. The layout makes the writer
// the parent of the widget.
void BusinessDocumentWriter::setTools(QWidget *tools) { toolsSlot->addWidget(tools); }

// Asks the form afresh each time, so edits that are not yet saved are included. Code that waits in
// between should take one copy first, as renderPdf() does.
BusinessWriterDetails BusinessDocumentWriter::detailsNow() const { return details(); }

QString BusinessDocumentWriter::statusLine() const { return status->text(); }

// Sets the controls from the flags, kind, language and text. Methods change those members first
// and then call this; a change without the call stays unseen. Recording is tested before
// transcribing, so it would win if both were set.
void BusinessDocumentWriter::refresh() {
  fieldLabel->setText(kind + u" details"_s);
  request->setPlaceholderText(hint);
  status->setText(recordingNow    ? document_writer::dictationListeningHint(language)
                  : transcribingNow ? document_writer::dictationWritingHint(language)
                                    : document_writer::dictationIdleHint(language));
  listening->setVisible(recordingNow || transcribingNow);
  if (recordingNow) {
    voice->setText(u"Stop and transcribe"_s);
    kit::setButtonVariant(voice, kit::ButtonVariant::Filled);
    kit::Icons::showThemed(voice, kit::ThemedIcon(u"stop"_s, &kit::ColorScheme::onError, 18));
    voice->setStyleSheet(u"QPushButton#voiceButton { background-color: #B3261E; color: white; }"_s);
    // While recording, this button is the way to stop, so it must stay enabled; during
    // transcription it is disabled instead.
    voice->setEnabled(true);
  } else {
    // Removes the red recording style, which would otherwise stay on the button after the
    // recording ends.
    voice->setStyleSheet({});
    kit::setButtonVariant(voice, kit::ButtonVariant::Outlined);
    voice->setText(transcribingNow ? u"Writing it down..."_s : u"Start listening in "_s + document_writer::dictationLanguageName(language));
    kit::Icons::showThemed(voice, kit::ThemedIcon(transcribingNow ? u"hourglass_top"_s : u"mic"_s, &kit::ColorScheme::primary, 18));
    voice->setEnabled(!transcribingNow);
  }
  languageButton->setText(document_writer::dictationLanguageLabel(language));
  // The language is locked from the start of a recording until its transcription ends, since
  // toggleVoicePrompt() reads it again when it sends the audio.
  languageButton->setEnabled(!recordingNow && !transcribingNow);
  // Qt flips a checkable entry's tick by itself on a click and the entries are not in an exclusive
  // group, so the ticks are all set again here. This also restores the tick when the current
  // language is picked once more.
  for (QAction *a : languageButton->menu()->actions()) a->setChecked(a->data().toString() == language);
  create->setText(generatingNow ? u"Kesu is preparing it..."_s : u"Create with Kesu"_s);
  create->setBusy(generatingNow);
  const bool mayCreate = !generatingNow && !recordingNow && !transcribingNow;
  create->setOnPressed(mayCreate ? std::function<void()>([this] {
    kit::detach(generateDocument(), "KesuBusinessContextScreen._generateDocument");
  })
                                 : std::function<void()>());
  result->setVisible(!text.isEmpty());
  readyHeading->setText(u"Your "_s + kind + u" is ready"_s);
  redo->setEnabled(!generatingNow);
  pdfButton->setText(pdfRunning ? u"Preparing PDF..."_s : u"Download PDF"_s);
  pdfButton->setEnabled(!pdfRunning);
  wordButton->setText(wordRunning ? u"Preparing Word..."_s : u"Download Word"_s);
  wordButton->setEnabled(!wordRunning);
  slidesButton->setText(slidesRunning ? u"Preparing slides..."_s : u"Download Slides"_s);
  slidesButton->setEnabled(!slidesRunning);
  documentBox->setText(text);
  // The wallet's payment QR under the written document, for the customer to scan from the screen.
  const BusinessWriterDetails d = detailsNow();
  // Shown only when the PDF carries it too.
  const std::optional<QString> payload = document_writer::carriesWalletQr(kind, text)
                                             ? workspace::walletQrPayload(businessId(), d.accountNumber, d.businessName)
                                             : std::nullopt;
  // refresh() runs on each change of state, so the preview is rebuilt only when its payload
  // differs. The first call always builds one, even with no payload.
  if (!walletPreview || walletPreview->payload() != payload) {
    // The cast relies on the constructor having given `result` a QVBoxLayout.
    auto *resultColumn = static_cast<QVBoxLayout *>(result->layout());
    auto *fresh = new workspace::BusinessWalletQrPreview(payload, result);
    if (walletPreview) {
      resultColumn->replaceWidget(walletPreview, fresh);
      // deleteLater() waits for the event loop, so the old preview is hidden at once to keep it
      // from showing along with the new one.
      walletPreview->hide();
      walletPreview->deleteLater();
    } else {
      // Inserting at documentBox's own index places the first preview directly above the text and
      // below the export buttons; later ones take over that place.
      resultColumn->insertWidget(resultColumn->indexOf(documentBox), fresh);
    }
    walletPreview = fresh;
  }
}

void BusinessDocumentWriter::setDictationLanguage(const QString &code) {
  // Changing the language in the middle of a dictation would give hints and a transcription that
  // no longer fit the recording.
  if (recordingNow || transcribingNow) return;
  language = code;
  refresh();
}

// Clearing the text makes refresh() hide the result area, so the previous document cannot be
// exported under the new kind.
void BusinessDocumentWriter::startDocument(const QString &newKind) {
  kind = newKind;
  text.clear();
  request->clear();
  hint = document_writer::requestHintOf(newKind);
  refresh();
}

void BusinessDocumentWriter::showFailure(const std::exception_ptr &error, const QString &message) {
  ShowOptions options;
  options.message = message;
  ErrorHandler::show(this, error, options);
}

kit::Task<void> BusinessDocumentWriter::generateDocument() {
  // The Create button has no handler in these states, but Redo is disabled only during generation,
  // so a press on it can still arrive here and needs an answer.
  if (recordingNow) {
    showFailure(writerSentence(u"Stop the recording first so Kesu can write it down."_s));
    co_return;
  }
  if (transcribingNow) {
    showFailure(writerSentence(u"Kesu is writing down your voice request. Please wait."_s));
    co_return;
  }
  // One request at a time: each one is charged to the assistant's balance.
  if (generatingNow) co_return;
  // runGeneration() raises generatingNow before its first wait, which is what makes the check
  // above hold for a second press.
  auto running = runGeneration();
  co_await running;
}

kit::Task<void> BusinessDocumentWriter::runGeneration() {
  const QString asked = request->toPlainText().trimmed();
  if (asked.isEmpty()) {
    showFailure(writerSentence(u"Describe what you need first."_s));
    co_return;
  }
  const BusinessWriterDetails d = detailsNow();
  if (d.businessName.trimmed().isEmpty()) {
    // The owner is told first so it can bring up its form, and the message follows. The callback
    // is optional.
    if (needsName) needsName();
    showFailure(writerSentence(u"Save your business name before creating a document."_s));
    co_return;
  }
  // The widget can be destroyed while the coroutine waits, so members may be touched after a
  // co_await only when this still holds.
  kit::Alive alive(this);
  generatingNow = true;
  refresh();
  // Kind and prompt are copied before the wait, because startDocument() or reopen() can change the
  // kind meanwhile; the log entry must carry the kind that was asked for.
  const QString writing = kind;
  const QString prompt = document_writer::promptFor(writing, d, asked);
  try {
    auto asking = ai.ask(prompt);
    const TalvikAiResponse answer = co_await asking;
    if (!alive) co_return;
    // The text is shown before it is logged, so a failed log entry reports an error but leaves the
    // document on the screen. If the request itself fails, the earlier text stays.
    text = answer.answer;
    refresh();
    auto logging = operationsService.addRecord(writing, asked, answer.answer);
    co_await logging;
  } catch (const KesuInsufficientBalanceException &low) {
    // C++ does not allow co_await inside a catch block, so the dialog is started on its own and
    // generatingNow is lowered without waiting for it to close.
    if (alive) kit::detach(workspace::showTopUpDialog(this, low.message), "KesuBusinessContextScreen._showTopUpDialog");
  } catch (...) {
    if (alive) showFailure(std::current_exception());
  }
  if (alive) {
    generatingNow = false;
    refresh();
  }
}

// One button serves both halves: the first press starts a recording; the next stops it, has it
// transcribed, fills the request field and goes on to write the document. Presses during
// transcription are ignored.
kit::Task<void> BusinessDocumentWriter::toggleVoicePrompt() {
  if (transcribingNow) co_return;
  kit::Alive alive(this);
  const bool hausa = language == u"ha-NG"_s;
  if (!recordingNow) {
    try {
      auto starting = recorder->start(true);
      co_await starting;
      if (alive) {
        // Raised only after the recorder has started, so a failed start leaves the button offering
        // to listen.
        recordingNow = true;
        refresh();
      }
    } catch (...) {
      if (alive) showFailure(std::current_exception(), hausa ? u"Ba a iya fara rikodin murya ba."_s : u"Could not start voice recording."_s);
    }
    co_return;
  }
  // Both flags change before the first wait, so another press while the recorder is stopping
  // returns at the top instead of stopping it twice.
  recordingNow = false;
  transcribingNow = true;
  refresh();
  try {
    auto stopping = recorder->stop();
    const VoiceNoteRecording recorded = co_await stopping;
    auto writingDown = ai.transcribeVoice(recorded.bytes, recorded.extension, language);
    const HausaTranscription heard = co_await writingDown;
    if (!alive) co_return;
    const QString transcript = heard.transcript.trimmed();
    request->setPlainText(transcript);
    // setPlainText() leaves the cursor at the start. textCursor() returns a copy, so the moved
    // cursor has to be set back for typing to continue after the transcript.
    QTextCursor end = request->textCursor();
    end.movePosition(QTextCursor::End);
    request->setTextCursor(end);
    if (!transcript.isEmpty()) {
      // Has to be lowered before generateDocument() is called, which refuses to run while
      // transcription is marked as under way.
      transcribingNow = false;
      refresh();
      if (generatingNow) {
        // A document is still being written: the dictated request waits in the field rather than
        // starting a second, charged request.
        ErrorHandler::saved(this, u"Kesu is still writing the last document. Press Redo when it is ready to use this request."_s);
      } else {
        auto writingDocument = generateDocument();
        co_await writingDocument;
      }
    }
  } catch (...) {
    if (alive)
      showFailure(std::current_exception(),
                  hausa ? u"Ba a iya rubuta muryar Hausa ba. A sake gwadawa."_s : u"Could not write down that voice prompt. Please try again."_s);
  }
  if (alive) {
    transcribingNow = false;
    refresh();
  }
}

kit::Task<QByteArray> BusinessDocumentWriter::renderPdf() {
  kit::Alive alive(this);
  const BusinessWriterDetails d = detailsNow();
  // Text, kind and id are copied together with the details before any wait, so the PDF describes
  // one document even if another is opened meanwhile. No member is read after the waits, and
  // errors go to the caller.
  const QString markdown = text, documentKind = kind, id = businessId();
  QStringList contact;
  // Blank parts are dropped so that no stray separator appears: a phone and an address without an
  // email give "phone  |  address".
  for (const QString &part : {d.contactPhone.trimmed(), d.contactEmail.trimmed(), d.address.trimmed()})
    if (!part.isEmpty()) contact << part;
  kit::documents::PdfPaymentDetails payment;
  // Without a pay QR the payment block stays at its defaults and the identity is not loaded at
  // all.
  if (document_writer::carriesWalletQr(documentKind, markdown)) {
    payment.walletQr = document_writer::qrPng(document_writer::walletQrPayload(id, d.accountNumber, d.businessName.trimmed()));
    auto identifying = loadBusinessIdentity(id);
    const BusinessIdentity identity = co_await identifying;
    // Only a verified business gets a card payment link; the QR and the account details do not
    // depend on it.
    if (identity.verified) payment.cardPaymentLink = BusinessPaymentLink::build(id, documentKind);
    payment.accountName = d.businessName.trimmed();
    payment.accountNumber = d.accountNumber;
    payment.bankName = d.bankName;
    payment.backupAccountNumber = d.backupAccountNumber;
    payment.backupBankName = d.backupBankName;
  }
  kit::documents::BusinessDocumentBrand brand{d.businessName.trimmed(), d.industry.trimmed(), contact.join(u"  |  "_s),
                                              d.logoBytes, d.brandColorHex, d.documentFont};
  auto rendering = kit::documents::buildMarkdownPdf(brand, markdown, documentKind, payment);
  QByteArray pdf = co_await rendering;
  co_return pdf;
}

kit::Task<void> BusinessDocumentWriter::exportDocumentPdf() {
  if (text.isEmpty() || pdfRunning) co_return;
  kit::Alive alive(this);
  pdfRunning = true;
  refresh();
  // Length, kind and name are copied now because the error path needs them even when the widget is
  // gone. The log receives the length of the text, not the text itself.
  const int chars = int(text.size());
  const QString documentKind = kind, name = detailsNow().businessName;
  try {
    auto rendering = renderPdf();
    const QByteArray pdf = co_await rendering;
    // A PDF that finishes after the writer was closed is dropped, not offered.
    if (alive) shareGeneratedFileBytes(pdf, document_writer::pdfFileName(name, documentKind, kit::Clock::nowUtc().toMSecsSinceEpoch()));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    ClientErrorLog::record(u"KesuBusinessContextScreen._exportPdf"_s, failure, kit::Map{{"chars", chars}, {"type", documentKind}});
    if (alive) showFailure(failure, u"Could not create the PDF ("_s + ClientErrorLog::reason(failure) + u"). Please try again."_s);
  }
  if (alive) {
    pdfRunning = false;
    refresh();
  }
}

// A failed Word or slides export: recorded, and said with a retry of the same export.
void BusinessDocumentWriter::exportFailed(std::exception_ptr failure, const QString &context, const QString &message,
                                          kit::Task<void> (BusinessDocumentWriter::*retry)()) {
  ErrorHandler::recordError(failure, {}, context);
  ShowOptions options;
  options.message = message;
  // The retry may be pressed long after this call, when the writer may be gone, so the action
  // holds a QPointer and does nothing once that is null. A retry passes through the export's own
  // checks again and uses the text of that moment.
  options.onAction = [guard = QPointer<BusinessDocumentWriter>(this), retry, context] {
    if (guard) kit::detach((guard.data()->*retry)(), context);
  };
  ErrorHandler::show(this, failure, options);
}

kit::Task<void> BusinessDocumentWriter::exportDocumentWord() {
  if (text.isEmpty() || wordRunning) co_return;
  kit::Alive alive(this);
  wordRunning = true;
  refresh();
  const int chars = int(text.size());
  const QString documentKind = kind, name = detailsNow().businessName, markdown = text;
  const QString context = u"KesuBusinessContextScreen._exportDocumentWord"_s;
  try {
    auto building = ai.exportWordDocument(markdown);
    const KesuWordDocumentResult word = co_await building;
    // Needs only local copies, so a finished Word file is offered even if the writer was closed
    // while the server was building it.
    shareGeneratedFileBytes(word.bytes,
                            document_writer::wordFileName(name, documentKind, kit::Clock::nowUtc().toMSecsSinceEpoch(), word.filename));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    ClientErrorLog::record(context, failure, kit::Map{{"chars", chars}, {"type", documentKind}});
    // exportFailed() records the error itself, so the other branch records it only for a writer
    // that is gone; either way ErrorHandler is told once.
    if (alive) exportFailed(failure, context, u"Could not create the Word document."_s, &BusinessDocumentWriter::exportDocumentWord);
    else ErrorHandler::recordError(failure, {}, context);
  }
  if (alive) {
    wordRunning = false;
    refresh();
  }
}

kit::Task<void> BusinessDocumentWriter::exportDocumentSlides() {
  if (text.isEmpty() || slidesRunning) co_return;
  kit::Alive alive(this);
  slidesRunning = true;
  refresh();
  const int chars = int(text.size());
  const QString documentKind = kind, name = detailsNow().businessName;
  // The slides are built from what stripChatOnlyTail() leaves, whereas the Word export sends the
  // text unchanged; `chars` above counts the full text.
  const QString markdown = kit::documents::stripChatOnlyTail(text);
  const QString context = u"KesuBusinessContextScreen._exportDocumentSlides"_s;
  try {
    auto building = ai.exportSlideDeck(markdown);
    const KesuSlideDeckResult deck = co_await building;
    shareGeneratedFileBytes(deck.bytes, document_writer::slidesFileName(name, documentKind, kit::Clock::nowUtc().toMSecsSinceEpoch()));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    ClientErrorLog::record(context, failure, kit::Map{{"chars", chars}, {"type", documentKind}});
    if (alive) exportFailed(failure, context, u"Could not create the slide deck."_s, &BusinessDocumentWriter::exportDocumentSlides);
    else ErrorHandler::recordError(failure, {}, context);
  }
  if (alive) {
    slidesRunning = false;
    refresh();
  }
}

kit::Task<void> BusinessDocumentWriter::openDocumentsLibrary(int tab) {
  kit::Alive alive(this);
  auto pushing = Destinations::push(this, u"KesuBusinessContextScreen._openDocumentsLibrary"_s, destination::documentsLibrary,
                                    destination::DocumentsLibraryPage{tab, givenBusiness});
  const kit::Value picked = co_await pushing;
  // Coming back without a map, as when nothing was picked, leaves the current kind, request and
  // text as they were.
  if (!alive || !picked.isMap()) co_return;
  const kit::Map m = picked.toMap();
  reopen(m.value(u"type"_s).asString(u"Document"_s), m.value(u"request"_s).asString(), m.value(u"result"_s).asString());
}

// The parameter `result` hides the widget member of that name, so here it is the saved text.
// Nothing is asked of the assistant or logged again, and an empty text hides the result area. The
// hint is not updated, as a placeholder shows only in an empty field.
void BusinessDocumentWriter::reopen(const QString &type, const QString &requestText, const QString &result) {
  kind = type;
  request->setPlainText(requestText);
  text = result;
  refresh();
}
