#pragma once
// The business document writer: the person picks a kind of document, describes what is needed by typing
// or speaking, and Kesu writes it from that request and the business's details. The written document
// can be written again and exported as a branded PDF made on this device, or as a Word document or a
// slide deck built by the assistant's server; every written document goes into the workspace's log.
// It lives in the workspace's Operations tab, which gives it the details form and the tools row.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/assistant/ai_service.h"
#include "app/business/documents/kesu_business_invoice_service.h"
#include "app/business/workspace/kesu_business_operations_service.h"
#include "kit/task.h"

class BusinessPrimaryButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class VoiceNoteRecorderImpl;

namespace kit {
class AudioRecordingFacility;
}
namespace workspace {
class BusinessWalletQrPreview;
}

// What the details form shows at this moment (saved or not), and the business wallet's accounts.
struct BusinessWriterDetails {
  QString businessName;
  QString industry;
  QString description;
  QString contactPhone;
  QString contactEmail;
  QString address;
  QString website;
  QString paymentInstructions;
  QByteArray logoBytes;
  QString brandColorHex;
  QString documentFont;
  QString accountNumber;
  QString bankName;
  QString backupAccountNumber;
  QString backupBankName;
};

namespace document_writer {

// The five kinds the tools start: "Invoice", "Quotation", "Proposal", "Formal Letter", "Memo".
const QStringList &kinds();
QString requestHintOf(const QString &kind);
inline const QString firstHint = QStringLiteral("Say or type who it is for, what was sold, how many and the price.");

// Dictation languages: codes in menu order, and for any code its short label, name and hints.
struct DictationLanguage {
  QString code, menuItem, label, name;
};
const QList<DictationLanguage> &dictationLanguages();
QString dictationLanguageLabel(const QString &code);
QString dictationLanguageName(const QString &code);
QString dictationIdleHint(const QString &code);
QString dictationListeningHint(const QString &code);
QString dictationWritingHint(const QString &code);

// The request Kesu writes from, with the form's values trimmed.
QString promptFor(const QString &kind, const BusinessWriterDetails &details, const QString &request);
// Lower-case letters and digits with every other run made one "-", none at either end.
QString businessSlug(const QString &businessName);
QString pdfFileName(const QString &businessName, const QString &kind, qint64 epochMs);
// Empty business name: the server's name.
QString wordFileName(const QString &businessName, const QString &kind, qint64 epochMs, const QString &serverName);
QString slidesFileName(const QString &businessName, const QString &kind, qint64 epochMs);
// The text asks to be paid: it speaks of the wallet QR, payment details or how to pay.
bool asksForPayment(const QString &documentText);
// Whether the document's PDF carries the wallet's pay QR (and the screen says so): an invoice, or a
// text that asks to be paid.
bool carriesWalletQr(const QString &kind, const QString &documentText);
// {"type":"talvik_wallet_payment","recipientUid":…[,"accountNumber":…],"businessName":…}
QString walletQrPayload(const QString &businessId, const QString &accountNumber, const QString &businessName);
// The payload's QR code as PNG bytes; empty for an empty payload or when it cannot be drawn.
QByteArray qrPng(const QString &payload);

}  // namespace document_writer

class BusinessDocumentWriter : public QWidget {
  Q_OBJECT
 public:
  using DetailsSource = std::function<BusinessWriterDetails()>;

  // `details` gives the form's current values, saved or not. `recording`: the recorder facility (none:
  // the app platform's).
  explicit BusinessDocumentWriter(std::optional<QString> businessId, DetailsSource details,
                                  kit::AudioRecordingFacility *recording = nullptr, QWidget *parent = nullptr);
  ~BusinessDocumentWriter() override;

  // Called when a document cannot be written without a business name (the workspace shows its form).
  void setOnNeedsBusinessName(std::function<void()> callback) { needsName = std::move(callback); }
  // The workspace's tools row, shown under the title.
  void setTools(QWidget *tools);

  void startDocument(const QString &kind);
  kit::Task<void> generateDocument();
  kit::Task<void> toggleVoicePrompt();
  kit::Task<void> exportDocumentPdf();
  kit::Task<void> exportDocumentWord();
  kit::Task<void> exportDocumentSlides();
  void exportFailed(std::exception_ptr failure, const QString &context, const QString &message,
                    kit::Task<void> (BusinessDocumentWriter::*retry)());
  // Opens the documents library at `tab`; a picked record comes back into the writer.
  kit::Task<void> openDocumentsLibrary(int tab);
  // Brings a saved document back: its kind, request and text.
  void reopen(const QString &type, const QString &requestText, const QString &result);
  void setDictationLanguage(const QString &code);

  const QString &documentKind() const { return kind; }
  const QString &documentText() const { return text; }
  const QString &requestHint() const { return hint; }
  const QString &dictationLanguage() const { return language; }
  bool generating() const { return generatingNow; }
  bool recording() const { return recordingNow; }
  bool transcribing() const { return transcribingNow; }
  bool exportingPdf() const { return pdfRunning; }
  bool exportingWord() const { return wordRunning; }
  bool exportingSlides() const { return slidesRunning; }
  QTextEdit *requestField() const { return request; }
  QString statusLine() const;
  BusinessWriterDetails detailsNow() const;
  const KesuBusinessInvoiceService &invoices() const { return invoiceService; }
  QString businessId() const;

  // The PDF as the export makes it, without offering it: the brand, the payment block when the text
  // asks for payment. Runs the layout off the UI thread.
  kit::Task<QByteArray> renderPdf();

 private:
  void refresh();
  void showFailure(const std::exception_ptr &error, const QString &message = {});
  kit::Task<void> runGeneration();

  std::optional<QString> givenBusiness;
  DetailsSource details;
  AiService ai;
  KesuBusinessInvoiceService invoiceService;
  KesuBusinessOperationsService operationsService;
  std::unique_ptr<VoiceNoteRecorderImpl> recorder;
  std::function<void()> needsName;

  QString kind = QStringLiteral("Invoice");
  QString hint = document_writer::firstHint;
  QString text;
  QString language = QStringLiteral("auto");
  bool generatingNow = false;
  bool recordingNow = false;
  bool transcribingNow = false;
  bool pdfRunning = false;
  bool wordRunning = false;
  bool slidesRunning = false;

  QVBoxLayout *toolsSlot = nullptr;
  QLabel *fieldLabel = nullptr;
  QTextEdit *request = nullptr;
  QLabel *status = nullptr;
  QProgressBar *listening = nullptr;
  QPushButton *voice = nullptr;
  QToolButton *languageButton = nullptr;
  BusinessPrimaryButton *create = nullptr;
  QWidget *result = nullptr;
  QLabel *readyHeading = nullptr;
  QPushButton *redo = nullptr;
  QPushButton *pdfButton = nullptr;
  QPushButton *wordButton = nullptr;
  QPushButton *slidesButton = nullptr;
  workspace::BusinessWalletQrPreview *walletPreview = nullptr;
  QLabel *documentBox = nullptr;
};
