/*
 * Explains to a payer why their bank shows the payment partner's name instead of the business's,
 * as plain text for sharing and as a widget. Both widgets depend on TransferNameNotice::explains:
 * when the account name lacks the partner's key they shrink to nothing and their text() is empty.
 */
#include "app/business/wallet/transfer_name_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/common/talvik_icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

QString transferNameNoticeText(const QString &name) {
  const QString reaches = name.trimmed().isEmpty() ? u"the Talvik wallet"_s : name.trimmed();
  return u"Your bank will show this account as "_s + transfer_name::partnerDisplayName +
         u" — that is Talvik's payment partner. The money reaches "_s + reaches + u"."_s;
}

// Blank names drop their lines, while the account number and the notice always appear. The empty
// string puts a blank line before the notice.
QString shareableAccountDetails(const QString &accountNumber, const QString &bankName, const QString &businessName) {
  QStringList lines;
  if (!businessName.trimmed().isEmpty()) lines << businessName.trimmed();
  lines << u"Account number: "_s + accountNumber;
  if (!bankName.trimmed().isEmpty()) lines << u"Bank: "_s + bankName.trimmed();
  lines << QString() << transferNameNoticeText(businessName);
  return lines.join(u'\n').trimmed();
}

// The account name is lowered before a case-sensitive search, so partnerKey itself must be lower
// case to match.
bool TransferNameNotice::explains(const QString &accountName) {
  const QString trimmed = accountName.trimmed();
  return !trimmed.isEmpty() && trimmed.toLower().contains(transfer_name::partnerKey);
}

TransferNameNotice::TransferNameNotice(const QString &name, bool onDark, const QString &accountName, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"TransferNameNotice"_s);
  if (!explains(accountName)) {
    setFixedSize(0, 0);
    return;
  }
  const kit::ThemeData &theme = kit::theme();
  // Alpha 209 of 255 is about 82% white. HexArgb below keeps that alpha in the markup, as
  // #d1ffffff.
  QColor body = onDark ? QColor(255, 255, 255, 209) : theme.colors.onSurfaceVariant;
  QColor strong = onDark ? QColor(Qt::white) : theme.colors.onSurface;
  const QString reaches = name.trimmed().isEmpty() ? u"your Talvik wallet"_s : name.trimmed();
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *icon = new QLabel(this);
  icon->setPixmap(TalvikIcons::icon(u"account_balance"_s, strong, false, 18).pixmap(18, 18));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon, 0, Qt::AlignTop);
  paragraph = new QLabel(this);
  paragraph->setWordWrap(true);
  paragraph->setTextFormat(Qt::RichText);
  QPalette palette = paragraph->palette();
  palette.setColor(QPalette::WindowText, body);
  paragraph->setPalette(palette);
  // Names are escaped because the label renders HTML. Passing the four values in one arg call
  // matters too: a name containing "%1" is not substituted again.
  paragraph->setText(u"<span style=\"color:%1\">Your bank will show this account as </span>"
                     "<b style=\"color:%2\">%3</b>"
                     "<span style=\"color:%1\"> — that is Talvik's payment partner. The money reaches %4.</span>"_s.arg(
                         body.name(QColor::HexArgb), strong.name(QColor::HexArgb),
                         transfer_name::partnerDisplayName.toHtmlEscaped(), reaches.toHtmlEscaped()));
  row->addWidget(paragraph, 1);
}

QString TransferNameNotice::text() const {
  if (!paragraph) return {};
  // The label holds markup, so a document turns it back into plain text, with "&amp;" read as "&".
  QTextDocument doc;
  doc.setHtml(paragraph->text());
  return doc.toPlainText();
}

TransferNameNoticeBlock::TransferNameNoticeBlock(const QString &name, bool onDark, const QString &accountName,
                                                 QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"TransferNameNoticeBlock"_s);
  // Checked here as well so that the 12 pixel top margin disappears along with the notice.
  if (!TransferNameNotice::explains(accountName)) {
    setFixedSize(0, 0);
    return;
  }
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  notice = new TransferNameNotice(name, onDark, accountName, this);
  column->addWidget(notice);
}

QString TransferNameNoticeBlock::text() const { return notice ? notice->text() : QString(); }
