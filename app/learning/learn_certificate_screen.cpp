/*
 * The constructor lays out the whole page for one certificate and decides there, from its
 * validity, whether the picture, the PDF button and the sharing part exist or a notice takes their
 * place. The address builders are static, keep no state and all start from or carry the
 * certificate's verify address. Web addresses go out through openPdf and openShare, which treat a
 * launcher's refusal like an exception and report both on the screen. openingPdf is set from the
 * tap until the queued opening has ended, and further taps are ignored meanwhile.
 */
#include "app/learning/learn_certificate_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QResizeEvent>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "app/common/page_header.h"
#include "app/common/platform_url.h"
#include "app/learning/learn_ui.h"
#include "app/shell/navigation/destinations.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The issuing organisation's id on LinkedIn, a setting of the build.
#ifndef TALVIK_LINKEDIN_ORGANIZATION_ID
#define TALVIK_LINKEDIN_ORGANIZATION_ID ""
#endif

// The locale is fixed to English, so the month names match the page's English text whatever the
// device's language. The day is the one in the time's own zone; nothing is converted.
QString learnCertificateDate(const QDateTime &t) { return QLocale(QLocale::English).toString(t.date(), u"d MMMM yyyy"_s); }

QLabel *learnCertificateText(const QString &text, int px, int weight, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  label->setWordWrap(true);
  return label;
}

QPushButton *learnCertificateChip(const QString &text, const QString &icon, const QColor &colour, QWidget *parent) {
  auto *chip = new QPushButton(text, parent);
  chip->setObjectName(u"shareChip"_s);
  chip->setCursor(Qt::PointingHandCursor);
  chip->setIcon(kit::Icons::icon(icon, Qt::white));
  chip->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 16px; padding: 6px 14px; }"_s.arg(colour.name()));
  return chip;
}

// The picture keeps the paper's shape, 99 wide to 70 high.
class CertificatePictureFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    // A width of 760 gives 760 * 70 / 99 = 537 in whole pixels. Setting the height causes another
    // resize event, and the comparison ends that chain, because the second event finds the height
    // already right.
    if (const int h = width() * 70 / 99; h != height()) setFixedHeight(h);
  }
};

}  // namespace

// The variable exists only so that its initialiser runs during static initialisation and registers
// the page; its value is not read.
[[maybe_unused]] const bool learnCertificateScreenDestination = Destinations::add<destination::LearnCertificatePage>(
    destination::learnCertificate,
    [](const destination::LearnCertificatePage &p) { return new LearnCertificateScreen(p.certificate, p.title); });

LearnCertificateScreen::LearnCertificateScreen(LearnCertificate c, QString t, QWidget *parent)
    : QWidget(parent), certificate(std::move(c)), title(std::move(t)) {
  setObjectName(u"LearnCertificateScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Certificate"_s, this));
  auto *content = new QWidget;
  content->setMaximumWidth(760);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Read once, so the page keeps the parts it was built with for as long as it is open. The PDF
  // button and its spinner are created only in the valid branch and stay null otherwise.
  const bool valid = certificate.isValid();
  if (valid) {
    auto *frame = new CertificatePictureFrame(content);
    frame->setObjectName(u"certificatePicture"_s);
    frame->setStyleSheet(u"#certificatePicture { background: #2E3239; border-radius: 16px; }"_s);
    // Only a starting height: the frame's first resize replaces it with the one that fits its
    // width.
    frame->setFixedHeight(340);
    auto *frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(0, 0, 0, 0);
    frameBox->addWidget(new AppNetworkImage(imageUrl(certificate), {.fit = ImageFit::cover}, frame));
    column->addWidget(frame);
  }
  column->addWidget(learnCertificateText(title, 24, QFont::Bold, content));
  column->addWidget(learnCertificateText(certificate.name, 15, QFont::Normal, content));
  column->addWidget(learnCertificateText(u"Number "_s + certificate.number, 14, QFont::DemiBold, content));
  // An empty line gets no label, which would otherwise leave a gap in the column.
  if (const QString dates = datesLine(certificate); !dates.isEmpty()) column->addWidget(learnCertificateText(dates, 13, QFont::Normal, content));
  if (!valid) {
    // Any certificate that is not valid and not marked as revoked gets the expired text.
    auto *gone = learnCertificateText(certificate.status == u"revoked"_s ? u"This certificate was withdrawn."_s : u"This certificate has expired."_s,
                                      14, QFont::Bold, content);
    gone->setObjectName(u"notValid"_s);
    gone->setStyleSheet(u"color: %1;"_s.arg(kit::theme().colors.onSurfaceVariant.name()));
    column->addWidget(gone);
  } else {
    pdf = new QPushButton(u"Download PDF"_s, content);
    pdf->setObjectName(u"certificatePdf"_s);
    pdf->setIcon(kit::Icons::icon(u"picture_as_pdf"_s, Qt::white));
    // The button paints its own text and icon; this layout only holds the spinner, and the stretch
    // keeps it at the left edge.
    auto *pdfRow = new QHBoxLayout(pdf);
    pdfRow->setContentsMargins(12, 0, 12, 0);
    pdfSpinner = new kit::ProgressRing(pdf);
    pdfSpinner->setDiameter(16);
    pdfSpinner->setStrokeWidth(2);
    pdfSpinner->setColor(Qt::white);
    // Qt shows children together with their parent unless they were hidden explicitly, so without
    // this the spinner would appear as soon as the page does.
    pdfSpinner->hide();
    pdfRow->addWidget(pdfSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    pdfRow->addStretch(1);
    connect(pdf, &QPushButton::clicked, this, &LearnCertificateScreen::openPdf);
    column->addWidget(pdf);
    auto *linkedIn = new QPushButton(u"Add to LinkedIn profile"_s, content);
    linkedIn->setProperty("outlined", true);
    linkedIn->setIcon(kit::Icons::icon(u"workspace_premium"_s, kit::theme().colors.primary));
    connect(linkedIn, &QPushButton::clicked, this, [this] { openShare(linkedInAddUrl(certificate, title)); });
    column->addWidget(linkedIn);
    column->addWidget(learnCertificateText(u"Share it"_s, 15, QFont::Bold, content));
    auto *chips = new QHBoxLayout;
    auto *li = learnCertificateChip(u"LinkedIn"_s, u"share"_s, QColor(0xFF0A66C2), content);
    auto *fb = learnCertificateChip(u"Facebook"_s, u"share"_s, QColor(0xFF1877F2), content);
    auto *x = learnCertificateChip(u"X"_s, u"share"_s, QColor(0xFF111111), content);
    auto *more = learnCertificateChip(u"More"_s, u"ios_share"_s, QColor(0xFF006D9C), content);
    connect(li, &QPushButton::clicked, this, [this] { openShare(linkedInShareUrl(certificate)); });
    connect(fb, &QPushButton::clicked, this, [this] { openShare(facebookShareUrl(certificate)); });
    connect(x, &QPushButton::clicked, this, [this] { openShare(xShareUrl(certificate, title)); });
    connect(more, &QPushButton::clicked, this, [this] {
      const QString text = shareMessage(title) + u" Verify it here: "_s + certificate.verifyUrl();
      // Qt does not support exceptions that pass through its event loop, so one thrown by the
      // share sheet has to end in this click handler.
      try {
        if (const auto &sheet = AppCloud::platform().share) sheet->share({.files = {}, .text = text, .anchor = {}});
      } catch (const std::exception &) {
        ErrorHandler::show(this, std::current_exception());
      }
    });
    for (QPushButton *chip : {li, fb, x, more}) chips->addWidget(chip);
    chips->addStretch(1);
    column->addLayout(chips);
  }
  auto *check = new QHBoxLayout;
  auto *mark = new QLabel(content);
  mark->setPixmap(kit::Icons::pixmap(u"verified"_s, LearnLook::doneGreen, 22));
  check->addWidget(mark, 0, Qt::AlignTop);
  auto *where = new QVBoxLayout;
  where->addWidget(learnCertificateText(u"Anyone can check it at"_s, 13, QFont::DemiBold, content));
  auto *address = learnCertificateText(certificate.verifyUrl(), 13, QFont::Normal, content);
  address->setObjectName(u"verifyAddress"_s);
  // Lets the learner mark the address with the mouse and copy it by hand, besides the copy button.
  address->setTextInteractionFlags(Qt::TextSelectableByMouse);
  where->addWidget(address);
  check->addLayout(where, 1);
  auto *copy = new QToolButton(content);
  copy->setObjectName(u"copyLink"_s);
  copy->setToolTip(u"Copy the link"_s);
  copy->setIcon(kit::Icons::icon(u"content_copy"_s, kit::theme().colors.onSurfaceVariant));
  connect(copy, &QToolButton::clicked, this, &LearnCertificateScreen::copyLink);
  check->addWidget(copy);
  column->addLayout(check);
  column->addStretch(1);
  // The home screen passes its reload as the second argument. This page has nothing to read again,
  // so it stays empty here.
  layout->addWidget(new LearnColumn({content}, {}, this), 1);
}

void LearnCertificateScreen::openPdf() {
  // The pointer is null when the certificate is not valid. showPdfOpening uses the button and the
  // spinner without a check and relies on this one.
  if (openingPdf || !pdf) return;
  showPdfOpening(true);
  // On the next turn: the spinner shows first, and a second tap meanwhile finds the PDF being opened.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The screen is the context object of the queued call, so Qt drops the call if the screen
        // is destroyed first, and the members are still there when this runs.
        try {
          // A PDF that nothing took is a failure like any other: the learner would otherwise wait for nothing.
          if (!openPlatformUrl(pdfUrl(certificate))) throw kit::UserError(u"No app or browser could open it."_s);
        } catch (...) {
          // The retry can be tapped after the screen has gone, so it holds a guarded pointer and
          // not the screen itself.
          QPointer<LearnCertificateScreen> self(this);
          ErrorHandler::show(this, std::current_exception(),
                             {.message = u"Could not open the certificate PDF."_s, .onAction = [self] {
                                if (self) self->openPdf();
                              }});
        }
        // Reached after success and failure alike, since whatever the opening throws is caught
        // above. If it were skipped, the button would stay disabled and openPdf would ignore each
        // later tap, the retry included.
        showPdfOpening(false);
      },
      Qt::QueuedConnection);
}

void LearnCertificateScreen::showPdfOpening(bool opening) {
  // The flag is changed only in this method, together with the button's look, so isOpeningPdf
  // agrees with what the learner sees. Call it only when the button exists.
  openingPdf = opening;
  pdf->setEnabled(!opening);
  pdf->setIcon(opening ? QIcon() : kit::Icons::icon(u"picture_as_pdf"_s, Qt::white));
  pdfSpinner->setVisible(opening);
}

void LearnCertificateScreen::openShare(const QUrl &address) {
  try {
    // By default toString may decode sequences such as %20 back into a space; the fully encoded
    // form hands the address over as it was built. The throw sends a plain refusal down the same
    // path as an exception, so both give one message.
    if (!openPlatformUrl(address.toString(QUrl::FullyEncoded))) throw kit::UserError(u"No app or browser could open it."_s);
  } catch (...) {
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not open that."_s});
  }
}

void LearnCertificateScreen::copyLink() {
  if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(certificate.verifyUrl());
  ErrorHandler::success(this, u"Link copied"_s);
}

// The suffixes here and below are appended as text, so the verify address must come without a
// query and without a closing slash.
QString LearnCertificateScreen::imageUrl(const LearnCertificate &c) { return c.verifyUrl() + u"/image"_s; }
QString LearnCertificateScreen::pdfUrl(const LearnCertificate &c) { return c.verifyUrl() + u"/pdf"_s; }

QString LearnCertificateScreen::shareMessage(const QString &title) {
  // Ends with a full stop because the More chip appends another sentence with the verify address.
  return u"I am now a "_s + title + u", issued by Orvane Group Limited through the Talvik Learning Center."_s;
}

QString LearnCertificateScreen::datesLine(const LearnCertificate &c) {
  // Without an issue time the end date is left out too, even if there is one.
  if (!c.issuedAt) return {};
  QString line = u"Issued "_s + learnCertificateDate(*c.issuedAt);
  // A certificate that does not expire shows the issue date alone.
  if (c.expiresAt) line += u" \u00B7 valid until "_s + learnCertificateDate(*c.expiresAt);
  return line;
}

QUrl LearnCertificateScreen::linkedInAddUrl(const LearnCertificate &c, const QString &title) {
  QUrl url(u"https://www.linkedin.com/profile/add"_s);
  QUrlQuery q;
  q.addQueryItem(u"startTask"_s, u"CERTIFICATION_NAME"_s);
  q.addQueryItem(u"name"_s, title);
  // QStringLiteral takes only a string literal, so a build that sets the id has to define it with
  // its quotes.
  q.addQueryItem(u"organizationId"_s, QStringLiteral(TALVIK_LINKEDIN_ORGANIZATION_ID));
  // Dates go as separate plain numbers, so 5 March 2025 gives issueYear=2025 and issueMonth=3. A
  // date that is not known adds no fields at all.
  if (c.issuedAt) {
    q.addQueryItem(u"issueYear"_s, QString::number(c.issuedAt->date().year()));
    q.addQueryItem(u"issueMonth"_s, QString::number(c.issuedAt->date().month()));
  }
  if (c.expiresAt) {
    q.addQueryItem(u"expirationYear"_s, QString::number(c.expiresAt->date().year()));
    q.addQueryItem(u"expirationMonth"_s, QString::number(c.expiresAt->date().month()));
  }
  q.addQueryItem(u"certUrl"_s, c.verifyUrl());
  q.addQueryItem(u"certId"_s, c.number);
  // The query is already encoded at this point, and strict mode takes it as it stands, without
  // Qt's tolerant corrections.
  url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

namespace {
// Joins the pairs in the given order and encodes each value completely: a colon becomes %3A, a
// slash %2F and an ampersand %26, so a title or an address cannot break out of its own parameter.
// The keys are inserted as they are and must be plain names.
QUrl learnCertificateShare(const QString &base, const QList<std::pair<QString, QString>> &items) {
  QUrl url(base);
  QString query;
  for (const auto &[k, v] : items) {
    if (!query.isEmpty()) query += u'&';
    query += k + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
  }
  url.setQuery(query, QUrl::StrictMode);
  return url;
}
}  // namespace

QUrl LearnCertificateScreen::linkedInShareUrl(const LearnCertificate &c) {
  return learnCertificateShare(u"https://www.linkedin.com/sharing/share-offsite/"_s, {{u"url"_s, c.verifyUrl()}});
}
QUrl LearnCertificateScreen::facebookShareUrl(const LearnCertificate &c) {
  return learnCertificateShare(u"https://www.facebook.com/sharer/sharer.php"_s, {{u"u"_s, c.verifyUrl()}});
}
QUrl LearnCertificateScreen::xShareUrl(const LearnCertificate &c, const QString &title) {
  // The message and the link are separate parameters here, which is why the verify address is not
  // part of the message itself.
  return learnCertificateShare(u"https://x.com/intent/post"_s, {{u"text"_s, shareMessage(title)}, {u"url"_s, c.verifyUrl()}});
}
