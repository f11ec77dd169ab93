#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QBuffer>
#include <QPdfWriter>
#include <QPainter>
#include <QTest>
#include <QGlyphRun>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

#include "app/common/busy_button.h"
#include "app/admin/pos/admin_pos_screen.h"
#include "app/admin/pos/admin_pos_terminal_sheet.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "app/admin/console/admin_audit_screen.h"
#include "app/admin/console/admin_card_list.h"
#include "app/admin/console/admin_dashboard_panels.h"
#include "app/admin/console/admin_dashboard_screen.h"
#include "app/admin/console/admin_devices_screen.h"
#include "app/admin/console/admin_messaging_screen.h"
#include "app/admin/learning/admin_learn_screen.h"
#include "cloud/local/learning/learning_catalog.h"
#include "app/admin/console/admin_observability_screen.h"
#include "app/admin/console/release_announcement_card.h"
#include "app/admin/people/admin_account_deletion_requests_screen.h"
#include "app/admin/people/admin_broadcast_screen.h"
#include "app/admin/people/admin_groups_screen.h"
#include "app/admin/people/admin_reports_screen.h"
#include "app/admin/people/admin_users_screen.h"
#include "app/admin/admin_service.h"
#include "app/admin/console/admin_money_section.h"
#include "app/admin/console/funding_provider_panel.h"
#include "app/admin/console/admin_payments_screen.h"
#include "app/admin/money/admin_deposits_screen.h"
#include "app/admin/pos/admin_pos_access_screen.h"
#include "app/admin/pos/admin_pos_checks_tab.h"
#include "app/admin/pos/admin_pos_events_tab.h"
#include "app/admin/pos/admin_pos_report_screen.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_screen.h"
#include "app/wallet/payment_confirmation.h"
#include "app/admin/business/admin_business_portfolio_screen.h"
#include "app/admin/business/admin_business_profiles_screen.h"
#include "app/admin/business/admin_businesses_screen.h"
#include "app/admin/business/admin_kesu_businesses_screen.h"
#include "app/wallet/send_money.h"
#include "app/accounts/settings/account_data_screen.h"
#include "app/accounts/settings/account_security_screen.h"
#include "app/accounts/settings/adlam_settings_screen.h"
#include "app/accounts/settings/data_protection_screen.h"
#include "app/accounts/settings/edit_profile_screen.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/accounts/settings/privacy_settings_screen.h"
#include "app/accounts/settings/profile_settings_list.h"
#include "app/accounts/signin/complete_profile_screen.h"
#include "app/accounts/signin/login_screen.h"
#include "app/accounts/signin/otp_verify_screen.h"
#include "app/assistant/document_preview_screen.h"
#include "app/assistant/kesu_document_card.h"
#include "app/assistant/kesu_order_card.h"
#include "app/assistant/kesu_welcome_panel.h"
#include "app/assistant/kesu_composer.h"
#include "app/common/app_cloud.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/assistant/talvik_answer_text.h"
#include "app/common/text/text_field_controller.h"
#include "app/assistant/history/kesu_history_sidebar.h"
#include "app/assistant/location/kesu_location.h"
#include "app/assistant/location/kesu_location_panel.h"
#include "app/assistant/voice/kesu_voice_prompt.h"
#include "app/accounts/verification/verification_request_screen.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/verification/business_verification_section.h"
#include "app/business/documents/invoice_creator_screen.h"
#include "app/business/business_directory_screen.h"
#include "app/business/business_page_screen.h"
#include "app/business/products/business_menu_section.h"
#include "app/business/public_business_profile_screen.h"
#include "app/business/cashbook/kesu_cashbook_screen.h"
#include "app/business/planner/kesu_planner_screen.h"
#include "app/business/documents/business_document_writer.h"
#include "app/business/documents/documents_library_screen.h"
#include "app/business/documents/invoice_desk.h"
#include "app/business/workspace/workspace_operations_widgets.h"
#include <QTabBar>

#include "app/admin/platform/admin_operational_settings_screen.h"
#include "app/admin/platform/admin_partners_screen.h"
#include "app/admin/platform/admin_settings_screen.h"
#include "app/admin/drive/admin_drive_areas.h"
#include "app/admin/drive/admin_drive_screen.h"
#include "app/admin/growth/admin_ads_panel.h"
#include "app/admin/growth/admin_insights_blocks.h"
#include "app/admin/growth/admin_insights_screen.h"
#include "app/business/partner_apply_screen.h"
#include "app/business/partner_profile_card.h"
#include "app/business/counter/counter_item_picker.h"
#include "app/business/counter/counter_screen.h"
#include "app/business/counter/shelf_report_card.h"
#include "app/business/team/business_plans_screen.h"
#include "app/business/team/business_team_screen.h"
#include "app/business/team/pending_team_invites.h"
#include "app/business/verification/verification_badge.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/store.h"
#include "app/business/products/business_products_screen.h"
#include "app/business/products/goods_in_screen.h"
#include "app/business/products/stock_count_screen.h"
#include "app/business/counter/pos_application_screen.h"
#include "app/business/products/product_editor.h"
#include "app/calls/call_history_screen.h"
#include "app/calls/call_screen.h"
#include "app/calls/incoming_call_prompt.h"
#include "app/chat/chat_service.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/groups/group_info_screen.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/business/business_new_chat_screen.h"
#include "app/business/products/product_share_sheet.h"
#include "app/business/profile_businesses_section.h"
#include "app/business/wallet/business_money_out_screen.h"
#include "app/business/wallet/business_outflow_details_sheet.h"
#include "app/business/health/business_health_screen.h"
#include "app/business/health/kesu_reports_screen.h"
#include "app/business/brandkit/brand_kit_screen.h"
#include "app/business/brandkit/brand_kit_tabs.h"
#include "app/business/letters/business_letter_composer_screen.h"
#include "app/business/marketing/create_image_screen.h"
#include "app/business/wallet/business_payments_screen.h"
#include "app/business/wallet/business_receipt_screen.h"
#include "app/business/wallet/business_transaction_history_screen.h"
#include "app/business/wallet/business_wallet_consent_screen.h"
#include "app/business/wallet/money_out_sheet.h"
#include "app/business/wallet/business_wallet_card.h"
#include "app/business/wallet/money_in_sheet.h"
#include "app/business/wallet/pay_business_screen.h"
#include "app/business/wallet/payment_link_screen.h"
#include "app/common/business_card.h"
#include "app/chat/inbox/home_actions.h"
#include "app/chat/inbox/start_chat_screen.h"
#include "app/chat/payments/payment_sheets.h"
#include "app/chat/payments/transaction_history_screen.h"
#include "app/feed/composer/feed_composer.h"
#include "app/common/media/app_network_image.h"
#include "app/learning/learn_certificate_screen.h"
#include "app/learning/learn_home_screen.h"
#include "app/learning/learn_lesson_screen.h"
#include "app/learning/learn_quiz_screen.h"
#include "app/learning/learn_service.h"
#include "app/learning/learn_track_screen.h"
#include "cloud/firestore/field_value.h"
#include "cloud/local/learning/learning_catalog.h"
#include "app/stories/stories_screen.h"
#include "app/stories/story_composer_screen.h"
#include "app/feed/feed_screen.h"
#include "app/flows/composer/explore_composer_screen.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_video_viewer_screen.h"
#include "app/people/contact_profile_screen.h"
#include "app/people/discover_people_screen.h"
#include "app/people/follow_list_screen.h"
#include "app/people/user_model.h"
#include "app/rides/location_picker_screen.h"
#include "app/rides/drive_apply_screen.h"
#include "app/rides/drive_hub_screen.h"
#include "app/rides/driver_mode_screen.h"
#include "app/rides/ride_screen.h"
#include "app/shell/gates/splash_screen.h"
#include "app/shell/notifications/notifications_screen.h"
#include "app/theme/talvik_theme.h"
#include "app/wallet/bills/bills_history_screen.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "app/wallet/funding/add_money_screen.h"
#include "app/wallet/funding/bank_transfer_funding_screen.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "app/wallet/wallet_history_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/withdraw/withdraw_screen.h"
#include "app/wallet/wallet_screen.h"
#include "kit/clock.h"
#include "kit/secure_store.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/theme.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

using LookBuild = std::function<QWidget *(const QString &uid)>;
Q_DECLARE_METATYPE(LookBuild)
// What a screen needs in the cloud before it is built (given the bed and the signed-in user), and what a
// person does on it before it is looked at.
using LookSeed = std::function<void(talvik::test::AppTestbed &bed, const QString &uid)>;
Q_DECLARE_METATYPE(LookSeed)
using LookThen = std::function<void(QWidget *screen)>;
Q_DECLARE_METATYPE(LookThen)

namespace {

// WCAG relative luminance and contrast ratio.
double lookLuminance(const QColor &c) {
  const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double lookContrast(const QColor &a, const QColor &b) {
  const double la = lookLuminance(a), lb = lookLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor lookOver(const QColor &top, const QColor &below) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                          float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The colour most of the box is painted in, leaving out the text's own colour: what the text sits on. Colours
// are counted in small bands, so that a gradient, whose every pixel differs, still has a colour that most
// of the box is painted in; the band's average is the answer. A box painted mostly in the text's colour
// is text on its own colour.
QColor lookBackground(const QImage &shot, const QRect &box, const QColor &text) {
  struct Band {
    int count = 0;
    qint64 r = 0, g = 0, b = 0;
  };
  QHash<QRgb, Band> bands;
  int all = 0, likeText = 0;
  const QRect inside = box.intersected(shot.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = QColor::fromRgb(shot.pixel(x, y));
      ++all;
      if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue()) < 24) {
        ++likeText;
        continue;
      }
      Band &band = bands[qRgb(c.red() & ~7, c.green() & ~7, c.blue() & ~7)];
      ++band.count;
      band.r += c.red();
      band.g += c.green();
      band.b += c.blue();
    }
  if (bands.isEmpty() || likeText * 2 > all) return QColor(text.rgb());
  const Band *best = nullptr;
  for (auto it = bands.cbegin(); it != bands.cend(); ++it)
    if (!best || it->count > best->count) best = &*it;
  return QColor(int(best->r / best->count), int(best->g / best->count), int(best->b / best->count));
}

// The colour most of the ring between `outer` and `inner` is painted in: what a control sits on.
QColor lookRingColour(const QImage &shot, const QRect &outer, const QRect &inner) {
  QHash<QRgb, QList<QColor>> bands;
  const QRect inside = outer.intersected(shot.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (!inner.contains(x, y)) {
        const QColor c = QColor::fromRgb(shot.pixel(x, y));
        bands[qRgb(c.red() & ~7, c.green() & ~7, c.blue() & ~7)] << c;
      }
  const QList<QColor> *best = nullptr;
  for (auto it = bands.cbegin(); it != bands.cend(); ++it)
    if (!best || it->size() > best->size()) best = &*it;
  if (!best) return {};
  int r = 0, g = 0, b = 0;
  for (const QColor &c : *best) r += c.red(), g += c.green(), b += c.blue();
  const int n = int(best->size());
  return QColor(r / n, g / n, b / n);
}

// The text a label or a button shows, as plain text.
QString lookShownText(QWidget *w) {
  if (auto *label = qobject_cast<QLabel *>(w)) {
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
      QTextDocument doc;
      doc.setHtml(label->text());
      return doc.toPlainText();
    }
    return label->text();
  }
  if (auto *button = qobject_cast<QAbstractButton *>(w)) return button->text();
  return {};
}

bool lookShown(QWidget *w, QWidget *root) {
  if (!w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0) return false;
  // Scrolled out of its scroll area's view, it is not seen, whatever lies at its place.
  if (w->visibleRegion().isEmpty()) return false;
  const QRect box(w->mapTo(root, QPoint(0, 0)), w->size());
  return root->rect().contains(box.center());
}

// Whether shaping the text with the font and its fall-backs leaves a character without a glyph (a box).
bool lookHasMissingGlyph(const QString &text, const QFont &font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun &run : layout.glyphRuns())
    for (const quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return true;
  return false;
}

// An assistant answer in a bubble of the theme's surface, as the assistant's chat shows it.
QWidget *lookAnswerBubble(const QString &answer) {
  auto *bubble = new QWidget;
  const kit::ColorScheme &colors = kit::theme().colors;
  bubble->setAutoFillBackground(true);
  QPalette palette = bubble->palette();
  palette.setColor(QPalette::Window, colors.surface);
  bubble->setPalette(palette);
  auto *layout = new QVBoxLayout(bubble);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addWidget(new TalvikAnswerText(answer, colors.onSurface, colors.onSurfaceVariant));
  layout->addStretch(1);
  return bubble;
}

// The assistant's history with two conversations, the newer one open.
QWidget *lookHistorySidebar() {
  auto *sidebar = new KesuHistorySidebar;
  QList<AiConversation> two;
  for (const auto &[id, title, minutes] : {std::tuple{"c1", "Rent prices in Yaba this year", 5}, std::tuple{"c2", "Invoice for Bola Stores", 3000}}) {
    AiConversation c;
    c.id = QString::fromLatin1(id);
    c.title = QString::fromLatin1(title);
    c.updatedAt = kit::Clock::now().addSecs(-60 * minutes);
    two << c;
  }
  sidebar->setConversations(two, u"c1"_s);
  return sidebar;
}

// The location panel over a typed place, and the voice prompt's button, as the chat shows them.
QWidget *lookLocationAndVoice() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  auto *context = new KesuLocationContext(nullptr, page);
  context->setTypedFields(u"Lagos"_s, u"Ikeja"_s, u"Allen"_s);
  column->addWidget(new KesuLocationPanel(context, page));
  auto *voice = new KesuVoicePrompt(page);
  column->addWidget(new KesuVoicePromptControl(voice, page), 0, Qt::AlignLeft);
  column->addWidget(new KesuVoicePromptStatus(voice, page));
  column->addStretch(1);
  return page;
}

struct LookFault {
  QStringList unreadable;
  QStringList missingGlyphs;
  QStringList overlapping;  // texts a layout squeezed onto a neighbour
  QStringList faintBoxes;   // check boxes whose square the page around it swallows
};

// Every visible label's text against what it is painted on, and every character a label or button shows
// against the fonts that can draw it.
LookFault lookFaults(QWidget *root) {
  LookFault out;
  const QImage shot = root->grab().toImage().convertToFormat(QImage::Format_RGB32).scaled(root->size());
  QList<QWidget *> all = root->findChildren<QWidget *>();
  for (QWidget *w : all) {
    if (!lookShown(w, root)) continue;
    // An icon drawn into a label the layout made smaller than the icon loses its edges.
    if (auto *label = qobject_cast<QLabel *>(w); label && !label->property("kitIcon").toString().isEmpty()) {
      const QPixmap icon = label->pixmap();
      const QSizeF side = icon.deviceIndependentSize();
      if (!icon.isNull() && (label->contentsRect().width() < side.width() || label->contentsRect().height() < side.height()))
        out.missingGlyphs << u"%1#%2 icon \"%3\" cut to %4x%5"_s.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                                                   label->property("kitIcon").toString())
                                 .arg(label->contentsRect().width())
                                 .arg(label->contentsRect().height());
    }
    const QString text = lookShownText(w).trimmed();
    if (text.isEmpty()) continue;
    const QString who = u"%1#%2 \"%3\""_s.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(40));
    if (lookHasMissingGlyph(text, w->font())) out.missingGlyphs << who;
    // Disabled controls are not held to a contrast; buttons paint their own panels, read from their palette.
    if (!w->isEnabled() || !qobject_cast<QLabel *>(w)) continue;
    const QRect box(w->mapTo(root, QPoint(0, 0)), w->size());
    const QColor ink = w->palette().color(QPalette::Active, w->foregroundRole());
    const QColor bg = lookBackground(shot, box, lookOver(ink, lookBackground(shot, box, QColor(ink.rgb()))));
    const QColor fg = lookOver(ink, bg);
    const QFontInfo info(w->font());
    const bool large = info.pixelSize() >= 24 || (info.bold() && info.pixelSize() >= 19);
    const double ratio = lookContrast(fg, bg);
    if (ratio < (large ? 3.0 : 4.5))
      out.unreadable << u"%1: %2 on %3, %4:1"_s.arg(who, fg.name(), bg.name()).arg(ratio, 0, 'f', 2);
  }
  // Rows painted by the row painter write their titles in the view's text colour over what the view paints.
  for (QWidget *w : all) {
    auto *view = qobject_cast<QListView *>(w);
    if (!view || !qobject_cast<kit::ui::RowDelegate *>(view->itemDelegate()) || !lookShown(w, root) || !view->model() ||
        view->model()->rowCount() == 0)
      continue;
    const QRect first = view->visualRect(view->model()->index(0, 0));
    if (first.isEmpty()) continue;
    const QRect box(view->viewport()->mapTo(root, first.topLeft()), first.size());
    for (const QPalette::ColorRole role : {kit::ui::RowDelegate::titleRole, kit::ui::RowDelegate::actionRole}) {
      const QColor ink = view->palette().color(QPalette::Active, role);
      const QColor bg = lookBackground(shot, box, ink);
      const double ratio = lookContrast(lookOver(ink, bg), bg);
      if (ratio < 4.5)
        out.unreadable << u"%1#%2 rows (%3): %4 on %5, %6:1"_s
                              .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                   role == kit::ui::RowDelegate::titleRole ? u"titles"_s : u"actions"_s, ink.name(), bg.name())
                              .arg(ratio, 0, 'f', 2);
    }
  }
  // A check box is found by its square: the square's most contrasting pixel, its edge or its fill, against
  // the page around it, ticked or not, needs the 3:1 of a control's parts.
  for (QWidget *w : all) {
    auto *box = qobject_cast<QCheckBox *>(w);
    if (!box || !box->isEnabled() || !lookShown(w, root)) continue;
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.icon = box->icon();
    option.iconSize = box->iconSize();
    option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->mapTo(root, QPoint(0, 0)));
    const QColor page = lookRingColour(shot, square.adjusted(-4, -4, 4, 4), square.adjusted(-1, -1, 1, 1));
    double best = 1;
    QColor edge = page;
    for (int y = square.top(); y <= square.bottom(); ++y)
      for (int x = square.left(); x <= square.right(); ++x)
        if (shot.rect().contains(x, y))
          if (const QColor c = QColor::fromRgb(shot.pixel(x, y)); lookContrast(c, page) > best) {
            best = lookContrast(c, page);
            edge = c;
          }
    if (best < 3.0)
      out.faintBoxes << u"QCheckBox#%1 square %2 on %3, %4:1"_s.arg(w->objectName(), edge.name(), page.name()).arg(best, 0, 'f', 2);
  }
  // Two labels of one layout drawn over each other: the layout had less room than they need.
  for (QWidget *w : all) {
    auto *label = qobject_cast<QLabel *>(w);
    if (!label || !w->parentWidget() || !w->parentWidget()->layout() || !lookShown(w, root) || lookShownText(w).trimmed().isEmpty()) continue;
    for (QWidget *other : all) {
      if (other <= w || !qobject_cast<QLabel *>(other) || other->parentWidget() != w->parentWidget() || !lookShown(other, root)) continue;
      if (w->parentWidget()->layout()->indexOf(w) < 0 || w->parentWidget()->layout()->indexOf(other) < 0) continue;
      const QRect meet = w->geometry().intersected(other->geometry());
      if (meet.height() > 2 && meet.width() > 2)
        out.overlapping << u"%1#%2 \"%3\" over %4#%5"_s.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                                          lookShownText(w).trimmed().left(30),
                                                          QString::fromLatin1(other->metaObject()->className()), other->objectName());
    }
  }
  out.unreadable.removeDuplicates();
  out.missingGlyphs.removeDuplicates();
  return out;
}

// Bola, online, with a one-to-one chat "c1" with the signed-in user holding a bubble of each kind on both
// sides, and a group "g1" of the three of them; Cy is another person to find.
// An active text status of `owner`'s, posted ten minutes ago.
void lookSeedStatusOf(talvik::test::AppTestbed &bed, const QString &owner, const QString &name) {
  const QDateTime at = kit::Clock::now().addSecs(-600);
  kit::test::await(bed.admin().doc(u"userStories/st_"_s + owner).set(kit::Map{
      {u"ownerId"_s, owner}, {u"ownerName"_s, name}, {u"text"_s, u"New fabric in"_s}, {u"backgroundColor"_s, u"#00405c"_s},
      {u"createdAt"_s, kit::isoLocal(at)}, {u"expiresAt"_s, kit::isoLocal(at.addSecs(86400))}, {u"viewCount"_s, 0},
      {u"active"_s, true}}));
}

void lookSeedPeople(talvik::test::AppTestbed &bed, const QString &me) {
  const QString bola = bed.ensureAccount(u"bola"_s), cy = bed.ensureAccount(u"cy"_s);
  const QString now = kit::isoLocal(kit::Clock::now());
  const auto put = [&bed](const QString &path, const kit::Map &data) {
    kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
  };
  put(u"users/"_s + me, {{"displayName", "Ada Obi"}, {"username", "ada"}});
  put(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bola"}, {"isOnline", true}, {"lastSeen", now},
                           {"about", "Tailor in Yaba"}});
  put(u"users/"_s + cy, {{"displayName", "Bolaji Cy"}, {"username", "bolaji"}, {"lastSeen", now}});
  put(u"chats/c1"_s, {{"participants", kit::List{me, bola}}, {"isGroup", false}, {"lastMessage", "See you at six"},
                      {"lastMessageTime", now}, {"lastMessageSenderId", bola}, {"unreadCounts", kit::Map{{me, 2}}}});
  put(u"chats/g1"_s, {{"participants", kit::List{me, bola, cy}}, {"isGroup", true}, {"groupName", "Yaba tailors"},
                      {"groupDescription", "Orders and fittings"}, {"admins", kit::List{me}}, {"lastMessage", "Who has thread?"},
                      {"lastMessageTime", now}, {"lastMessageSenderId", cy}});
  const QList<kit::Map> kinds{
      {{"type", "text"}, {"text", "Good morning! Are the fittings ready?"}},
      {{"type", "text"}, {"text", "Yes, come by at six."}, {"replyToMessageId", "m0"}, {"replyToText", "Are the fittings ready?"}},
      {{"type", "poll"}, {"text", "Which fabric?"}, {"pollOptions", kit::List{"Ankara", "Lace"}}},
      {{"type", "document"}, {"text", "measurements.pdf"}, {"mediaUrl", "https://files.invalid/m.pdf"}, {"mediaSize", 24000}},
      {{"type", "location"}, {"text", "Yaba market"}, {"location", kit::Map{{"lat", 6.5}, {"lng", 3.37}}}},
      {{"type", "payment"}, {"text", "For the fabric"}, {"amount", 2500.0}, {"paymentStatus", "completed"}, {"paymentKind", "transfer"}},
      {{"type", "payment"}, {"text", "Balance"}, {"amount", 1200.0}, {"paymentStatus", "pending"}, {"paymentKind", "request"},
       {"paymentNote", "The rest of the lace"}},
      {{"type", "text"}, {"text", R"({"type":"talvik_wallet_payment","recipientUid":"u-bola","amount":1500})"}},
      {{"type", "audio"}, {"text", ""}, {"mediaUrl", "https://files.invalid/v.m4a"}, {"mediaDurationMs", 7000}},
  };
  auto batch = bed.admin().batch();
  int i = 0;
  for (const bool mine : {false, true})
    for (kit::Map message : kinds) {
      const QDateTime at = kit::Clock::now().addSecs(-60 * (2 * kinds.size() - i));
      message.insert("senderId", mine ? me : bola);
      message.insert("senderDisplayName", mine ? "Ada Obi" : "Bola Ade");
      message.insert("timestamp", kit::isoLocal(at));
      message.insert("serverTime", kit::Timestamp::fromDateTime(at));
      message.insert("status", "read");
      batch.set(bed.admin().doc(u"chats/c1/messages/m%1"_s.arg(i++)), message);
    }
  kit::test::await(batch.commit());
}

// A ringing call from Bola to the signed-in user.
void lookSeedCall(talvik::test::AppTestbed &bed, const QString &me) {
  lookSeedPeople(bed, me);
  kit::test::await(bed.admin().doc(u"calls/k1"_s).set(
      {{"callId", "k1"}, {"channelId", "talvik_k1"}, {"status", "answered"}, {"participants", kit::List{me, "bola"}},
       {"joinedParticipants", kit::List{me}}, {"callerId", "bola"}, {"receiverId", me}, {"chatId", "c1"},
       {"isVideo", false}, {"isGroup", false}, {"createdAt", kit::isoLocal(kit::Clock::now())},
       {"answeredAt", kit::isoLocal(kit::Clock::now())}}));
}

// The signed-in user as staff, over a platform with people, reports, groups, audited decisions,
// messages, broadcasts, devices and a release announcement for the console's pages to show.
void lookSeedConsole(talvik::test::AppTestbed &bed, const QString &me) {
  lookSeedPeople(bed, me);
  const QString bola = bed.ensureAccount(u"bola"_s);
  const auto put = [&bed](const QString &path, const kit::Map &data) {
    kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
  };
  put(u"users/"_s + me, {{"displayName", "Ada Obi"}, {"isAdmin", true}, {"email", "ada@test.talvik"}, {"country", "Nigeria"},
                         {"createdAt", "2026-11-02T09:00:00Z"}});
  // Bola's small picture, as the profile keeps it inline: the console's rows show it in place of the initial.
  QImage face(24, 24, QImage::Format_RGB32);
  face.fill(QColor(0xFFE07A5F));
  QByteArray png;
  QBuffer sink(&png);
  sink.open(QIODevice::WriteOnly);
  face.save(&sink, "PNG");
  put(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bolaade"}, {"email", "bola@test.talvik"},
                           {"country", "Nigeria"}, {"accountStatus", "suspended"}, {"accountStatusReason", "Spam links"},
                           {"createdAt", "2026-12-01T10:00:00Z"}, {"photoPreviewBase64", QString::fromLatin1(png.toBase64())}});
  put(u"reports/r1"_s, {{"type", "message"}, {"chatId", "c1"}, {"messageId", "m1"}, {"reportedUserId", bola},
                        {"reason", "scam_or_fraud"}, {"details", "Asked for my PIN"}, {"messagePreview", "send me your PIN"},
                        {"messageType", "text"}, {"reporterId", me}, {"status", "open"}, {"createdAt", "2026-12-19T09:00:00.000Z"}});
  put(u"reports/r2"_s, {{"type", "user"}, {"reportedUserId", bola}, {"reason", "spam"}, {"reporterId", me},
                        {"status", "dismissed"}, {"resolution", "Not spam"}, {"createdAt", "2026-12-18T09:00:00.000Z"}});
  put(u"chats/yaba"_s, {{"isGroup", true}, {"groupName", "Yaba traders"}, {"groupDescription", "Prices and deliveries"},
                        {"createdBy", bola}, {"participants", kit::List{me, bola}}, {"admins", kit::List{bola}},
                        {"inviteCode", "ABCD2345"}, {"inviteEnabled", true}, {"lastMessageTime", "2026-12-19T08:00:00Z"},
                        {"lastMessage", "Fabric is in"}});
  put(u"groupJoinRequests/yaba_cy"_s, {{"chatId", "yaba"}, {"userId", "cy"}, {"status", "pending"}, {"createdAt", "2026-12-19T06:00:00Z"}});
  put(u"adminAudit/a1"_s, {{"adminId", me}, {"action", "report_resolved"}, {"targetType", "report"}, {"targetId", "r1"},
                           {"createdAt", "2026-12-19T10:00:00.000Z"}, {"summary", "Spam link"}, {"metadata", kit::Map{{"reportType", "spam"}}}});
  put(u"adminAudit/a2"_s, {{"adminId", me}, {"action", "user_account_status_changed"}, {"targetType", "user"}, {"targetId", bola},
                           {"createdAt", "2026-12-19T11:00:00.000Z"}, {"summary", "Suspended for a day"}, {"metadata", kit::Map{}}});
  put(u"broadcastAccounts/"_s + bola, {{"kind", "person"}, {"name", "Bola Ade"}, {"addedAt", "2026-12-01T10:00:00Z"}});
  put(u"broadcastLog/b1"_s, {{"source", "flow"}, {"title", ""}, {"body", "Watch this"}, {"status", "sent"},
                             {"startedAt", "2026-12-18T09:30:00Z"}, {"recipients", 120}, {"delivered", 98}, {"failed", 2},
                             {"cappedToday", 5}, {"optedOut", 0}});
  put(u"users/"_s + bola + u"/devices/d1"_s, {{"platform", "android"}, {"model", "Tecno Spark 10"}, {"osVersion", "Android 13"},
                                              {"physicalDevice", true}, {"lastSeenIp", "102.89.1.4"}, {"lastSeenCountry", "NG"},
                                              {"lastSeenAt", "2026-12-19T08:00:00Z"}});
  put(u"users/"_s + me + u"/devices/d2"_s, {{"platform", "web"}, {"browser", "Firefox"}, {"updatedAt", "2026-12-18T08:00:00Z"}});
  put(u"releaseAnnouncements/v2"_s, {{"title", "Talvik 2.4 is here"}, {"body", "Faster chats, and voice notes that play at double speed."},
                                     {"audience", "all"}, {"active", true}, {"createdAt", "2026-12-19T07:00:00Z"}});
}

UserModel lookBola(talvik::test::AppTestbed &bed) {
  const QString bola = bed.ensureAccount(u"bola"_s);
  kit::Map data = kit::test::await(bed.admin().doc(u"users/"_s + bola).get()).data();
  data.insert("uid", bola);
  return UserModel::fromMap(data);
}

QStringList &lookIconWarnings() {
  static QStringList list;
  return list;
}

QtMessageHandler lookPreviousHandler = nullptr;

void lookCatchIconWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (message.startsWith(u"kit::Icons:"_s)) lookIconWarnings() << message;
  if (lookPreviousHandler) lookPreviousHandler(type, context, message);
}

}  // namespace

// Each built screen, in each theme: its texts readable against what they are painted on (WCAG AA), every
// character it shows drawable by a font, and every icon it names one the icon font has.
class ScreenLookTest : public QObject {
  Q_OBJECT

  static QApplication &app() { return *qobject_cast<QApplication *>(QCoreApplication::instance()); }

 private slots:
  void initTestCase() { lookPreviousHandler = qInstallMessageHandler(lookCatchIconWarnings); }
  void cleanupTestCase() { qInstallMessageHandler(lookPreviousHandler); }
  void cleanup() { kit::applyTheme(app(), TalvikTheme::light()); }

  void contrastOfKnownPairs_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0x336699) << QColor(0x336699) << 1.0;
    QTest::newRow("grey 767676 on white") << QColor(0x767676) << QColor(Qt::white) << 4.54;
  }
  void contrastOfKnownPairs() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(lookContrast(a, b) - ratio) < 0.01, qPrintable(QString::number(lookContrast(a, b))));
  }

  // The check itself finds a faint label and a character no font draws.
  void findsFaintTextAndMissingGlyphs() {
    QWidget page;
    page.resize(300, 120);
    page.setStyleSheet(u"background: #ffffff;"_s);
    auto *faint = new QLabel(u"Hardly there"_s, &page);
    faint->setObjectName(u"faint"_s);
    faint->setStyleSheet(u"color: #cccccc;"_s);
    faint->setGeometry(10, 10, 200, 30);
    auto *plain = new QLabel(u"Easy to read"_s, &page);
    plain->setStyleSheet(u"color: #222222;"_s);
    plain->setGeometry(10, 50, 200, 30);
    auto *box = new QLabel(QString::fromUcs4(U"\u0378"), &page);  // a code point no font has
    box->setObjectName(u"box"_s);
    box->setGeometry(10, 85, 40, 30);
    // On a gradient no two pixels match: white reads on deep blues and not on pale ones.
    const auto onGradient = [&page](const char *name, const char *from, const char *to, int top) {
      auto *label = new QLabel(u"Electricity"_s, &page);
      label->setObjectName(QString::fromLatin1(name));
      label->setStyleSheet(u"color: white; font-weight: bold; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                           "stop:0 %1, stop:1 %2);"_s.arg(QLatin1String(from), QLatin1String(to)));
      label->setGeometry(10, top, 120, 24);
    };
    onGradient("deep", "#005b85", "#004a6e", 120);
    onGradient("pale", "#bae6fd", "#7dd3fc", 150);
    page.resize(300, 180);
    page.show();
    QCoreApplication::processEvents();
    const LookFault found = lookFaults(&page);
    QCOMPARE(found.unreadable.size(), 2);
    QVERIFY(found.unreadable[0].contains(u"#faint"_s) || found.unreadable[1].contains(u"#faint"_s));
    QVERIFY(found.unreadable.join(u'\n').contains(u"#pale"_s));
    QCOMPARE(found.missingGlyphs.size(), 1);
    QVERIFY(found.missingGlyphs[0].contains(u"#box"_s));
  }

  // The check finds a check box whose square the page swallows, and lets the theme's own square be.
  void findsAFaintCheckBox() {
    kit::applyTheme(app(), TalvikTheme::light());
    QWidget page;
    page.resize(300, 80);
    page.setStyleSheet(u"background: #ffffff;"_s);
    auto *faint = new QCheckBox(u"Hardly there"_s, &page);
    faint->setObjectName(u"faint"_s);
    faint->setStyleSheet(u"QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #eeeeee; background: #ffffff; }"_s);
    faint->setGeometry(10, 10, 200, 24);
    auto *plain = new QCheckBox(u"Easy to see"_s, &page);
    plain->setGeometry(10, 44, 200, 24);
    page.show();
    QCoreApplication::processEvents();
    const LookFault found = lookFaults(&page);
    QCOMPARE(found.faintBoxes.size(), 1);
    QVERIFY(found.faintBoxes[0].contains(u"#faint"_s));
  }

  void screensAreReadable_data() {
    QTest::addColumn<LookBuild>("build");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<LookSeed>("seed");
    QTest::addColumn<LookThen>("then");
    const auto row = [](const char *name, LookBuild build, LookSeed seed = {}, LookThen then = {}) {
      QTest::newRow(qPrintable(u"%1, light"_s.arg(QLatin1String(name)))) << build << false << seed << then;
      QTest::newRow(qPrintable(u"%1, dark"_s.arg(QLatin1String(name)))) << build << true << seed << then;
    };
    // The screens that need people, chats or a call: their builders read the bed the seed filled.
    static talvik::test::AppTestbed *seeded = nullptr;
    const LookSeed people = [](talvik::test::AppTestbed &bed, const QString &uid) {
      seeded = &bed;
      lookSeedPeople(bed, uid);
    };
    const LookSeed call = [](talvik::test::AppTestbed &bed, const QString &uid) {
      seeded = &bed;
      lookSeedCall(bed, uid);
    };
    row("login", [](const QString &) { return new LoginScreen; });
    row("splash", [](const QString &) { return new SplashScreen; });
    row("complete profile", [](const QString &) { return new CompleteProfileScreen(CompleteProfileScreen::Backend{}); });
    row("account data", [](const QString &) { return new AccountDataScreen; });
    row("account security", [](const QString &) { return new AccountSecurityScreen; });
    row("verification request", [](const QString &) { return new VerificationRequestScreen; });
    row("edit profile", [](const QString &) { return new EditProfileScreen; });
    row("profile", [](const QString &) { return new ProfileScreen; });
    row("profile settings", [](const QString &uid) { return new ProfileSettingsList(uid); });
    row("adlam settings", [](const QString &) { return new AdlamSettingsScreen; });
    row("data protection", [](const QString &) { return new DataProtectionScreen; });
    row("start chat", [](const QString &) { return new StartChatScreen; });
    // The owner of a business: a way to message one of its customers.
    row("start chat, a business's team", [](const QString &) { return new StartChatScreen; },
        [](talvik::test::AppTestbed &bed, const QString &uid) {
          bed.cloud().store().commit({cloud::local::Write::set(u"businessProfiles/"_s + uid, {{"businessName", "Ada Stores"}}, true)},
                                     cloud::local::Caller::serverRights());
        },
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] { return screen->findChild<QPushButton *>(u"messageACustomer"_s) != nullptr; });
        });
    row("notifications", [](const QString &) { return new NotificationsScreen; });
    row("notifications action", [](const QString &) { return new HomeNotificationsAction(ChatService(), {}); });
    row("call history", [](const QString &) { return new CallHistoryScreen; });
    row("wallet", [](const QString &) { return new WalletScreen; });
    row("wallet history", [](const QString &) { return new WalletHistoryScreen; });
    row("transaction history", [](const QString &) { return new TransactionHistoryScreen; });
    row("payment pin", [](const QString &) { return new PaymentPinScreen; });
    row("payment confirmation", [](const QString &) {
      return new PaymentConfirmationSheet({u"Bola Ade"_s, u"@bolaade"_s, 150000, 5000, u"Narration: Rent for October"_s});
    });
    row("send money picker", [](const QString &) { return new SendMoneyPicker; },
        {}, [](QWidget *screen) {
          QTest::mouseClick(screen->findChild<QPushButton *>(u"pickContinue"_s), Qt::LeftButton);
        });
    row("bills payment", [](const QString &) { return new BillsPaymentScreen(u"biz1"_s, u"Ada Stores"_s); });
    row("bills history", [](const QString &) { return new BillsHistoryScreen; });
    // The console's business pages, as staff see a business waiting for verification.
    const LookSeed businesses = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      put(u"users/"_s + uid, {{"isAdmin", true}});
      put(u"businessProfiles/shop1"_s, {{"ownerId", "shop1"}, {"businessName", "Ada Foods"}, {"category", "Food"}, {"status", "in_review"},
                                        {"kycStatus", "pending"}, {"updatedAt", "2026-12-19T10:00:00.000Z"},
                                        {"kycSubmittedAt", "2026-12-19T10:00:00.000Z"}, {"description", "Fresh food daily"}});
      put(u"businessProfiles/shop1/private/verification"_s, {{"rcNumber", "RC1234567"}, {"documentPaths", kit::List{"business_kyc/shop1/a.pdf"}}});
      put(u"aiBusinessProfiles/shop1"_s, {{"businessName", "Ada Foods"}, {"industry", "Food"}, {"updatedAt", "2026-12-19T10:00:00.000Z"}});
    };
    row("business oversight", [](const QString &) { return new AdminBusinessProfilesScreen; }, businesses);
    row("businesses list", [](const QString &) { return new AdminBusinessesScreen; }, businesses, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return !static_cast<AdminBusinessesScreen *>(screen)->isLoading(); });
    });
    row("business portfolio", [](const QString &) { return new AdminBusinessPortfolioScreen; }, businesses, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return !static_cast<AdminBusinessPortfolioScreen *>(screen)->loading(); });
    });
    row("kesu businesses", [](const QString &) { return new AdminKesuBusinessesScreen; }, businesses);
    row("feed", [](const QString &) { return new FeedScreen(FeedScreen::Form::page); });
    row("feed composer", [](const QString &) { return new FeedComposer(FeedComposerMode::page); });
    row("status composer", [](const QString &) { return new StoryComposerScreen; });
    const LookSeed ownStatus = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const QDateTime at = kit::Clock::now().addSecs(-600);
      kit::test::await(bed.admin().doc(u"userStories/s1"_s).set(kit::Map{
          {u"ownerId"_s, uid}, {u"ownerName"_s, u"Ada"_s}, {u"text"_s, u"Fresh bread at the stall till noon"_s},
          {u"backgroundColor"_s, u"#00405c"_s}, {u"backgroundColor2"_s, u"#007aae"_s}, {u"textAlign"_s, u"center"_s},
          {u"fontStyle"_s, u"classic"_s}, {u"createdAt"_s, kit::isoLocal(at)}, {u"expiresAt"_s, kit::isoLocal(at.addSecs(86400))},
          {u"viewCount"_s, 0}, {u"allowRepost"_s, true}, {u"repostCount"_s, 0}, {u"active"_s, true}}));
    };
    row("status viewer", [](const QString &uid) { return new StoriesScreen({}, 0, uid); }, ownStatus,
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] {
            return static_cast<StoriesScreen *>(screen)->state() == StoriesScreen::State::viewing;
          });
        });
    // Flow: the pager on a titled video by Bola (its fake player showing a picture) and on a post's
    // pictures, the comments sheet with a comment and its reply, and the composer.
    const LookSeed flowVideo = [](talvik::test::AppTestbed &bed, const QString &) {
      seeded = &bed;
      const QString bola = bed.ensureAccount(u"bola"_s);
      kit::test::await(bed.admin().doc(u"users/"_s + bola).set({{u"displayName"_s, u"Bola"_s}}, cloud::SetOptions::mergeAll()));
      kit::test::await(bed.admin().doc(u"exploreVideos/v1"_s).set(kit::Map{
          {u"ownerId"_s, bola}, {u"ownerName"_s, u"Bola"_s}, {u"mediaUrl"_s, u"https://media.test/v1.mp4"_s},
          {u"title"_s, u"Fresh bread at the stall"_s}, {u"titleY"_s, 0.3}, {u"createdAt"_s, kit::isoLocal(kit::Clock::now().addSecs(-600))},
          {u"active"_s, true}, {u"processingStatus"_s, u"ready"_s}, {u"viewCount"_s, 12}, {u"commentCount"_s, 2},
          {u"repostCount"_s, 1}, {u"reactionCounts"_s, kit::Map{{u"love"_s, 3}}}}));
      bed.videoPlayback().sources.insert(QUrl(u"https://media.test/v1.mp4"_s), 9000);
    };
    const LookThen flowLoaded = [](QWidget *screen) {
      auto *flow = static_cast<ExploreScreen *>(screen);
      (void)talvik::test::waitUntil([flow] { return !flow->isLoading() && flow->pageWidget(flow->currentIndex()); });
      for (kit::fakes::FakeVideoPlayer *p : seeded->videoPlayback().players) p->showFrame();
    };
    row("flow video page", [](const QString &) { return new ExploreScreen(ExploreScreenOptions{}); }, flowVideo, flowLoaded);
    const LookSeed flowPictures = [](talvik::test::AppTestbed &bed, const QString &) {
      seeded = &bed;
      const QString bola = bed.ensureAccount(u"bola"_s);
      kit::test::await(bed.admin().doc(u"feedPosts/p1"_s).set(kit::Map{
          {u"authorId"_s, bola}, {u"authorName"_s, u"Bola"_s}, {u"text"_s, u"Market morning, two loaves left"_s},
          {u"imageUrls"_s, kit::List{u"https://media.test/p1.jpg"_s, u"https://media.test/p2.jpg"_s}},
          {u"flowKind"_s, u"images"_s}, {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc().addSecs(-600))},
          {u"active"_s, true}, {u"likeCount"_s, 4}, {u"commentCount"_s, 1}}));
    };
    row("flow picture page", [](const QString &) { return new ExploreScreen(ExploreScreenOptions{}); }, flowPictures, flowLoaded);
    const LookSeed flowComments = [flowVideo](talvik::test::AppTestbed &bed, const QString &uid) {
      flowVideo(bed, uid);
      const QString bola = bed.ensureAccount(u"bola"_s);
      const QString at = kit::isoLocal(kit::Clock::now().addSecs(-300));
      kit::test::await(bed.admin().doc(u"exploreVideos/v1/comments/c1"_s).set(kit::Map{
          {u"authorId"_s, bola}, {u"authorName"_s, u"Bola"_s}, {u"text"_s, u"Still warm? I can come by at noon."_s},
          {u"createdAt"_s, at}}));
      kit::test::await(bed.admin().doc(u"exploreVideos/v1/comments/c2"_s).set(kit::Map{
          {u"authorId"_s, uid}, {u"authorName"_s, u"Ada"_s}, {u"text"_s, u"Yes, two loaves kept for you."_s},
          {u"createdAt"_s, kit::isoLocal(kit::Clock::now().addSecs(-200))}, {u"replyToCommentId"_s, u"c1"_s},
          {u"replyToAuthorName"_s, u"Bola"_s}}));
    };
    // The viewer of one person's videos, on the Flow screen's rail; Bola's status rings his face.
    const LookSeed flowViewer = [flowVideo](talvik::test::AppTestbed &bed, const QString &uid) {
      flowVideo(bed, uid);
      const QString bola = bed.ensureAccount(u"bola"_s);
      kit::test::await(bed.admin().doc(u"users/"_s + uid + u"/following/"_s + bola).set({{u"followerId"_s, uid}, {u"followedId"_s, bola}}));
      lookSeedStatusOf(bed, bola, u"Bola"_s);
    };
    row("flow viewer", [](const QString &) {
      const auto doc = kit::test::await(seeded->admin().doc(u"exploreVideos/v1"_s).get());
      return new FlowVideoViewerScreen({ExploreVideoRecord::fromDoc(doc)}, 0);
    }, flowViewer, [](QWidget *) {
      (void)talvik::test::waitUntil([] { return !seeded->videoPlayback().players.isEmpty(); });
      QTest::qWait(300);
      for (kit::fakes::FakeVideoPlayer *p : seeded->videoPlayback().players) p->showFrame();
    });
    row("flow comments", [](const QString &) {
      const auto doc = kit::test::await(seeded->admin().doc(u"exploreVideos/v1"_s).get());
      return new FlowCommentsSheet(ExploreService(), ExploreVideoRecord::fromDoc(doc));
    }, flowComments, [](QWidget *screen) {
      auto *sheet = static_cast<FlowCommentsSheet *>(screen);
      (void)talvik::test::waitUntil([sheet] { return !sheet->isLoading() && sheet->rows().size() == 2; });
    });
    row("flow composer", [](const QString &) { return new ExploreComposerScreen; });
    row("assistant answer", [](const QString &) {
      return lookAnswerBubble(u"# Staff Memo\n**To:** All staff\nDate: 17 December 2026\n\nFrom Monday the shop closes "
                              "earlier.\n\n| Day | Opens | Closes |\n|---|---|---|\n| Monday | 8:00 | 16:00 |\n"
                              "| Saturday | 9:00 | 13:00 |\n| Sunday | closed | closed |\n\nThank you all."_s);
    });
    row("assistant markdown answer", [](const QString &) {
      return lookAnswerBubble(u"## Market prices\nRice is **up** this week, beans are steady.\n\n### Where to buy\n"
                              "- Yaba market\n- Mile 12\n\n> Prices change daily.\n\nUse `NGN` amounts:\n\n"
                              "| Item | Price |\n|---|---|\n| Rice | 80,000 |"_s);
    });
    row("assistant answer in Adlam", [](const QString &) {
      return lookAnswerBubble(QString::fromUtf8("# 𞤀𞤢𞥄𞤤𞤵\nTo: 𞤀𞤢𞥄𞤤𞤵\nDate: 17/12/2026\n\n𞤀𞤢𞥄𞤤𞤵 𞤀𞤢𞥄𞤤𞤵.\n\n"
                                               "| 𞤀𞤢 | 𞤤𞤵 |\n|---|---|\n| 1 | 2 |"));
    });
    row("assistant welcome", [](const QString &) {
      auto *page = lookAnswerBubble({});
      static kit::StreamController<QList<PlannerTask>> planner;
      QList<PlannerTask> tasks;
      for (const auto &[title, days, priority] : {std::tuple{u"Call the bank about the loan"_s, -1, u"strategic"_s},
                                                  std::tuple{u"Send Bola the quotation"_s, 0, u"normal"_s},
                                                  std::tuple{u"Restock rice"_s, 3, u"normal"_s}}) {
        PlannerTask t;
        t.title = title;
        t.priority = priority;
        t.dueAt = kit::Clock::now().addDays(days);
        tasks << t;
      }
      auto *layout = static_cast<QVBoxLayout *>(page->layout());
      layout->insertWidget(0, new KesuWelcomePanel({[] {}, [] {}, [] {}, [](const QString &) {}}, planner.stream()));
      planner.add(tasks);
      layout->insertWidget(1, new CapabilityStrip([](const QString &) {}, [] {}));
      layout->insertWidget(2, new QuickPromptBar(ScreenContext{u"wallet"_s, u"Wallet"_s, {}, true,
                                                               {u"Explain my last transfer"_s, u"How do I add money?"_s}},
                                                 [](const QString &) {}));
      return page;
    });
    row("assistant order and documents", [](const QString &) {
      auto *page = lookAnswerBubble(u"I prepared an order at **Mama's Kitchen**."_s);
      auto *layout = static_cast<QVBoxLayout *>(page->layout());
      const KesuOrder order{u"ko_look"_s, u"shola"_s, u"Mama's Kitchen"_s,
                            {KesuOrderItem{u"Jollof rice"_s, 2, u"NGN 2,500.00"_s, u"NGN 5,000.00"_s},
                             KesuOrderItem{u"Chapman"_s, 1, u"NGN 1,200.00"_s, u"NGN 1,200.00"_s}},
                            u"NGN 6,200.00"_s, 620000, u"Order: 2 x Jollof rice, 1 x Chapman"_s};
      layout->insertWidget(1, new KesuOrderCard(order));
      layout->insertWidget(2, new KesuDocumentCard(KesuDocument{u"Letter to Bola Stores about the late delivery"_s,
                                                                u"letter"_s, u"https://talvik.app/d/x.pdf"_s, u"letter.pdf"_s}));
      return page;
    });
    // A document longer than the preview draws, scrolled to the line that says so under its last page.
    row("document preview, longer than it draws", [](const QString &) {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      QPdfWriter writer(&buffer);
      QPainter p(&writer);
      for (int i = 0; i < 61; ++i) {
        if (i > 0) writer.newPage();
        p.drawText(QPointF(200, 200), QString::number(i + 1));
      }
      p.end();
      return new DocumentPreviewScreen(bytes, u"long.pdf"_s);
    }, {}, [](QWidget *screen) {
      auto *preview = static_cast<DocumentPreviewScreen *>(screen);
      (void)talvik::test::waitUntil([&] { return !preview->drawing(); });
      auto *area = preview->findChild<QScrollArea *>();
      talvik::test::runQueuedWork();
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
    // The assistant's chat: new, and after a question answered by the local cloud with a file attached.
    row("assistant screen", [](const QString &) { return new TalvikAiScreen; });
    row("assistant conversation", [](const QString &) { return new TalvikAiScreen; }, {}, [](QWidget *screen) {
      auto *kesu = static_cast<TalvikAiScreen *>(screen);
      kit::test::await(kesu->loadUsage());
      kesu->composer()->prompt()->setText(u"How do I send money?"_s);
      kit::test::await(kesu->send());
      const QString path = QDir::temp().filePath(u"Stock count December.pdf"_s);
      QFile pdf(path);
      if (pdf.open(QIODevice::WriteOnly)) pdf.write("%PDF-1.4\n");
      pdf.close();
      static_cast<kit::fakes::FakeFileDialogs *>(AppCloud::platform().fileDialogs.get())->nextOpen = {path};
      kit::test::await(kesu->pickAttachment());
      kesu->composer()->prompt()->setText(u"Summarise this for the team"_s);
    });
    row("assistant history", [](const QString &) { return lookHistorySidebar(); });
    row("assistant location and voice", [](const QString &) { return lookLocationAndVoice(); },
        {}, [](QWidget *) { QTest::qWait(700); });  // the typed place settles into a chip
    // "Use my location" pressed in the opened panel: the place is in the conversation and the panel gone.
    row("assistant location detected", [](const QString &) { return new TalvikAiScreen; },
        [](talvik::test::AppTestbed &bed, const QString &) {
          bed.geolocation().nextFix = kit::GeoFix{12.01, 8.50, 20, 0, 0, QDateTime::currentDateTimeUtc()};
        },
        [](QWidget *screen) {
          auto *kesu = static_cast<TalvikAiScreen *>(screen);
          kesu->toggleLocationPanel();
          kit::test::await(kesu->locationContext().detectLocation());
          talvik::test::runQueuedWork();
        });
    row("location picker", [](const QString &) { return new LocationPickerScreen; });
    // The rider screen: Ada at Jabi Lake Mall with ₦5,000, planning a trip to Wuse Market; then a ride of
    // hers that Dayo has taken, his car on the way; then the same ride completed, waiting for her stars.
    const LookSeed rider = [](talvik::test::AppTestbed &bed, const QString &uid) {
      bed.geolocation().nextFix = kit::GeoFix{9.0720, 7.4240, 10, 0, 0, {}};
      bed.cloud().store().commit({cloud::local::Write::set(u"wallets/"_s + uid, kit::Map{{u"balanceKobo"_s, 500000}, {u"heldKobo"_s, 0}}, true)},
                                 cloud::Caller::serverRights());
    };
    const auto riderWith = [](const QString &status, kit::Map extra) -> LookSeed {
      return [status, extra](talvik::test::AppTestbed &bed, const QString &uid) {
        seeded = &bed;
        const QString dayo = bed.ensureAccount(u"dayo"_s);
        kit::Map ride{{u"status"_s, status},
                      {u"passengerId"_s, uid},
                      {u"driverId"_s, dayo},
                      {u"chatId"_s, u"ridechat"_s},
                      {u"pickup"_s, kit::Map{{u"lat"_s, 9.0720}, {u"lng"_s, 7.4240}, {u"address"_s, u"Jabi Lake Mall"_s}}},
                      {u"dropoff"_s, kit::Map{{u"lat"_s, 9.0680}, {u"lng"_s, 7.4760}, {u"address"_s, u"Wuse Market"_s}}},
                      {u"holdKobo"_s, 250000},
                      {u"requestedAt"_s, kit::isoUtc(kit::Clock::nowUtc())},
                      {u"estimate"_s, kit::Map{{u"fareKobo"_s, 180000}, {u"distanceM"_s, 5900}}},
                      {u"driver"_s, kit::Map{{u"displayName"_s, u"Dayo Bello"_s}, {u"rating"_s, 4.8}, {u"operatorName"_s, u"Zuma Fleet"_s},
                                             {u"vehicle"_s, kit::Map{{u"make"_s, u"Toyota"_s}, {u"model"_s, u"Corolla"_s},
                                                                     {u"colour"_s, u"Silver"_s}, {u"plate"_s, u"ABC-123XY"_s}}}}}};
        for (const kit::Map::Entry &e : extra) ride.insert(e.key, e.value);
        const QString now = kit::isoUtc(kit::Clock::nowUtc());
        bed.cloud().store().commit(
            {cloud::local::Write::set(u"rides/look1"_s, ride, true),
             cloud::local::Write::set(u"driveRiders/"_s + uid, kit::Map{{u"activeRideId"_s, u"look1"_s}}, true),
             cloud::local::Write::set(u"driveDrivers/"_s + dayo, kit::Map{{u"online"_s, true}, {u"lat"_s, 9.0850}, {u"lng"_s, 7.4300},
                                                                          {u"heading"_s, 200.0}, {u"updatedAt"_s, now}}, true)},
            cloud::Caller::serverRights());
      };
    };
    row("ride planner", [](const QString &) { return new RideScreen; }, rider, [](QWidget *screen) {
      auto *ride = static_cast<RideScreen *>(screen);
      (void)talvik::test::waitUntil([ride] { return !ride->isLocating(); });
      ride->searchField()->setFocus();
      QTest::keyClicks(ride->searchField(), u"Wuse Market"_s);
      (void)talvik::test::waitUntil([ride] { return !ride->suggestionTexts().isEmpty(); });
      ride->chooseSuggestion(0);
      (void)talvik::test::waitUntil([ride] { return ride->currentEstimate().has_value(); });
      QTest::qWait(400);  // the camera glides to the trip
    });
    row("ride following", [](const QString &) { return new RideScreen; }, riderWith(u"accepted"_s, {}), [](QWidget *screen) {
      auto *ride = static_cast<RideScreen *>(screen);
      (void)talvik::test::waitUntil([ride] { return ride->rideTitle().startsWith(u"Arriving"_s); });
      QTest::qWait(400);
    });
    row("ride completed", [](const QString &) { return new RideScreen; },
        riderWith(u"started"_s, {}), [](QWidget *screen) {
          auto *ride = static_cast<RideScreen *>(screen);
          (void)talvik::test::waitUntil([ride] { return ride->followedRide().has_value(); });
          seeded->cloud().store().commit({cloud::local::Write::set(u"rides/look1"_s, kit::Map{{u"status"_s, u"completed"_s},
              {u"fareKobo"_s, 183000}, {u"waitKobo"_s, 3000}, {u"levyKobo"_s, 5000}, {u"levyName"_s, u"FCT levy"_s}}, true)},
                                         cloud::Caller::serverRights());
          (void)talvik::test::waitUntil([ride] { return ride->ratingStars() == 5; });
        });
    // Ride driving: the own-car application, and Ada's business as an approved operator with two drivers.
    row("drive application", [](const QString &) { return new DriveApplyScreen; });
    const LookSeed fleet = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) { kit::test::await(bed.admin().doc(path).set(data)); };
      put(u"businessProfiles/"_s + uid, {{u"businessName"_s, u"Ada Cabs"_s}});
      put(u"driveOperators/"_s + uid, {{u"status"_s, u"approved"_s}, {u"businessName"_s, u"Ada Cabs"_s},
                                       {u"cities"_s, kit::List{u"Abuja"_s, u"Kano"_s}}, {u"driverSharePercent"_s, 80.0}});
      const kit::Map car{{u"make"_s, u"Toyota"_s}, {u"model"_s, u"Corolla"_s}, {u"colour"_s, u"Silver"_s}, {u"plate"_s, u"ABJ-123-XY"_s}};
      put(u"driveOperators/%1/drivers/d1"_s.arg(uid), {{u"uid"_s, u"d1"_s}, {u"businessId"_s, uid}, {u"displayName"_s, u"Dayo Bello"_s},
                                                      {u"status"_s, u"approved"_s}, {u"licenceNumber"_s, u"ABC12345"_s},
                                                      {u"vehicle"_s, car}, {u"listedAt"_s, u"2026-12-01T10:00:00Z"_s}});
      put(u"driveOperators/%1/drivers/d2"_s.arg(uid), {{u"uid"_s, u"d2"_s}, {u"businessId"_s, uid}, {u"displayName"_s, u"Efe Musa"_s},
                                                      {u"status"_s, u"accepted"_s}, {u"licenceNumber"_s, QString()},
                                                      {u"listedAt"_s, u"2026-12-02T10:00:00Z"_s}});
    };
    row("drive hub", [](const QString &uid) { return new DriveHubScreen(uid); }, fleet, [](QWidget *screen) {
      auto *hub = static_cast<DriveHubScreen *>(screen);
      (void)talvik::test::waitUntil([hub] { return hub->view().has_value(); });
    });
    // Driver mode: Ada approved to drive her own car, offline; then online and waiting at a pickup.
    const auto driverWith = [](bool online, QString status) -> LookSeed {
      return [online, status](talvik::test::AppTestbed &bed, const QString &uid) {
        bed.geolocation().nextFix = kit::GeoFix{9.0730, 7.4250, 8, 0, 0, {}};
        const kit::Map car{{u"make"_s, u"Toyota"_s}, {u"model"_s, u"Corolla"_s}, {u"colour"_s, u"Silver"_s}, {u"plate"_s, u"ABJ-123-XY"_s}};
        std::vector<cloud::local::Write> writes{
            cloud::local::Write::set(u"driveOperators/talvik/drivers/"_s + uid,
                                     kit::Map{{u"uid"_s, uid}, {u"businessId"_s, u"talvik"_s}, {u"status"_s, u"approved"_s}, {u"vehicle"_s, car}}, true),
            cloud::local::Write::set(u"driveDrivers/"_s + uid,
                                     kit::Map{{u"online"_s, online}, {u"lat"_s, 9.0730}, {u"lng"_s, 7.4250}, {u"vehicle"_s, car},
                                              {u"ratingSum"_s, 48.0}, {u"ratingCount"_s, 10}, {u"rating"_s, 4.8},
                                              {u"activeRideId"_s, status.isEmpty() ? QString() : u"look2"_s},
                                              {u"updatedAt"_s, kit::isoUtc(kit::Clock::nowUtc())}}, true)};
        if (!status.isEmpty())
          writes.push_back(cloud::local::Write::set(
              u"rides/look2"_s,
              kit::Map{{u"status"_s, status}, {u"passengerId"_s, u"bola"_s}, {u"passengerName"_s, u"Bola Ade"_s}, {u"driverId"_s, uid},
                       {u"chatId"_s, u"ridechat2"_s},
                       {u"pickup"_s, kit::Map{{u"lat"_s, 9.0720}, {u"lng"_s, 7.4240}, {u"address"_s, u"Jabi Lake Mall"_s}}},
                       {u"dropoff"_s, kit::Map{{u"lat"_s, 9.0680}, {u"lng"_s, 7.4760}, {u"address"_s, u"Wuse Market"_s}}},
                       {u"requestedAt"_s, kit::isoUtc(kit::Clock::nowUtc())},
                       {u"estimate"_s, kit::Map{{u"fareKobo"_s, 180000}, {u"distanceM"_s, 5900}}}},
              true));
        bed.cloud().store().commit(writes, cloud::Caller::serverRights());
      };
    };
    row("driver mode offline", [](const QString &) { return new DriverModeScreen; }, driverWith(false, {}), [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return screen->findChild<QWidget *>(u"statusCard"_s) != nullptr; });
      QTest::qWait(400);
    });
    row("driver mode waiting at the pickup", [](const QString &) { return new DriverModeScreen; }, driverWith(true, u"arriving"_s),
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] { return screen->findChild<QWidget *>(u"activeRideCard"_s) != nullptr; });
          QTest::qWait(400);
        });
    // The directions item on a desktop without a maps app: said once, and the banner to the pickup.
    row("driver mode directions", [](const QString &) { return new DriverModeScreen; }, driverWith(true, u"accepted"_s),
        [](QWidget *screen) {
          QToolButton *more = nullptr;
          (void)talvik::test::waitUntil([&] { return (more = screen->findChild<QToolButton *>(u"moreMenu"_s)) != nullptr; });
          if (more) more->menu()->actions().first()->trigger();
          QTest::qWait(400);
        });
    // Ada's cash book this month: two sales and the rent, and the sheet that records money out.
    const LookSeed cashbook = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const QDateTime now = kit::Clock::now();
      const QList<std::tuple<QString, qint64, QString, QString>> entries{
          {u"income"_s, 4500000, u"Cash sale"_s, u"Three bags of rice"_s},
          {u"expense"_s, 12000000, u"Shop rent"_s, QString()},
          {u"income"_s, 150050, QString(), QString()}};
      for (const auto &[type, kobo, category, note] : entries)
        kit::test::await(bed.admin().collection(u"aiBusinessBooks/%1/entries"_s.arg(uid)).add(kit::Map{
            {u"type"_s, type}, {u"amountKobo"_s, kobo}, {u"category"_s, category}, {u"note"_s, note},
            {u"occurredAt"_s, kit::Timestamp::fromDateTime(now)}, {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}}));
    };
    row("cashbook", [](const QString &) { return new KesuCashbookScreen; }, cashbook, [](QWidget *screen) {
      auto *book = static_cast<KesuCashbookScreen *>(screen);
      (void)talvik::test::waitUntil([book] { return book->entryTitles().size() == 3; });
    });
    row("cashbook entry sheet", [](const QString &) { return new KesuCashEntrySheet(KesuCashEntryType::expense); });
    // Ada's planner: one task late, one today with Kesu's next message, a strategic one next month.
    const LookSeed plannerTasks = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const QDateTime now = kit::Clock::now();
      const QList<std::tuple<QString, QString, QDateTime, QString>> tasks{
          {u"late"_s, u"Pay the shop rent"_s, now.addSecs(-3600), u"normal"_s},
          {u"today"_s, u"Call the bank about the loan"_s, now.addSecs(2 * 3600), u"normal"_s},
          {u"later"_s, u"Renew the market licence"_s, now.addDays(20), u"strategic"_s}};
      for (const auto &[id, title, due, priority] : tasks)
        kit::test::await(bed.admin().doc(u"users/%1/tasks/%2"_s.arg(uid, id)).set(kit::Map{
            {u"title"_s, title}, {u"notes"_s, id == u"today"_s ? u"Ask for the statement too"_s : QString()},
            {u"dueAt"_s, kit::Timestamp::fromDateTime(due)}, {u"state"_s, u"open"_s}, {u"priority"_s, priority},
            {u"repeat"_s, id == u"later"_s ? u"monthly"_s : u"none"_s}, {u"followUp"_s, u"normal"_s},
            {u"remindAt"_s, kit::Timestamp::fromDateTime(due.addSecs(-900))}, {u"nextStep"_s, u"reminder"_s}}));
    };
    row("planner", [](const QString &) { return new KesuPlannerScreen; }, plannerTasks, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return static_cast<KesuPlannerScreen *>(screen)->shownTitles().size() == 3; });
    });
    row("planner task editor", [](const QString &) { return new PlannerTaskEditor(std::nullopt); });
    // Ada Bakes' documents: an open invoice, a paid one and a quotation, and one letter Kesu wrote.
    const LookSeed documents = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto stamp = kit::Value(kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()));
      const QList<std::tuple<QString, QString, QString, QString, qint64>> docs{
          {u"inv001"_s, u"invoice"_s, u"open"_s, u"Chidi Okafor"_s, 150000},
          {u"inv002"_s, u"invoice"_s, u"paid"_s, u"Bola Stores"_s, 2350000},
          {u"quo003"_s, u"quotation"_s, u"open"_s, u"Tolu Events"_s, 9800000}};
      for (const auto &[id, kind, status, customer, kobo] : docs)
        kit::test::await(bed.admin().doc(u"aiBusinessInvoices/%1/invoices/%2"_s.arg(uid, id)).set(kit::Map{
            {u"number"_s, (kind == u"quotation"_s ? u"QUO-2026-"_s : u"INV-2026-"_s) + id.toUpper()}, {u"kind"_s, kind},
            {u"customerName"_s, customer}, {u"description"_s, u"Cakes"_s}, {u"amountKobo"_s, kobo}, {u"status"_s, status},
            {u"paymentReference"_s, QString()}, {u"createdAt"_s, stamp}}));
      kit::test::await(bed.admin().collection(u"aiBusinessOperations/%1/records"_s.arg(uid)).add(kit::Map{
          {u"type"_s, u"Invoice"_s}, {u"request"_s, u"Two trays of jollof for Chidi"_s}, {u"result"_s, u"# Invoice"_s},
          {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}}));
    };
    row("documents library", [](const QString &uid) {
      return new DocumentsLibraryScreen(0, KesuBusinessInvoiceService(), KesuBusinessOperationsService(), uid);
    }, documents, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return screen->findChildren<InvoiceTile *>().size() >= 3; });
    });
    // The simple invoice, typed as a shop owner would: a grouped amount keeps its digits.
    row("issue invoice", [](const QString &) {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      column->addWidget(InvoiceDesk::issueInvoiceForm(KesuBusinessInvoiceService()));
      column->addStretch(1);
      return page;
    }, {},
        [](QWidget *screen) {
          screen->findChild<QLineEdit *>(u"customerField"_s)->setText(u"Chidi Okafor"_s);
          screen->findChild<QTextEdit *>(u"purposeField"_s)->setPlainText(u"Two trays of jollof rice"_s);
          QTest::keyClicks(screen->findChild<QLineEdit *>(u"amountField"_s), u"15,000"_s);
        });
    row("invoice payment QR", [](const QString &) {
      KesuBusinessInvoice invoice;
      invoice.id = u"inv001"_s;
      invoice.number = u"INV-2026-INV001"_s;
      invoice.customerName = u"Chidi Okafor"_s;
      invoice.amountKobo = 150000;
      return new InvoiceQrPanel(KesuBusinessInvoiceService(), invoice,
                                InvoiceAccountDetails{u"0123456789"_s, u"Wema Bank"_s, u"Ada Bakes"_s, u"9876543210"_s, QString()});
    }, documents);
    row("document writer", [](const QString &) {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      column->addWidget(new DocumentsShelf([](int) {}, page));
      auto *writer = new BusinessDocumentWriter(std::nullopt, [] {
        BusinessWriterDetails d;
        d.businessName = u"Ada Bakes"_s;
        return d;
      }, nullptr, page);
      // The tools row the workspace gives it.
      workspace::WorkspaceToolActions tools;
      for (std::function<void()> *tool : {&tools.bookkeeping, &tools.paymentLink, &tools.invoice, &tools.quotation, &tools.proposal,
                                          &tools.letterhead, &tools.letter, &tools.memo, &tools.createImage})
        *tool = [] {};
      writer->setTools(workspace::workspaceTools(tools, writer));
      column->addWidget(writer);
      column->addStretch(1);
      return page;
    });
    // The shipped catalogue, one module passed and one lesson read, a certificate held and one withdrawn.
    const LookSeed learning = [](talvik::test::AppTestbed &bed, const QString &uid) {
      cloud::local::learning::seedCatalog(bed.cloud().store());
      kit::test::await(bed.admin().doc(u"learnProgress/"_s + uid).set(kit::Map{
          {u"lessons"_s, kit::Map{{u"user-wallet-pin"_s, kit::Map{{u"doneAt"_s, u"2026-12-01T10:00:00Z"_s}}}}},
          {u"modules"_s, kit::Map{{u"user-account"_s, kit::Map{{u"passedAt"_s, u"2026-12-01T10:00:00Z"_s}}}}}}));
      kit::test::await(bed.admin().doc(u"users/"_s + uid).set(
          kit::Map{{u"certificates"_s, kit::List{kit::Map{{u"number"_s, u"TLV-K-000118"_s}, {u"trackId"_s, u"kesu"_s}},
                                                  kit::Map{{u"number"_s, u"TLV-U-000042"_s}, {u"trackId"_s, u"user"_s},
                                                           {u"status"_s, u"revoked"_s}}}}},
          cloud::SetOptions::mergeAll()));
    };
    row("learning home", [](const QString &) { return new LearnHomeScreen; }, learning, [](QWidget *screen) {
      auto *home = static_cast<LearnHomeScreen *>(screen);
      (void)talvik::test::waitUntil([home] { return home->state() == LearnHomeScreen::State::shown; });
      QTest::qWait(500);  // the ring and bars grow to their values
    });
    // A certificate that stands, and a quiz of the shipped bank with one question answered.
    row("learning certificate", [](const QString &) {
      return new LearnCertificateScreen(LearnCertificate::fromMap(kit::Map{{u"number"_s, u"TLV-S-2026-000001"_s}, {u"trackId"_s, u"selling"_s},
                                                                           {u"name"_s, u"Ada Obi"_s}, {u"issuedAt"_s, u"2026-12-01T10:00:00Z"_s},
                                                                           {u"expiresAt"_s, u"2028-12-01T10:00:00Z"_s}}),
                                        u"Certified Talvik Seller"_s);
    });
    row("learning quiz", [](const QString &) {
      LearnModule module;
      module.id = u"selling-shelf"_s;
      module.trackId = u"selling"_s;
      module.title = u"Your shelf"_s;
      return new LearnQuizScreen({std::nullopt, module, {}});
    }, learning, [](QWidget *screen) {
      auto *quiz = static_cast<LearnQuizScreen *>(screen);
      (void)talvik::test::waitUntil([quiz] { return quiz->state() == LearnQuizScreen::State::answering; });
      quiz->choose(1);
    });
    // The selling track's path, its first module, and that module's first lesson.
    const auto sellingTrack = [] {
      return LearnTrack::fromMap(u"selling"_s, cloud::local::learning::shippedCatalog().value(u"learnTracks"_s).asMap().value(u"selling"_s).asMap());
    };
    // The selling track's exam of 40 questions, its three modules passed.
    const LookSeed sellingPassed = [](talvik::test::AppTestbed &bed, const QString &uid) {
      cloud::local::learning::seedCatalog(bed.cloud().store());
      const kit::Map passed{{u"passedAt"_s, u"2026-12-01T10:00:00Z"_s}};
      kit::test::await(bed.admin().doc(u"learnProgress/"_s + uid).set(
          kit::Map{{u"modules"_s, kit::Map{{u"selling-shelf"_s, passed}, {u"selling-team"_s, passed}, {u"selling-money"_s, passed}}}}));
    };
    row("learning exam", [sellingTrack](const QString &) { return new LearnQuizScreen({sellingTrack(), std::nullopt, u"Ada Obi"_s}); },
        sellingPassed, [](QWidget *screen) {
          auto *quiz = static_cast<LearnQuizScreen *>(screen);
          (void)talvik::test::waitUntil([quiz] { return quiz->state() == LearnQuizScreen::State::answering; });
          quiz->choose(0);
        });
    const auto shelfModule = [] {
      return LearnModule::fromMap(u"selling-shelf"_s,
                                  cloud::local::learning::shippedCatalog().value(u"learnModules"_s).asMap().value(u"selling-shelf"_s).asMap());
    };
    const auto waitForPath = [](QWidget *screen) {
      auto *path = static_cast<LearnPathScreen *>(screen);
      (void)talvik::test::waitUntil([path] { return path->state() == LearnPathScreen::State::shown; });
      QTest::qWait(500);  // the ring and bars grow to their values
    };
    row("learning track", [sellingTrack](const QString &) { return new LearnTrackScreen(sellingTrack()); }, learning, waitForPath);
    row("learning module", [sellingTrack, shelfModule](const QString &) { return new LearnModuleScreen(sellingTrack(), shelfModule()); },
        learning, waitForPath);
    row("learning lesson", [sellingTrack, shelfModule](const QString &) {
      const kit::Map lessons = cloud::local::learning::shippedCatalog().value(u"learnLessons"_s).asMap();
      QList<LearnLesson> shelf;
      for (const QString &id : shelfModule().lessonIds) {
        LearnLesson lesson = LearnLesson::fromMap(id, lessons.value(id).asMap());
        for (LearnScreenShot &shot : lesson.screens) shot.url = LearnService::pictureAddress(shot.url);
        shelf << lesson;
      }
      return new LearnLessonScreen({shelf, 0, sellingTrack(), shelfModule()});
    }, learning, [](QWidget *screen) {
      // Its pictures of the screens, from the cloud.
      (void)talvik::test::waitUntil([screen] {
        const QList<AppNetworkImage *> pictures = screen->findChildren<AppNetworkImage *>();
        return !pictures.isEmpty() && std::all_of(pictures.begin(), pictures.end(),
                                                  [](AppNetworkImage *p) { return p->state() == AppNetworkImage::State::loaded; });
      });
    });
    row("partner apply", [](const QString &) { return new PartnerApplyScreen([] {}); });
    // An approved partner three of whose seven people have finished both steps.
    const LookSeed partner = [](talvik::test::AppTestbed &bed, const QString &uid) {
      kit::test::await(bed.admin().doc(u"partners/look"_s).set(kit::Map{
          {u"ownerUid"_s, uid}, {u"status"_s, u"active"_s}, {u"type"_s, u"lga"_s}, {u"state"_s, u"Lagos"_s}, {u"lga"_s, u"Ikeja"_s},
          {u"referralCode"_s, u"ADA123"_s}, {u"referralLink"_s, u"https://talvik.app/r/ADA123"_s}}));
      for (int i = 0; i < 2; ++i)
        kit::test::await(bed.admin().doc(u"partnerReferrals/look%1"_s.arg(i)).set(kit::Map{{u"uid"_s, u"look%1"_s.arg(i)}, {u"partnerId"_s, u"look"_s}}));
      kit::test::await(bed.admin().doc(u"walletTransactions/look1"_s).set(kit::Map{
          {u"uid"_s, u"look0"_s}, {u"direction"_s, u"credit"_s}, {u"type"_s, u"funding"_s}, {u"status"_s, u"completed"_s},
          {u"amountKobo"_s, 60000}, {u"createdAt"_s, u"2026-12-01T10:00:00Z"_s}}));
      kit::test::await(bed.admin().doc(u"walletTransactions/look2"_s).set(kit::Map{
          {u"uid"_s, u"look0"_s}, {u"direction"_s, u"debit"_s}, {u"type"_s, u"airtime"_s}, {u"status"_s, u"completed"_s},
          {u"amountKobo"_s, 20000}, {u"createdAt"_s, u"2026-12-01T11:00:00Z"_s}}));
    };
    row("partner card", [](const QString &) { return new PartnerProfileCard; }, partner, [](QWidget *screen) {
      auto *card = static_cast<PartnerProfileCard *>(screen);
      (void)talvik::test::waitUntil([card] { return card->loaded(); });
    });
    // The shelf of Ada's shop: two headings, a low good, one out, a hidden one and a service.
    const LookSeed shelf = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const QString base = u"businessProfiles/"_s + uid;
      kit::test::await(bed.admin().doc(base).set(kit::Map{{u"businessName"_s, u"Ada Stores"_s}}));
      kit::test::await(bed.admin().doc(base + u"/categories/h1"_s).set(kit::Map{{u"name"_s, u"Drinks"_s}, {u"order"_s, 0}}));
      kit::test::await(bed.admin().doc(base + u"/categories/h2"_s).set(kit::Map{{u"name"_s, u"Grains"_s}, {u"order"_s, 1}}));
      const QString counted = kit::isoUtc(kit::Clock::nowUtc());
      const QList<kit::Map> products{
          {{u"name"_s, u"Malt, 33cl bottle"_s}, {u"priceKobo"_s, 50000}, {u"categoryId"_s, u"h1"_s}, {u"category"_s, u"Drinks"_s},
           {u"unit"_s, u"bottle"_s}, {u"packOf"_s, 24}, {u"packName"_s, u"crate"_s}, {u"stockQty"_s, 3}, {u"stockUpdatedAt"_s, counted}},
          {{u"name"_s, u"Zobo"_s}, {u"priceKobo"_s, 30000}, {u"categoryId"_s, u"h1"_s}, {u"category"_s, u"Drinks"_s},
           {u"stockQty"_s, 0}, {u"stockUpdatedAt"_s, counted}},
          {{u"name"_s, u"Rice, long grain"_s}, {u"priceKobo"_s, 7500000}, {u"categoryId"_s, u"h2"_s}, {u"category"_s, u"Grains"_s},
           {u"unit"_s, u"bag"_s}, {u"description"_s, u"50 kg, stone-free"_s}, {u"stockQty"_s, 14}, {u"stockUpdatedAt"_s, counted}},
          {{u"name"_s, u"Old beans"_s}, {u"priceKobo"_s, 120000}, {u"categoryId"_s, u"h2"_s}, {u"category"_s, u"Grains"_s},
           {u"available"_s, false}},
          {{u"name"_s, u"Delivery in Yaba"_s}, {u"priceKobo"_s, 150000}, {u"kind"_s, u"service"_s}}};
      for (int i = 0; i < products.size(); ++i)
        kit::test::await(bed.admin().doc(base + u"/menu/p%1"_s.arg(i)).set(products.at(i)));
    };
    row("shelf", [](const QString &uid) { return new BusinessProductsScreen(PayableBusiness{uid, u"Ada Stores"_s, {}, {}, {}}); }, shelf,
        [](QWidget *screen) {
          auto *s = static_cast<BusinessProductsScreen *>(screen);
          (void)talvik::test::waitUntil([s] { return s->state() == u"list"_s && s->visibleProducts().size() == 5; });
        });
    // The counter's product grid over Ada's shelf, and the daily close card.
    row("counter item picker", [](const QString &uid) {
      QList<ProductItem> items;
      const QString counted = kit::isoUtc(kit::Clock::nowUtc());
      items << ProductItem::fromMap(u"p0"_s, {{u"name"_s, u"Malt, 33cl bottle"_s}, {u"priceKobo"_s, 50000}, {u"categoryId"_s, u"h1"_s},
                                              {u"stockQty"_s, 3}, {u"stockUpdatedAt"_s, counted}})
            << ProductItem::fromMap(u"p1"_s, {{u"name"_s, u"Zobo"_s}, {u"priceKobo"_s, 30000}, {u"categoryId"_s, u"h1"_s},
                                              {u"stockQty"_s, 0}, {u"stockUpdatedAt"_s, counted}})
            << ProductItem::fromMap(u"p2"_s, {{u"name"_s, u"Rice, long grain, 50 kg bag"_s}, {u"priceKobo"_s, 7500000},
                                              {u"categoryId"_s, u"h2"_s}, {u"stockQty"_s, 14}, {u"stockUpdatedAt"_s, counted}})
            // A photo and a count beside a large price leave the price the least room.
            << ProductItem::fromMap(u"p3"_s, {{u"name"_s, u"Generator, 2.5 kVA"_s}, {u"priceKobo"_s, 7800000},
                                              {u"categoryId"_s, u"h2"_s}, {u"stockQty"_s, 12}, {u"stockUpdatedAt"_s, counted},
                                              {u"imageUrl"_s, u"http://127.0.0.1:9/generator.jpg"_s}});
      return new CounterItemPicker(uid, items, {{u"h1"_s, u"Drinks"_s, 0}, {u"h2"_s, u"Grains"_s, 1}}, {});
    }, shelf);
    row("shelf report card", [](const QString &uid) { return new ShelfReportCard(uid); }, shelf);
    // Ada's counter on a shared device, a sale refused after it waited offline, and her business account.
    const LookSeed counter = [shelf](talvik::test::AppTestbed &bed, const QString &uid) {
      shelf(bed, uid);
      kit::test::await(bed.admin().doc(u"businesses/"_s + uid).set(kit::Map{
          {u"businessName"_s, u"Ada Stores"_s},
          {u"virtualAccount"_s, kit::Map{{u"accountNumber"_s, u"0123456789"_s}, {u"bankName"_s, u"Wema Bank"_s}}}}));
      QueuedSale late;
      late.clientSaleId = u"lookLate"_s;
      late.businessId = uid;
      late.lines = {CounterLine{u""_s, u"Malt, 33cl bottle"_s, 50000, 6}};
      late.soldAt = kit::Clock::now().addDays(-40);
      late.actorUid = uid;
      CounterQueue::instance().load(uid);
      CounterQueue::instance().add(late);
    };
    const auto openCounter = [](const QString &uid) { return new CounterScreen(uid, u"Ada Stores"_s, true); };
    const auto pick = [](CounterScreen *c) {
      (void)talvik::test::waitUntil([c] { return !c->picker()->shownItems().isEmpty(); });
      c->add(CounterLine{u"p2"_s, u"Rice, long grain"_s, 7500000, 1});
    };
    row("counter", openCounter, counter, [pick](QWidget *screen) {
      auto *c = static_cast<CounterScreen *>(screen);
      (void)talvik::test::waitUntil([c] { return !c->refusedSales().isEmpty(); });
      c->state().setShared(true);
      pick(c);
    });
    row("counter business account", openCounter, counter, [pick](QWidget *screen) {
      auto *c = static_cast<CounterScreen *>(screen);
      pick(c);
      c->chargeButton()->click();
      (void)talvik::test::waitUntil([c] { return c->viewKey().startsWith(u"wait-"_s); });
    });
    // The two sheets on their own, each over a counter kept out of sight.
    row("counter refused sales", [](const QString &uid) {
      auto *page = new QWidget;
      auto *c = new CounterScreen(uid, u"Ada Stores"_s, true, {}, page);
      c->hide();
      auto *column = new QVBoxLayout(page);
      column->addWidget(new CounterRefusedSheet(c, page));
      return page;
    }, counter, [](QWidget *page) {
      auto *c = page->findChild<CounterScreen *>();
      auto *sheet = page->findChild<CounterRefusedSheet *>();
      (void)talvik::test::waitUntil([c, sheet] { return !c->refusedSales().isEmpty() && sheet->shownTexts().contains(u"₦3,000.00"_s); });
    });
    row("counter today's sales", [](const QString &uid) {
      auto *page = new QWidget;
      auto *c = new CounterScreen(uid, u"Ada Stores"_s, true, {}, page);
      c->hide();
      auto *column = new QVBoxLayout(page);
      column->addWidget(new CounterTodaySheet(c, page));
      return page;
    }, counter, [pick](QWidget *page) {
      auto *c = page->findChild<CounterScreen *>();
      pick(c);
      c->chargeButton()->click();
      (void)talvik::test::waitUntil([c] { return c->viewKey().startsWith(u"wait-"_s); });
      CounterSale paid = *c->state().sale;
      paid.saleId = u"lookPaid"_s;
      paid.status = u"paid"_s;
      page->findChild<CounterTodaySheet *>()->setSales(QList<CounterSale>{*c->state().sale, paid});
    });
    row("product editor", [](const QString &uid) {
      const ProductItem item = ProductItem::fromMap(u"p0"_s, {{u"name"_s, u"Malt, 33cl bottle"_s}, {u"priceKobo"_s, 50000},
                                                              {u"categoryId"_s, u"h1"_s}, {u"unit"_s, u"bottle"_s}, {u"packOf"_s, 24},
                                                              {u"packName"_s, u"crate"_s}, {u"sku"_s, u"TV-MALT33"_s},
                                                              {u"barcodes"_s, kit::List{u"5449000000996"_s}}, {u"stockQty"_s, 3}});
      auto *scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setWidget(new ProductEditor(uid, item, ProductService(), {{u"h1"_s, u"Drinks"_s, 0}, {u"h2"_s, u"Grains"_s, 1}}));
      return scroll;
    }, shelf);
    // Ada's team: herself, a manager with the right to withdraw, staff invited; a gold plan until May.
    const LookSeed team = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&](const QString &path, const kit::Map &data) {
        bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
      };
      put(u"businessProfiles/"_s + uid, {{"businessName", "Ada Stores"}, {"address", "12 Broad Street, Lagos"},
                                          {"kycStatus", "rejected"}});
      put(u"businessProfiles/%1/private/verification"_s.arg(uid), {{"kycReviewNote", "The CAC certificate is unreadable."}});
      put(u"businessPlans/"_s + uid, {{"plan", "gold"}, {"seats", 10}, {"expiresAt", "2027-05-20T10:00:00Z"}});
      const QString bola = bed.ensureAccount(u"bola"_s), cy = bed.ensureAccount(u"cy"_s), dee = bed.ensureAccount(u"dee"_s);
      put(u"users/"_s + uid, {{"displayName", "Ada Obi"}, {"username", "ada_obi"}});
      put(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bola_ade"}});
      put(u"users/"_s + cy, {{"displayName", "Cy Nwosu"}, {"username", "cy"}});
      const auto member = [&](const QString &business, const QString &who, const char *role, const char *status, const char *name) {
        put(u"businessMembers/%1/roster/%2"_s.arg(business, who),
            {{"uid", who}, {"role", role}, {"status", status}, {"businessName", name}, {"invitedByName", "Dee Musa"},
             {"canWithdraw", QString::fromLatin1(role) == u"manager"_s}, {"addedAt", kit::isoUtc(kit::Clock::nowUtc())}});
      };
      member(uid, uid, "owner", "active", "Ada Stores");
      member(uid, bola, "manager", "active", "Ada Stores");
      member(uid, cy, "staff", "invited", "Ada Stores");
      member(dee, uid, "manager", "invited", "Dee's Kitchen");
    };
    row("business team", [](const QString &uid) { return new BusinessTeamScreen(uid, u"Ada Stores"_s); }, team,
        [](QWidget *screen) { (void)talvik::test::waitUntil([screen] { return static_cast<BusinessTeamScreen *>(screen)->team().size() == 3; }); });
    row("add team member", [](const QString &uid) { return new AddTeamMemberScreen(uid); }, team, [](QWidget *screen) {
      auto *add = static_cast<AddTeamMemberScreen *>(screen);
      QTest::keyClicks(add->searchField(), u"bo"_s);
      (void)talvik::test::waitUntil([add] { return !add->isSearching() && !add->results().isEmpty(); });
    });
    row("business plans", [](const QString &) {
      return new BusinessPlansScreen(u"Ada Stores"_s,
                                     BusinessPlan::fromMap(kit::Map{{"plan", "gold"}, {"seats", 10}, {"expiresAt", "2027-05-20T10:00:00Z"}},
                                                           QDateTime::currentDateTime()));
    }, {}, [](QWidget *screen) { (void)talvik::test::waitUntil([screen] { return !static_cast<BusinessPlansScreen *>(screen)->options().isEmpty(); }); });
    row("team invitations", [](const QString &) { return new NotificationsScreen; }, team,
        [](QWidget *screen) { (void)talvik::test::waitUntil([screen] { return screen->findChild<QWidget *>(u"inviteCard"_s) != nullptr; }); });
    // The workspace with its details saved, its business wallet on, a month's sales and what Kesu wrote.
    const LookSeed workspaceSeed = [team](talvik::test::AppTestbed &bed, const QString &uid) {
      team(bed, uid);
      const auto put = [&](const QString &path, const kit::Map &data) {
        bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
      };
      put(u"aiBusinessProfiles/"_s + uid, {{"businessName", "Ada Stores"}, {"industry", "Catering"}, {"contactPhone", "+234 803 123 4567"},
                                            {"contactEmail", "hello@adastores.ng"}, {"address", "12 Broad Street, Lagos"},
                                            {"brandColorHex", "0F7A46"}, {"documentFont", "lora"}});
      const QString now = kit::isoUtc(kit::Clock::nowUtc());
      put(u"businesses/"_s + uid, {{"ownerUid", uid}, {"consentedAt", now}, {"balanceKobo", 4550000},
                                   {"virtualAccount", kit::Map{{"accountNumber", "9012345678"}, {"bankName", "Wema Bank"}}}});
      put(u"businessWallets/"_s + uid, {{"balanceKobo", 4550000}, {"heldKobo", 50000}, {"updatedAt", now}});
      put(u"businessTransactions/lookIn"_s, {{"businessId", uid}, {"isInflow", true}, {"type", "inflow"}, {"amountKobo", 8000000}, {"createdAt", now}});
      put(u"businessTransactions/lookOut"_s, {{"businessId", uid}, {"isInflow", false}, {"type", "outflow"}, {"amountKobo", 3450000}, {"createdAt", now}});
      put(u"aiBusinessOperations/%1/records/look1"_s.arg(uid),
          {{"type", "Invoice"}, {"request", "20 trays of jollof rice for Chidi's party at ₦4,500 each"}, {"result", "INVOICE"},
           {"createdBy", uid}, {"createdAt", kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc())}});
    };
    row("business workspace", [](const QString &) { return new KesuBusinessContextScreen(std::nullopt); }, workspaceSeed,
        [](QWidget *screen) {
          auto *w = static_cast<KesuBusinessContextScreen *>(screen);
          (void)talvik::test::waitUntil([w] { return !w->isLoading() && w->nameField()->text() == u"Ada Stores"_s; });
          (void)talvik::test::waitUntil([w] { return w->findChild<QWidget *>(u"walletCardAccount"_s) != nullptr; });
        });
    // The month's money in and out from the ledger, named as the health and reports screens name them.
    row("performance this month", [](const QString &uid) {
          // At the top of a page, as the operations tab stacks it.
          auto *page = new QWidget;
          auto *column = new QVBoxLayout(page);
          column->addWidget(new workspace::CashbookOverview(uid, [] {}, page));
          column->addStretch(1);
          return page;
        }, workspaceSeed,
        [](QWidget *screen) {
          auto *card = screen->findChild<workspace::CashbookOverview *>();
          (void)talvik::test::waitUntil([card] { return card->figure(u"Money in"_s) == u"₦80,000.00"_s; });
        });
    row("business workspace, details", [](const QString &) { return new KesuBusinessContextScreen(std::nullopt); }, workspaceSeed,
        [](QWidget *screen) {
          auto *w = static_cast<KesuBusinessContextScreen *>(screen);
          (void)talvik::test::waitUntil([w] { return !w->isLoading(); });
          w->setSegment(1);
          // The segment's page lays out once it shows.
          (void)talvik::test::waitUntil([w] { return w->verification()->isVisible(); });
          QTest::qWait(100);
        });
    // A long address, a payment line and a description written over several lines.
    row("business workspace, long details", [](const QString &) { return new KesuBusinessContextScreen(std::nullopt); },
        workspaceSeed, [](QWidget *screen) {
          auto *w = static_cast<KesuBusinessContextScreen *>(screen);
          (void)talvik::test::waitUntil([w] { return !w->isLoading(); });
          w->setSegment(1);
          (void)talvik::test::waitUntil([w] { return w->verification()->isVisible(); });
          w->paymentField()->setText(u"GTBank 0123456789, Ada Stores Ltd; or Wema Bank 9012345678 for transfers from abroad"_s);
          w->descriptionField()->setText(u"Party trays of jollof, fried rice and small chops for weddings, birthdays and office "
                                         "events across Lagos, delivered hot."_s);
          w->addressField()->setText(u"Shop 14, Block C, Tejuosho Ultra Modern Market, Ojuelegba Road, Yaba, Lagos"_s);
          // The form scrolled to the fields, as a person editing them would see it.
          QTest::qWait(100);
          for (QWidget *up = w->addressField()->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
              area->ensureWidgetVisible(w->addressField(), 0, 60);
              break;
            }
          QTest::qWait(50);
        });
    row("business workspace, gold", [](const QString &) { return new KesuBusinessContextScreen(std::nullopt); },
        [](talvik::test::AppTestbed &bed, const QString &uid) {
          bed.cloud().store().commit({cloud::local::Write::set(u"businessProfiles/"_s + uid,
                                                               {{"businessName", "Ada Stores"}, {"kycStatus", "approved"},
                                                                {"status", "verified"}, {"verificationLevel", "gold"}},
                                                               true)},
                                     cloud::local::Caller::serverRights());
        },
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] {
            auto *w = static_cast<KesuBusinessContextScreen *>(screen);
            return w->badge() && w->badge()->badge()->isShown();
          });
        });
    // Business chats, product sharing, the businesses of a profile and the business look.
    const LookSeed businessChat = [](talvik::test::AppTestbed &bed, const QString &uid) {
      seeded = &bed;
      lookSeedPeople(bed, uid);
      const QString bola = bed.ensureAccount(u"bola"_s);
      const QString now = kit::isoLocal(kit::Clock::now());
      kit::test::await(bed.admin().doc(u"businessProfiles/"_s + bola).set(kit::Map{{u"businessName"_s, u"Bola Tailors"_s}, {u"status"_s, u"verified"_s}}));
      kit::test::await(bed.admin().doc(u"businessProfiles/"_s + uid).set(kit::Map{{u"businessName"_s, u"Ada Stores"_s}, {u"status"_s, u"verified"_s}}));
      kit::test::await(bed.admin().doc(u"users/"_s + uid).set(
          kit::Map{{u"businessLinks"_s, kit::List{kit::Map{{u"businessId"_s, bola}, {u"role"_s, u"manager"_s}}}}}, cloud::SetOptions::mergeAll()));
      kit::test::await(bed.admin().doc(u"chats/b1"_s).set(kit::Map{
          {u"participants"_s, kit::List{uid, bola}}, {u"isGroup"_s, true}, {u"kind"_s, u"business"_s}, {u"businessId"_s, bola},
          {u"customerId"_s, uid}, {u"groupName"_s, u"Bola Tailors"_s}, {u"lastMessage"_s, u"Ankara, 6 yards"_s}, {u"lastMessageTime"_s, now}}));
      const QList<kit::Map> said{
          {{u"senderId"_s, uid}, {u"senderDisplayName"_s, u"Ada Obi"_s}, {u"text"_s, u"Do you have Ankara in blue?"_s}},
          {{u"senderId"_s, bola}, {u"senderIdentityType"_s, u"business"_s}, {u"senderBusinessId"_s, bola},
           {u"senderDisplayName"_s, u"Bola Tailors"_s}, {u"senderBusinessVerified"_s, true}, {u"senderStaffName"_s, u"Bola Ade"_s},
           {u"text"_s, u"Ankara, 6 yards - ₦18,500.00\nBola Tailors on Talvik. Tap Buy now to pay with your wallet."_s},
           {u"productRef"_s, kit::Map{{u"businessId"_s, bola}, {u"businessName"_s, u"Bola Tailors"_s}, {u"itemId"_s, u"ankara6"_s},
                                      {u"name"_s, u"Ankara, 6 yards"_s}, {u"priceKobo"_s, 1850000}, {u"imageUrl"_s, u""_s}}}}};
      for (int i = 0; i < said.size(); ++i) {
        kit::Map m = said.at(i);
        const QDateTime at = kit::Clock::now().addSecs(-60 * (said.size() - i));
        m.insert(u"type"_s, u"text"_s);
        m.insert(u"timestamp"_s, kit::isoLocal(at));
        m.insert(u"serverTime"_s, kit::Timestamp::fromDateTime(at));
        m.insert(u"status"_s, u"read"_s);
        kit::test::await(bed.admin().doc(u"chats/b1/messages/p%1"_s.arg(i)).set(m));
      }
    };
    row("business chat with a product", [](const QString &) {
      return new ChatScreen(u"b1"_s, UserModel::fromMap({{"uid", "b1"}, {"displayName", "Bola Tailors"}, {"email", "2 members"}}), true);
    }, businessChat);
    // The kinds a business sends into a chat, each with its line.
    row("send a business document", [](const QString &) {
      return new ChatScreen(u"b1"_s, UserModel::fromMap({{"uid", "b1"}, {"displayName", "Bola Tailors"}, {"email", "2 members"}}), true);
    }, businessChat, [](QWidget *screen) {
      kit::detach(static_cast<ChatScreen *>(screen)->sendBusinessDocument(), "look.documentKinds");
      (void)talvik::test::waitUntil([screen] {
        auto *sheet = screen->window()->findChild<QWidget *>(u"documentKindSheet"_s);
        return sheet && sheet->isVisible();
      });
      QTest::qWait(300);
    });
    row("message a customer", [](const QString &uid) { return new BusinessNewChatScreen(uid, u"Ada Stores"_s); }, people,
        [](QWidget *screen) {
          auto *s = static_cast<BusinessNewChatScreen *>(screen);
          QTest::keyClicks(screen->findChild<QLineEdit *>(u"customerSearch"_s), u"bola"_s);
          (void)talvik::test::waitUntil([s] { return !s->isSearching() && !s->shownIds().isEmpty(); });
        });
    row("product share sheet", [](const QString &uid) {
      ProductItem item = ProductItem::fromMap(u"p0"_s, {{u"name"_s, u"Malt, 33cl bottle"_s}, {u"priceKobo"_s, 50000}});
      return new ProductShareSheet(uid, u"Ada Stores"_s, item, nullptr);
    });
    row("profile businesses", [](const QString &uid) {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      column->addWidget(new ProfileBusinessesSection(uid, true));
      column->addStretch(1);
      return page;
    }, businessChat, [](QWidget *screen) {
      auto *section = screen->findChild<ProfileBusinessesSection *>();
      (void)talvik::test::waitUntil([section] { return section->rowNames().size() == 2; });
    });
    row("business kit", [](const QString &) {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      auto *plainText = new QLabel(u"Cash book: ₦245,000.00 in, ₦61,500.00 out this week"_s);
      plainText->setWordWrap(true);
      column->addWidget(new BusinessCard(plainText));
      auto *heroText = new QLabel(u"Business wallet ₦1,250,000.00"_s);
      kit::setThemedStyleSheet(heroText, [](const kit::ThemeData &) { return u"color: white; font-weight: 700;"_s; });
      column->addWidget(new BusinessCard(heroText, 20, true));
      auto *tiles = new QHBoxLayout;
      tiles->addWidget(new BusinessTile(new QLabel(u"Invoice INV-2026-A1B2C3"_s), [] {}));
      tiles->addStretch(1);
      column->addLayout(tiles);
      column->addWidget(new BusinessPrimaryButton(u"Create with Kesu"_s, u"auto_awesome"_s, [] {}));
      column->addWidget(new BusinessPrimaryButton(u"Kesu is preparing it..."_s, u"auto_awesome"_s, [] {}, true));
      auto *field = new QLineEdit;
      businessFieldDecoration(field, u"Search invoices by customer or number"_s);
      column->addWidget(field);
      column->addStretch(1);
      return page;
    });
    // The public side of businesses: three verified shops, Ada following one; Ada's own has products
    // with a few left and one sold out.
    const LookSeed storefronts = [shelf](talvik::test::AppTestbed &bed, const QString &uid) {
      shelf(bed, uid);
      for (const char *on : {"p0", "p1", "p2", "p4"})
        kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/%2"_s.arg(uid, QLatin1String(on)))
                             .set(kit::Map{{u"available"_s, true}}, cloud::SetOptions::mergeAll()));
      kit::test::await(bed.admin().doc(u"businessProfiles/"_s + uid).set(
          kit::Map{{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Stores"_s}, {u"address"_s, u"1 Marina, Lagos Island"_s},
                   {u"phoneNumber"_s, u"0803 000 1111"_s}, {u"category"_s, u"Groceries"_s},
                   {u"description"_s, u"Drinks, grains and deliveries around Yaba."_s}, {u"website"_s, u"adastores.ng"_s},
                   {u"contactEmail"_s, u"hello@adastores.ng"_s}},
          cloud::SetOptions::mergeAll()));
      kit::test::await(bed.admin().doc(u"businessProfiles/bizBola"_s).set(
          kit::Map{{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Bola's Tailoring"_s}, {u"address"_s, u"22 Herbert Macaulay Way, Yaba"_s}}));
      kit::test::await(bed.admin().doc(u"businessProfiles/bizCy"_s).set(
          kit::Map{{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Cy Prints"_s}}));
      const QString now = kit::isoLocal(kit::Clock::now());
      kit::test::await(bed.admin().doc(u"users/%1/followingBusinesses/bizCy"_s.arg(uid)).set(kit::Map{{u"businessId"_s, u"bizCy"_s}, {u"createdAt"_s, now}}));
      kit::test::await(bed.admin().doc(u"businessProfiles/%1/followers/bizCy"_s.arg(uid)).set(kit::Map{{u"followerId"_s, u"bizCy"_s}, {u"createdAt"_s, now}}));
    };
    row("business directory", [](const QString &) { return new BusinessDirectoryScreen; }, storefronts, [](QWidget *screen) {
      auto *s = static_cast<BusinessDirectoryScreen *>(screen);
      (void)talvik::test::waitUntil([s] { return s->state() == u"list"_s && s->rowTexts().size() == 5; });
    });
    row("business page", [](const QString &uid) {
      return new BusinessPageScreen(PayableBusiness{uid, u"Ada Stores"_s, u"1 Marina, Lagos Island"_s, u"0803 000 1111"_s, {}});
    }, storefronts, [](QWidget *screen) {
      auto *s = static_cast<BusinessPageScreen *>(screen);
      (void)talvik::test::waitUntil([s] { return s->statusLine().contains(u"follower"_s) && s->menuSection()->isVisible(); });
    });
    row("public business profile", [](const QString &uid) { return new PublicBusinessProfileScreen(uid); }, storefronts,
        [](QWidget *screen) {
          auto *s = static_cast<PublicBusinessProfileScreen *>(screen);
          (void)talvik::test::waitUntil([s] { return s->state() == u"shown"_s; });
        });
    // Goods in with a delivery line of cartons at a cost, its line editor, and a stock count under way.
    const auto lookShelfGoods = [] {
      QList<ProductItem> goods;
      goods << ProductItem::fromMap(u"p0"_s, {{u"name"_s, u"Malt, 33cl bottle"_s}, {u"priceKobo"_s, 50000}, {u"categoryId"_s, u"h1"_s},
                                              {u"unit"_s, u"bottle"_s}, {u"packOf"_s, 24}, {u"packName"_s, u"crate"_s},
                                              {u"stockQty"_s, 3}, {u"stockUpdatedAt"_s, u"2026-01-15T10:00:00Z"_s}})
            << ProductItem::fromMap(u"p2"_s, {{u"name"_s, u"Rice, long grain"_s}, {u"priceKobo"_s, 7500000}, {u"categoryId"_s, u"h2"_s},
                                              {u"unit"_s, u"bag"_s}, {u"stockQty"_s, 14}, {u"stockUpdatedAt"_s, u"2026-01-15T10:00:00Z"_s}})
            << ProductItem::fromMap(u"p5"_s, {{u"name"_s, u"Zobo"_s}, {u"priceKobo"_s, 30000}});
      return goods;
    };
    row("goods in", [lookShelfGoods](const QString &uid) { return new GoodsInScreen(uid, u"Ada Stores"_s, lookShelfGoods()); }, shelf,
        [lookShelfGoods](QWidget *screen) {
          auto *g = static_cast<GoodsInScreen *>(screen);
          kit::detach(g->addLine(lookShelfGoods().first()), "look");
          GoodsInLineEditor *editor = nullptr;
          (void)talvik::test::waitUntil([&] { return (editor = screen->window()->findChild<GoodsInLineEditor *>()) != nullptr; });
          if (!editor) return;
          editor->quantityField()->setText(u"3"_s);
          editor->costField()->setText(u"150"_s);
          editor->saveButton()->click();
          (void)talvik::test::waitUntil([g] { return g->rowTexts().size() == 1; });
          g->supplierField()->setText(u"Ade Distributors"_s);
        });
    row("goods in line", [lookShelfGoods](const QString &uid) {
      return new GoodsInLineEditor(lookShelfGoods().first(), std::nullopt, std::nullopt, uid);
    });
    row("stock count", [lookShelfGoods](const QString &uid) {
      return new StockCountScreen(uid, lookShelfGoods(), {{u"h1"_s, u"Drinks"_s, 0}, {u"h2"_s, u"Grains"_s, 1}});
    }, shelf, [lookShelfGoods](QWidget *screen) {
      auto *c = static_cast<StockCountScreen *>(screen);
      c->fieldFor(lookShelfGoods().at(0))->setText(u"1"_s);
      c->fieldFor(lookShelfGoods().at(1))->setText(u"16"_s);
    });
    // The business wallet: its card with a last payment, "Get paid" with a backup number, the payment
    // link of a verified business, paying it, and its received payments.
    row("business wallet card", [](const QString &uid) {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      BusinessWalletCard::Inputs in{u"Ada Stores"_s, uid, u"5012345678"_s, u"Talvik Local Bank"_s,
                                    u"TLB Payments Limited / Ada Stores"_s, qint64(150000),
                                    kit::Clock::now().addSecs(-600), false};
      column->addWidget(new BusinessWalletCard(in));
      column->addWidget(new BusinessWalletCard(BusinessWalletCard::Inputs{u"Ada Stores"_s, uid, {}, {}, {}, {}, {}, true}));
      column->addStretch(1);
      return page;
    });
    row("get paid", [](const QString &uid) {
      return new MoneyInSheet({u"5012345678"_s, u"4012345678"_s, {}, u"Talvik Local Bank"_s, uid, u"Ada Stores"_s, uid,
                               u"TLB Payments Limited / Ada Stores"_s});
    }, storefronts);
    row("payment link", [](const QString &uid) { return new PaymentLinkScreen(uid, u"Ada Stores"_s); }, storefronts,
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] { return screen->findChild<QLabel *>(u"heroName"_s)->isVisible(); });
        });
    // With an amount and a purpose fixed: the round QR follows them.
    row("payment link, fixed amount", [](const QString &uid) { return new PaymentLinkScreen(uid, u"Ada Stores"_s); }, storefronts,
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] { return screen->findChild<QLabel *>(u"heroName"_s)->isVisible(); });
          QTest::keyClicks(screen->findChild<QLineEdit *>(u"linkAmount"_s), u"1,500"_s);
          QTest::keyClicks(screen->findChild<QLineEdit *>(u"linkPurpose"_s), u"2 bags of rice"_s);
        });
    row("pay a business", [](const QString &uid) {
      return new PayBusinessScreen(PayableBusiness{uid, u"Ada Stores"_s, u"1 Marina, Lagos Island"_s, {}, {}});
    }, storefronts, [](QWidget *screen) { QTest::keyClicks(screen->findChild<QLineEdit *>(u"payAmount"_s), u"2,500"_s); });
    row("pay a business, choosing", [](const QString &) { return new PayBusinessScreen(); }, storefronts, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return screen->findChild<QPushButton *>(u"business:bizBola"_s) != nullptr; });
    });
    row("payments received", [](const QString &uid) {
      return new BusinessPaymentsScreen(PayableBusiness{uid, u"Ada Stores"_s, {}, {}, {}});
    }, [storefronts](talvik::test::AppTestbed &bed, const QString &uid) {
      storefronts(bed, uid);
      for (int i = 0; i < 3; ++i)
        kit::test::await(bed.admin().doc(u"businessWalletTransactions/look%1"_s.arg(i)).set(kit::Map{
            {u"businessId"_s, uid}, {u"direction"_s, u"credit"_s}, {u"amountKobo"_s, 150000 + i * 50},
            {u"reference"_s, u"TLV-LOOK%1"_s.arg(i)}, {u"createdAt"_s, u"2026-03-0%1T13:07:00.000Z"_s.arg(i + 1)}}));
    }, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return !screen->findChildren<QPushButton *>().isEmpty(); });
    });
    // The business wallet's home before it is on, money out with a person chosen, the purpose sheet, an
    // outflow's details, the history with money in and out, and a hand entry of money out.
    row("business wallet consent", [](const QString &uid) { return new BusinessWalletConsentScreen(u"Ada Stores"_s, uid); },
        storefronts, [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] { return !static_cast<BusinessWalletConsentScreen *>(screen)->isLoading(); });
        });
    row("money out", [](const QString &uid) { return new BusinessMoneyOutScreen(uid); }, storefronts, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return screen->findChild<QLineEdit *>(u"moneyOutSearch"_s) != nullptr; });
    });
    row("outflow purpose", [](const QString &) { return new MoneyOutSheet(480000, 1000); }, {}, [](QWidget *screen) {
      screen->findChild<QPushButton *>(u"purpose:emergency"_s)->click();
    });
    row("outflow details", [](const QString &uid) {
      return new OutflowDetailsSheet(BusinessLedgerEntry::fromMap(
          u"look"_s, {{"businessId", uid}, {"direction", "debit"}, {"amountKobo", 250000}, {"purpose", "supplier"},
                      {"description", "Payment to Bola Ade"}, {"counterparty", "Bola Ade"}, {"method", "wallet_transfer"},
                      {"narration", "Rice for the week"}, {"createdAt", "2026-03-02T13:07:00.000Z"}}));
    }, {}, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return !static_cast<OutflowDetailsSheet *>(screen)->isLoading(); });
    });
    row("money in and out", [](const QString &uid) { return new BusinessTransactionHistoryScreen(uid); },
        [storefronts](talvik::test::AppTestbed &bed, const QString &uid) {
          storefronts(bed, uid);
          const QString now = kit::isoUtc(kit::Clock::nowUtc());
          const QList<kit::Map> entries{
              {{"direction", "credit"}, {"amountKobo", 150050}, {"counterparty", "Walk-in"}, {"source", "manual"}, {"paidBy", "cash"}},
              {{"direction", "debit"}, {"amountKobo", 500000}, {"description", "Payment to Bola Ade"}, {"purpose", "supplier"},
               {"narration", "Rice for the week"}, {"source", "business_spend"}},
              {{"direction", "credit"}, {"amountKobo", 2000000}, {"counterparty", "Kemi Stores"}, {"frozenKobo", 30000},
               {"source", "bank_transfer"}}};
          int i = 0;
          for (kit::Map e : entries) {
            e.insert(u"businessId"_s, uid);
            e.insert(u"createdAt"_s, now);
            kit::test::await(bed.admin().doc(u"businessTransactions/look%1"_s.arg(i++)).set(e));
          }
        },
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] { return screen->findChild<QWidget *>(u"historyList"_s) != nullptr; });
        });
    row("hand entry of money out", [](const QString &) { return new ManualEntrySheet(false); }, {}, [](QWidget *screen) {
      screen->findChild<QPushButton *>(u"chip:supplier"_s)->click();
    });
    // A business's health and its reports over a month of books, with an alert.
    const auto books = [](talvik::test::AppTestbed &bed, const QString &uid) {
      kit::test::await(bed.admin().doc(u"businessProfiles/"_s + uid).set(kit::Map{{u"businessName"_s, u"Ada Stores"_s}}));
      kit::test::await(bed.admin().doc(u"businesses/"_s + uid).set(kit::Map{{u"balanceKobo"_s, 900000}}));
      for (int i = 0; i < 14; ++i)
        kit::test::await(bed.admin().doc(u"businessTransactions/look%1"_s.arg(i)).set(kit::Map{
            {u"businessId"_s, uid}, {u"direction"_s, i % 3 ? u"credit"_s : u"debit"_s}, {u"isInflow"_s, i % 3 != 0},
            {u"amountKobo"_s, 250000 + i * 1000}, {u"purpose"_s, i % 2 ? u"supplier"_s : u"emergency"_s},
            {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc().addSecs(-qint64(i) * 2 * 86400 - 600))}}));
      kit::test::await(bed.admin().doc(u"businessAlerts/"_s + uid + u"_look"_s).set(kit::Map{
          {u"businessId"_s, uid}, {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}, {u"severity"_s, u"warning"_s},
          {u"title"_s, u"Emergency withdrawal"_s}, {u"body"_s, u"₦2,500.00 went out as an emergency."_s}, {u"read"_s, false}}));
    };
    const auto booksShown = [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return screen->findChild<BusinessCard *>() != nullptr; });
    };
    row("business health", [](const QString &uid) { return new BusinessHealthScreen(uid); }, books, booksShown);
    row("business health, new", [](const QString &uid) { return new BusinessHealthScreen(uid); }, {}, booksShown);
    row("kesu reports", [](const QString &uid) { return new KesuReportsScreen(uid); }, books, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return screen->findChild<QWidget *>(u"reportActions"_s) != nullptr; });
      (void)talvik::test::waitUntil([screen] { return screen->findChild<QWidget *>(u"reportAlertsCard"_s)->isVisible(); });
    });
    // The brand kit's tabs in a business's colour with Meridian saved, and the letter composer.
    const LookSeed brand = [](talvik::test::AppTestbed &bed, const QString &uid) {
      kit::test::await(bed.admin().doc(u"businessProfiles/"_s + uid).set(kit::Map{{u"businessName"_s, u"Ada Stores"_s}}));
      kit::test::await(bed.admin().doc(u"aiBusinessProfiles/"_s + uid).set(
          kit::Map{{u"brandColorHex"_s, u"#C0392B"_s}, {u"letterheadDesign"_s, u"meridian"_s}}));
    };
    const auto brandTab = [](int index) {
      return [index](QWidget *screen) {
        auto *s = static_cast<BrandKitScreen *>(screen);
        (void)talvik::test::waitUntil([s] { return s->letterheadTab()->chosenDesign() == u"meridian"_s; });
        s->tabBar()->setCurrentIndex(index);
      };
    };
    row("brand kit, letterhead", [](const QString &uid) { return new BrandKitScreen(uid); }, brand, brandTab(0));
    row("brand kit, letter", [](const QString &uid) { return new BrandKitScreen(uid); }, brand, brandTab(1));
    row("brand kit, business card", [](const QString &uid) { return new BrandKitScreen(uid); }, brand, brandTab(2));
    row("brand kit, ID card", [](const QString &uid) { return new BrandKitScreen(uid); }, brand, brandTab(3));
    row("letter composer", [](const QString &uid) { return new BusinessLetterComposerScreen(uid, u"Ada Stores"_s, u"letter"_s); });
    // Marketing pictures: a flyer made on a plan with videos, and the locked view of a plan without.
    row("create image", [](const QString &uid) { return new CreateImageScreen(uid); },
        [](talvik::test::AppTestbed &bed, const QString &uid) {
          kit::test::await(bed.admin().doc(u"businessProfiles/"_s + uid).set(kit::Map{{u"businessName"_s, u"Ada Stores"_s}}));
          kit::test::await(bed.admin().doc(u"businessPlans/"_s + uid).set(
              kit::Map{{u"plan"_s, u"silver"_s}, {u"expiresAt"_s, kit::isoUtc(kit::Clock::nowUtc().addDays(20))}}));
        },
        [](QWidget *screen) {
          auto *s = static_cast<CreateImageScreen *>(screen);
          (void)talvik::test::waitUntil([s] { return !s->isLoading(); });
          s->choosePreset(2);
          s->findChild<QPlainTextEdit *>(u"createImagePrompt"_s)->setPlainText(u"market day this Saturday"_s);
          kit::detach(s->create(), "look.createImage");
          (void)talvik::test::waitUntil([s] { return s->picture().has_value(); }, 60000);
        });
    row("create image, locked", [](const QString &uid) { return new CreateImageScreen(uid); }, {}, [](QWidget *screen) {
      auto *s = static_cast<CreateImageScreen *>(screen);
      (void)talvik::test::waitUntil([s] { return !s->isLoading(); });
    });
    // The card terminal requests: the form of a business with none, and one waiting with an older one issued.
    row("get a POS", [](const QString &uid) { return new PosApplicationScreen(uid, u"Ada Stores"_s); }, {},
        [](QWidget *screen) {
          auto *s = static_cast<PosApplicationScreen *>(screen);
          s->addressField()->setText(u"4 Broad St, Lagos"_s);
          s->choosePlan(u"rent"_s);
        });
    const LookSeed posRequests = [](talvik::test::AppTestbed &bed, const QString &uid) {
      kit::test::await(bed.admin().doc(u"posApplications/look1"_s).set(kit::Map{
          {u"businessId"_s, uid}, {u"status"_s, u"issued"_s}, {u"terminalSerial"_s, u"98211405"_s}, {u"plan"_s, u"deposit"_s},
          {u"appliedAt"_s, u"2026-10-01T09:00:00Z"_s}}));
      kit::test::await(bed.admin().doc(u"posApplications/look2"_s).set(kit::Map{
          {u"businessId"_s, uid}, {u"status"_s, u"applied"_s}, {u"appliedAt"_s, u"2026-12-01T09:00:00Z"_s}}));
    };
    row("get a POS, waiting", [](const QString &uid) { return new PosApplicationScreen(uid, u"Ada Stores"_s); }, posRequests,
        [](QWidget *screen) {
          auto *s = static_cast<PosApplicationScreen *>(screen);
          (void)talvik::test::waitUntil([s] { return s->earlierTitles().size() == 1; });
        });
    // The receipt of a counter sale paid into Ada's business wallet, with its lines, the fee Talvik kept and its
    // actions.
    row("business receipt", [](const QString &uid) { return new BusinessReceiptScreen(uid, u"lookpaid"_s, u"Ada Stores"_s); },
        [](talvik::test::AppTestbed &bed, const QString &uid) {
          bed.cloud().store().commit(
              {cloud::local::Write::set(u"businessProfiles/"_s + uid, {{"businessName", "Ada Stores"}}, true),
               cloud::local::Write::set(u"businessTransactions/lookpaid"_s,
                                        {{"businessId", uid}, {"direction", "credit"}, {"amountKobo", 1250000},
                                         {"counterparty", "Bola Ade"}, {"description", "Counter sale"}, {"source", "counter"},
                                         {"reference", "CTR-8H2K9Q4M"}, {"createdAt", "2026-12-01T13:07:00.000Z"},
                                         {"merchantFeeKobo", 18750},
                                         {"lines", kit::List{kit::Map{{"name", "Rice, long grain, 50 kg bag"}, {"quantity", 1}, {"priceKobo", 1200000}},
                                                             kit::Map{{"name", "Malt"}, {"quantity", 2}, {"priceKobo", 25000}}}}})},
              cloud::local::Caller::serverRights());
        },
        [](QWidget *screen) {
          auto *s = static_cast<BusinessReceiptScreen *>(screen);
          (void)talvik::test::waitUntil([s] { return s->ready(); });
        });
    row("chat", [](const QString &) { return new ChatScreen(u"c1"_s, lookBola(*seeded), false); }, people);
    row("pay a request", [](const QString &) {
      return new PayRequestSheet(150000, 200000, false, u"Bola Ade"_s, u"The rest of the lace, and the buttons for the agbada"_s);
    });
    row("verify your account", [](const QString &uid) { return new OtpVerifyScreen(uid, false); },
        [](talvik::test::AppTestbed &bed, const QString &uid) {
          kit::test::await(bed.admin().doc(u"users/"_s + uid).set({{"email", "ada@mail.test"}}, cloud::SetOptions::mergeAll()));
        });
    row("group chat", [](const QString &) {
      return new ChatScreen(u"g1"_s, UserModel::fromMap({{"uid", "g1"}, {"displayName", "Yaba tailors"}, {"email", "3 members"}}), true);
    }, people);
    row("chat list", [](const QString &) { return new ChatListScreen(ChatListScreen::Form::page); }, people);
    // Bola has a status up: his row's avatar wears the ring.
    const LookSeed peopleWithStatus = [people](talvik::test::AppTestbed &bed, const QString &uid) {
      people(bed, uid);
      lookSeedStatusOf(bed, bed.ensureAccount(u"bola"_s), u"Bola Ade"_s);
    };
    row("chat list with a status", [](const QString &) { return new ChatListScreen(ChatListScreen::Form::page); },
        peopleWithStatus, [](QWidget *) { QTest::qWait(300); });
    row("group info", [](const QString &uid) {
      return new GroupInfoScreen(u"g1"_s, u"Yaba tailors"_s, u"Orders and fittings"_s,
                                 {uid, seeded->ensureAccount(u"bola"_s), seeded->ensureAccount(u"cy"_s)}, {uid});
    }, people);
    row("incoming call", [](const QString &) {
      return new IncomingCallPrompt({u"Bola Ade"_s, u"Bola Ade"_s, {}, {}, false, false}, {}, {});
    });
    row("incoming group video call", [](const QString &) {
      return new IncomingCallPrompt({u"Bola Ade"_s, u"Yaba tailors"_s, {}, {}, true, true}, {}, {});
    });
    row("in call", [](const QString &) {
      return new CallScreen(u"k1"_s, u"c1"_s, u"Bola Ade"_s, false, false, std::nullopt, false);
    }, call);
    row("add money", [](const QString &) { return new AddMoneyScreen(12500.0); });
    row("bank transfer funding", [](const QString &) { return new BankTransferFundingScreen(5000.0, {}); });
    row("withdraw", [](const QString &) { return new WithdrawScreen(12500.0); });
    row("payment receipt", [](const QString &) {
      return new WalletPaymentReceiptScreen({{"reference", "TLV-7781"}, {"amount", 250000}, {"status", "success"},
                                             {"type", "transfer"}, {"recipientName", "Bola Ade"},
                                             {"createdAt", kit::isoLocal(kit::Clock::now())}});
    });
    row("settings", [](const QString &) { return new ProfileScreen(ProfileView::settings); }, people);
    row("privacy settings", [](const QString &) { return new PrivacySettingsScreen; });
    row("contact profile", [](const QString &) { return new ContactProfileScreen(lookBola(*seeded), u"c1"_s); }, people);
    // The people Ada follows, on the "Following" tab of her network.
    const LookSeed network = [people](talvik::test::AppTestbed &bed, const QString &uid) {
      people(bed, uid);
      for (const char *who : {"bola", "cy"}) {
        const QString other = bed.ensureAccount(QString::fromLatin1(who));
        const QString at = kit::isoLocal(kit::Clock::now());
        kit::test::await(bed.admin().doc(u"users/%1/following/%2"_s.arg(uid, other)).set({{"followerId", uid}, {"followedId", other}, {"createdAt", at}}));
        kit::test::await(bed.admin().doc(u"users/%1/followers/%2"_s.arg(other, uid)).set({{"followerId", uid}, {"followedId", other}, {"createdAt", at}}));
      }
    };
    row("follow list", [](const QString &uid) { return new FollowListScreen(uid, u"Ada Obi"_s, true); }, network,
        [](QWidget *) { QTest::qWait(300); });
    row("people search", [](const QString &) { return new DiscoverPeopleScreen; }, people, [](QWidget *screen) {
      auto *discover = qobject_cast<DiscoverPeopleScreen *>(screen);
      discover->searchField()->setText(u"bola"_s);
      QTest::qWait(DiscoverPeopleScreen::searchDebounceMs + 50);
      (void)talvik::test::waitUntil([discover] { return discover->findChild<QListView *>(u"searchResults"_s)->model()->rowCount() > 0; });
    });
    // The invoice creator with two priced lines and VAT on.
    row("invoice creator", [](const QString &uid) {
      return new InvoiceCreatorScreen({BusinessDocumentKind::invoice, u"Ada Stores"_s, {}, u"0123456789"_s, u"Talvik MFB"_s, u"Ada Stores"_s, uid, false});
    }, {}, [](QWidget *screen) {
      screen->findChild<QLineEdit *>(u"invoiceCustomer"_s)->setText(u"Kemi Daro"_s);
      screen->findChild<QPushButton *>(u"invoiceAddItem"_s)->click();
      const QList<QLineEdit *> items = screen->findChildren<QLineEdit *>(u"invoiceItem"_s);
      const QList<QLineEdit *> prices = screen->findChildren<QLineEdit *>(u"invoicePrice"_s);
      items[0]->setText(u"Chocolate cake"_s);
      prices[0]->setText(u"12,500"_s);
      items[1]->setText(u"Candles"_s);
      prices[1]->setText(u"500"_s);
      screen->findChild<QCheckBox *>(u"invoiceVat"_s)->setChecked(true);
    });
    // The customer's side of a business chat with an invoice the business sent.
    // The wallet monitor and deposits, for someone on the staff, over a held withdrawal, a held bill and
    // two fundings of today.
    const LookSeed walletMoney = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      const QString now = kit::Clock::nowUtc().toString(Qt::ISODateWithMs);
      put(u"users/"_s + uid, {{"isAdmin", true}, {"displayName", "Ada Obi"}, {"signupCountry", "Nigeria"}});
      put(u"walletWithdrawals/w1"_s, {{"uid", uid}, {"status", "under_review"}, {"needsManualReview", true},
                                      {"manualReviewReason", "The payout provider did not confirm whether this transfer went out."},
                                      {"amountKobo", 100000}, {"feeKobo", 1075}, {"reference", "WDR-7F3K2A"}, {"bankCode", "058"},
                                      {"accountName", "ADA OBI"}, {"accountNumberLast4", "6789"}, {"createdAt", now}});
      put(u"billPayments/b1"_s, {{"uid", uid}, {"status", "under_review"}, {"needsManualReview", true}, {"billerName", "DStv"},
                                 {"category", "tv"}, {"customerId", "1234567890"}, {"amountKobo", 1570000}, {"feeKobo", 0},
                                 {"provider", "local_billers"}, {"providerMessage", "Transaction is being processed"},
                                 {"providerRawStatus", "PENDING"}, {"manualReviewReason", "The biller did not confirm whether this payment landed."},
                                 {"reference", "BIL-1"}, {"createdAt", now}, {"flaggedAt", now}});
      for (const auto &[id, channel, amount] : {std::tuple{"f1", "card", 150050}, std::tuple{"f2", "bank_transfer", 500000}})
        put(u"walletTransactions/"_s + QLatin1String(id),
            {{"uid", uid}, {"type", "funding"}, {"direction", "credit"}, {"status", "completed"}, {"amountKobo", amount},
             {"balanceAfterKobo", amount}, {"channel", channel}, {"provider", QLatin1String(channel) == u"card"_s ? "paystack" : ""},
             {"reference", u"REF-"_s + QLatin1String(id)}, {"createdAt", now}});
    };
    const LookThen shown = [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] {
        return screen->findChild<WalletCardList *>() || screen->findChild<QListWidget *>(u"depositPeriods"_s);
      });
    };
    row("wallet monitor withdrawals", [](const QString &) {
      auto *monitor = new AdminWalletScreen;
      monitor->showTab(2);
      return monitor;
    }, walletMoney, shown);
    // A decision under way: the card's button turns its ring and says so.
    row("wallet monitor resolving", [](const QString &) {
      auto *monitor = new AdminWalletScreen;
      monitor->showTab(2);
      return monitor;
    }, walletMoney, [shown](QWidget *screen) {
      shown(screen);
      auto *monitor = static_cast<AdminWalletScreen *>(screen);
      WalletCardList *list = monitor->tabView() ? monitor->tabView()->findChild<WalletCardList *>(u"walletRecords"_s) : nullptr;
      if (list && !list->cards().isEmpty()) list->setBusy(list->cards().first().recordId, true);
      QTest::qWait(150);
    });
    row("wallet monitor held bills", [](const QString &) {
      auto *monitor = new AdminWalletScreen;
      monitor->showTab(3);
      return monitor;
    }, walletMoney, shown);
    row("wallet monitor ledger", [](const QString &) {
      auto *monitor = new AdminWalletScreen;
      monitor->showTab(1);
      return monitor;
    }, walletMoney, shown);
    row("deposits", [](const QString &) { return new AdminDepositsScreen; }, walletMoney, shown);
    // The card-terminal desk's checks, notifications, monthly report and access, for a full administrator,
    // over an uncertain sale, four notifications of this month and a desk operator.
    const LookSeed posMoney = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
      };
      const QString now = kit::Clock::nowUtc().toString(Qt::ISODateWithMs);
      put(u"users/"_s + uid, {{"isAdmin", true}, {"displayName", "Ada Obi"}, {"email", "ada@test.talvik"}});
      put(u"users/dan"_s, {{"posOperator", true}, {"displayName", "Dan Eze"}, {"email", "dan@test.talvik"},
                           {"posOperatorGrantedAt", now}, {"posOperatorGrantedByName", "Ada Obi"},
                           {"posOperatorReason", "Runs OlivePay terminal operations"}});
      put(u"businessProfiles/bola"_s, {{"businessName", "Bola Stores"}});
      put(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"FW100"_s),
          {{"serial", "FW100"}, {"terminalId", "2057ZX01"}, {"businessId", "bola"}, {"status", "approved"}, {"provider", "flutterwave"}});
      put(u"counterSales/s1"_s, {{"businessId", "bola"}, {"businessName", "Bola Stores"}, {"paymentMethod", "card"}, {"status", "uncertain"},
                                 {"amountKobo", 1250000}, {"payableKobo", 1250000}, {"createdAt", now},
                                 {"card", kit::Map{{"terminalId", "FW100"}, {"rrn", "261026000012"}, {"stan", "004512"}}},
                                 {"cardResult", kit::Map{{"status", "timeout"}, {"message", "The terminal did not confirm the payment"}}}});
      int n = 0;
      for (const auto &[state, code, amount] : {std::tuple{"credited", "00", 1250000}, std::tuple{"unassigned_terminal", "00", 480000},
                                                std::tuple{"not_credited", "51", 90000}, std::tuple{"reversal_review", "00", 1250000}}) {
        const QString key = u"pce_look%1"_s.arg(++n);
        put(u"posCardEvents/"_s + key,
            {{"key", key}, {"type", QLatin1String(state) == u"reversal_review"_s ? "REVERSAL" : "PURCHASE"}, {"code", code},
             {"responseMessage", QLatin1String(code) == u"00"_s ? "Approved" : "Insufficient funds"}, {"amountKobo", amount},
             {"serial", n == 2 ? "HP99" : "FW100"}, {"terminalId", "2057ZX01"}, {"rrn", u"26102600002%1"_s.arg(n)}, {"stan", "004512"},
             {"state", state}, {"businessId", n == 2 ? "" : "bola"}, {"receivedAt", now}});
      }
    };
    static AdminService posService;
    const auto moneyDesk = [] { return AdminPosDesk{&posService, {}, [] {}, true}; };
    const LookThen posShown = [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] {
        if (auto *t = qobject_cast<AdminPosChecksTab *>(screen)) return t->state() != u"loading"_s;
        if (auto *t = qobject_cast<AdminPosEventsTab *>(screen)) return t->state() != u"loading"_s;
        if (auto *p = qobject_cast<AdminPosReportScreen *>(screen)) return p->bodyState() != u"loading"_s;
        if (auto *p = qobject_cast<AdminPosAccessScreen *>(screen)) return p->bodyState() != u"loading"_s;
        return true;
      });
    };
    row("pos checks", [moneyDesk](const QString &) { return new AdminPosChecksTab(moneyDesk()); }, posMoney, posShown);
    row("pos notifications", [moneyDesk](const QString &) { return new AdminPosEventsTab(moneyDesk()); }, posMoney, posShown);
    row("pos notification sheet", [](const QString &) {
      return new AdminPosEventSheet(PosEventView::fromMap({{"key", "pce_look2"}, {"type", "PURCHASE"}, {"code", "00"},
                                                           {"responseMessage", "Approved"}, {"amountKobo", 480000}, {"serial", "HP99"},
                                                           {"terminalId", "2057ZX01"}, {"rrn", "261026000022"}, {"stan", "004512"},
                                                           {"cardScheme", "VERVE"}, {"pan", "506099******1234"},
                                                           {"state", "unassigned_terminal"}, {"receivedAt", "2026-12-20T09:30:05Z"}}),
                                    &posService, {});
    }, posMoney);
    row("pos monthly report", [](const QString &) { return new AdminPosReportScreen; }, posMoney, posShown);
    row("pos desk access", [](const QString &) { return new AdminPosAccessScreen; }, posMoney, posShown);
    row("business chat with an invoice", [](const QString &) {
      return new ChatScreen(u"b1"_s, UserModel::fromMap({{"uid", "b1"}, {"displayName", "Bola Tailors"}, {"email", "2 members"}}), true);
    }, [businessChat](talvik::test::AppTestbed &bed, const QString &uid) {
      businessChat(bed, uid);
      const QString bola = kit::test::await(bed.admin().doc(u"chats/b1"_s).get()).data().value(u"businessId"_s).asString();
      const QDateTime at = kit::Clock::now();
      kit::test::await(bed.admin().doc(u"chats/b1/messages/p9"_s).set(kit::Map{
          {u"senderId"_s, bola}, {u"senderIdentityType"_s, u"business"_s}, {u"senderBusinessId"_s, bola},
          {u"senderDisplayName"_s, u"Bola Tailors"_s}, {u"senderBusinessVerified"_s, true}, {u"type"_s, u"text"_s},
          {u"text"_s, u"Invoice INV-2026-7F3K2A · ₦39775"_s}, {u"timestamp"_s, kit::isoLocal(at)},
          {u"serverTime"_s, kit::Timestamp::fromDateTime(at)}, {u"status"_s, u"read"_s},
          {u"documentRef"_s, kit::Map{{u"merchantUid"_s, bola}, {u"docId"_s, u"d1"_s}, {u"kind"_s, u"invoice"_s},
                                      {u"number"_s, u"INV-2026-7F3K2A"_s}, {u"title"_s, u""_s}, {u"customerName"_s, u"Ada Obi"_s},
                                      {u"totalKobo"_s, 3977500}, {u"status"_s, u"open"_s}, {u"publicId"_s, u"pub1"_s},
                                      {u"pdfUrl"_s, u""_s}, {u"hasPdf"_s, true}}}}));
    });
    // The console's partner desk and settings, for a staff member.
    const LookSeed staffPartners = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      put(u"users/"_s + uid, {{u"isAdmin"_s, true}, {u"displayName"_s, u"Ada Obi"_s}});
      put(u"partners/p1"_s, {{u"name"_s, u"Chidi Okafor"_s}, {u"ownerUid"_s, uid}, {u"status"_s, u"active"_s}, {u"type"_s, u"lga"_s},
                             {u"state"_s, u"Lagos"_s}, {u"lga"_s, u"Ikeja"_s}, {u"referralCode"_s, u"CHIDI22"_s},
                             {u"createdAt"_s, u"2026-12-01T10:00:00Z"_s}});
      put(u"partners/p2"_s, {{u"name"_s, u"Oyo Growth"_s}, {u"ownerUid"_s, u"x"_s}, {u"status"_s, u"paused"_s}, {u"type"_s, u"state"_s},
                             {u"state"_s, u"Oyo"_s}, {u"referralCode"_s, u"OYO1"_s}, {u"welcomeEmailStatus"_s, u"sent"_s},
                             {u"createdAt"_s, u"2026-11-01T10:00:00Z"_s}});
      put(u"partnerApplications/a1"_s, {{u"name"_s, u"Dayo Bello"_s}, {u"phone"_s, u"0803 111 2222"_s}, {u"email"_s, u"dayo@example.com"_s},
                                        {u"type"_s, u"lga"_s}, {u"state"_s, u"Lagos"_s}, {u"lga"_s, u"Ikeja"_s}, {u"about"_s, u"I run the traders' association."_s},
                                        {u"status"_s, u"submitted"_s}, {u"createdAt"_s, u"2026-12-02T10:00:00Z"_s}});
      put(u"partnerApplications/a2"_s, {{u"name"_s, u"Efe"_s}, {u"phone"_s, u"0803 333 4444"_s}, {u"type"_s, u"lga"_s}, {u"state"_s, u"Lagos"_s},
                                        {u"lga"_s, u"Ikeja"_s}, {u"status"_s, u"submitted"_s}, {u"createdAt"_s, u"2026-12-03T10:00:00Z"_s}});
      put(u"platformConfig/appRelease"_s, {{u"windows"_s, kit::Map{{u"latestBuild"_s, 120}}}, {u"updatedAt"_s, u"2026-12-01T10:30:00Z"_s}});
    };
    const LookThen partnersLoaded = [](QWidget *screen) {
      QTRY_VERIFY_WITH_TIMEOUT(static_cast<AdminPartnersScreen *>(screen)->rosterState() == u"loaded"_s, 5000);
    };
    row("admin partners", [](const QString &) { return new AdminPartnersScreen; }, staffPartners, partnersLoaded);
    row("admin partner applications", [](const QString &) { return new AdminPartnersScreen; }, staffPartners, [](QWidget *screen) {
      auto *desk = static_cast<AdminPartnersScreen *>(screen);
      QTRY_VERIFY_WITH_TIMEOUT(desk->applicationsState() == u"loaded"_s, 5000);
      desk->tabs()->setCurrentIndex(1);
    });
    row("admin create partner", [](const QString &) { return new CreatePartnerSheet; }, staffPartners);
    row("admin settings", [](const QString &) { return new AdminSettingsScreen; }, staffPartners, [](QWidget *screen) {
      QTRY_VERIFY_WITH_TIMEOUT(!screen->findChild<AdminConfigSection *>()->isLoading(), 5000);
    });
    row("admin build readiness", [](const QString &) { return new AdminOperationalSettingsScreen(u"http://localhost:8080/api"_s); });
    // The card-terminal desk, for a staff member: a stock device, a shop's terminal waiting, a busy one with
    // refused credits, and an application approved.
    const LookSeed posDesk = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      const QString now = kit::isoUtc(kit::Clock::nowUtc().addSecs(-600));
      put(u"users/"_s + uid, {{u"isAdmin"_s, true}, {u"displayName"_s, u"Ada Obi"_s}});
      put(u"businessProfiles/b1"_s, {{u"businessName"_s, u"Bola Stores"_s}, {u"status"_s, u"verified"_s}});
      put(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"80042534031110"_s),
          {{u"serial"_s, u"80042534031110"_s}, {u"status"_s, u"stock"_s}, {u"deviceModel"_s, u"OlivePay i9100"_s}, {u"updatedAt"_s, now}});
      put(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"K11A2"_s),
          {{u"serial"_s, u"K11A2"_s}, {u"status"_s, u"pending"_s}, {u"businessId"_s, u"b1"_s}, {u"updatedAt"_s, now}});
      put(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"K11A1"_s),
          {{u"serial"_s, u"K11A1"_s}, {u"status"_s, u"approved"_s}, {u"businessId"_s, u"b1"_s}, {u"terminalId"_s, u"2035BT56"_s},
           {u"merchantId"_s, u"M001"_s}, {u"plan"_s, u"rent"_s}, {u"monthlyFeeKobo"_s, 250000}, {u"deviceModel"_s, u"HorizonPay K11"_s},
           {u"holderName"_s, u"Bola"_s}, {u"holderPhone"_s, u"0803 111 2222"_s}, {u"lastSeenAt"_s, now}, {u"appVersion"_s, u"2.4.1"_s},
           {u"updatedAt"_s, now}});
      for (int i = 0; i < 4; ++i)
        put(u"posCardEvents/look%1"_s.arg(i), {{u"type"_s, u"PURCHASE"_s}, {u"code"_s, i == 3 ? u"51"_s : u"00"_s},
                                               {u"state"_s, i == 1 ? u"credit_refused"_s : u"credited"_s}, {u"serial"_s, u"K11A1"_s},
                                               {u"terminalKey"_s, cloud::local::pos_terminals::terminalKey(u"K11A1"_s)}, {u"receivedAt"_s, now}});
      put(u"posApplications/a1"_s, {{u"businessId"_s, u"b1"_s}, {u"businessName"_s, u"Bola Stores"_s}, {u"status"_s, u"approved"_s},
                                    {u"plan"_s, u"deposit"_s}, {u"monthlyVolumeKobo"_s, 50000000}, {u"address"_s, u"12 Broad St, Lagos"_s},
                                    {u"holderName"_s, u"Bola"_s}, {u"appliedAt"_s, now}});
    };
    const auto deskTab = [](int tab) {
      return [tab](QWidget *screen) {
        auto *desk = static_cast<AdminPosScreen *>(screen);
        QTRY_VERIFY_WITH_TIMEOUT(desk->shownState() == u"list"_s, 5000);
        desk->showTab(tab);
        QTest::qWait(300);
      };
    };
    row("pos desk overview", [](const QString &) { return new AdminPosScreen; }, posDesk, deskTab(0));
    row("pos desk terminals", [](const QString &) { return new AdminPosScreen; }, posDesk, deskTab(1));
    row("pos desk applications", [](const QString &) { return new AdminPosScreen; }, posDesk, deskTab(2));
    row("pos terminal sheet", [](const QString &) {
      static AdminService service;
      static const PosOverview none;
      const PosTerminalView view = PosTerminalView::fromMap(kit::Map{
          {u"serial"_s, u"K11A1"_s}, {u"status"_s, u"approved"_s}, {u"businessId"_s, u"b1"_s}, {u"businessName"_s, u"Bola Stores"_s},
          {u"terminalId"_s, u"2035BT56"_s}, {u"merchantId"_s, u"M001"_s}, {u"merchantAddress"_s, u"12 Broad St, Lagos"_s},
          {u"plan"_s, u"rent"_s}, {u"monthlyFeeKobo"_s, 250000}, {u"deviceModel"_s, u"HorizonPay K11"_s}, {u"holderName"_s, u"Bola"_s},
          {u"holderPhone"_s, u"0803 111 2222"_s}, {u"note"_s, u"Second terminal for the market stall"_s}, {u"appVersion"_s, u"2.4.1"_s},
          {u"health"_s, kit::Map{{u"approvedWeek"_s, 3}, {u"declinedWeek"_s, 1}, {u"refusedWeek"_s, 1}, {u"approvalRate"_s, 75},
                                 {u"flags"_s, kit::List{u"credit_refused"_s}}}},
          {u"onboarding"_s, kit::Map{{u"done"_s, 3}, {u"steps"_s, kit::List{kit::Map{{u"label"_s, u"Given to a business"_s}, {u"done"_s, true}},
                                                                            kit::Map{{u"label"_s, u"Approved"_s}, {u"done"_s, true}},
                                                                            kit::Map{{u"label"_s, u"Terminal ID set"_s}, {u"done"_s, true}},
                                                                            kit::Map{{u"label"_s, u"Base app present"_s}, {u"done"_s, false}}}}}}});
      return new AdminPosTerminalSheet(view, AdminPosDesk{&service, [] () -> const PosOverview & { return none; }, [] {}, true});
    }, posDesk, [](QWidget *) { QTest::qWait(400); });
    // The console, for staff.
    const LookSeed console = [](talvik::test::AppTestbed &bed, const QString &uid) {
      seeded = &bed;
      lookSeedConsole(bed, uid);
    };
    // Waits for a console page's first list.
    const auto listed = [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return static_cast<AdminConsolePage *>(screen)->shownState() != u"loading"_s; });
      QTest::qWait(200);
    };
    row("admin dashboard", [](const QString &) { return new AdminDashboardScreen; }, console, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return !static_cast<AdminDashboardScreen *>(screen)->isLoading(); });
      QTest::qWait(300);
    });
    // Further down the dashboard: its panels halfway, and the queue and recent activity at its foot.
    for (const auto &[name, share] : {std::pair{"admin dashboard middle", 0.5}, std::pair{"admin dashboard foot", 1.0}})
      row(name, [](const QString &) { return new AdminDashboardScreen; }, console, [share](QWidget *screen) {
        (void)talvik::test::waitUntil([screen] { return !static_cast<AdminDashboardScreen *>(screen)->isLoading(); });
        QTest::qWait(300);
        QScrollBar *bar = static_cast<AdminConsolePage *>(screen)->states()->scrollArea()->verticalScrollBar();
        bar->setValue(int(bar->maximum() * share));
        QTest::qWait(100);
      });
    row("admin users", [](const QString &) { return new AdminUsersScreen; }, console, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return !static_cast<AdminUsersScreen *>(screen)->listedUids().isEmpty(); });
    });
    // A person's page on a narrow window, at its top and further down (standing, business, timeline).
    for (const auto &[name, share] : {std::pair{"admin user detail", 0.0}, std::pair{"admin user detail further", 0.55},
                                      std::pair{"admin user detail foot", 1.0}})
      row(name, [](const QString &) { return new AdminUsersScreen; }, console, [share](QWidget *screen) {
        auto *users = static_cast<AdminUsersScreen *>(screen);
        (void)talvik::test::waitUntil([users] { return !users->listedUids().isEmpty(); });
        QListView *list = users->userList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QTest::qWait(400);
        if (auto *page = screen->window()->findChild<AdminConsolePage *>(u"AdminUserDetailPage"_s)) {
          QScrollBar *bar = page->states()->scrollArea()->verticalScrollBar();
          bar->setValue(int(bar->maximum() * share));
          QTest::qWait(100);
        }
      });
    // The person's recent activity: a round badge for each kind, thin lines between the events.
    row("admin user timeline", [](const QString &) { return new AdminUsersScreen; }, console, [](QWidget *screen) {
      auto *users = static_cast<AdminUsersScreen *>(screen);
      (void)talvik::test::waitUntil([users] { return !users->listedUids().isEmpty(); });
      QListView *list = users->userList();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
      QTest::qWait(400);
      if (auto *page = screen->window()->findChild<AdminConsolePage *>(u"AdminUserDetailPage"_s)) {
        (void)talvik::test::waitUntil([page] { return page->findChild<QWidget *>(u"timelineTile"_s) != nullptr; });
        if (auto *timeline = page->findChild<QWidget *>(u"activityTimeline"_s)) page->states()->scrollArea()->ensureWidgetVisible(timeline, 0, 20);
        QTest::qWait(100);
      }
    });
    row("admin reports", [](const QString &) { return new AdminReportsScreen(u"all"_s, u"all"_s); }, console, listed);
    // The open report's actions, at the foot of its card.
    row("admin report actions", [](const QString &) { return new AdminReportsScreen(u"open"_s, u"all"_s); }, console,
        [listed](QWidget *screen) {
          listed(screen);
          QScrollBar *bar = static_cast<AdminConsolePage *>(screen)->states()->scrollArea()->verticalScrollBar();
          bar->setValue(bar->maximum());
          QTest::qWait(100);
        });
    // A wide window: the list and the chosen person side by side.
    row("admin users wide", [](const QString &) { return new AdminUsersScreen; }, console, [](QWidget *screen) {
      screen->window()->resize(1100, 900);
      auto *users = static_cast<AdminUsersScreen *>(screen);
      (void)talvik::test::waitUntil([users] { return users->detail() != nullptr; });
      QTest::qWait(400);
    });
    row("admin groups", [](const QString &) { return new AdminGroupsScreen; }, console, listed);
    row("admin audit log", [](const QString &) { return new AdminAuditScreen; }, console, listed);
    // A card with the keyboard's focus on one of its values, ready to be copied.
    row("admin audit log focused value", [](const QString &) { return new AdminAuditScreen; }, console, [listed](QWidget *screen) {
      listed(screen);
      if (auto *list = screen->findChild<AdminCardList *>(u"auditRecords"_s)) {
        list->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(list->window(), 1000);
        list->setFocus();
        list->focusValue(0, 0);
        QTest::qWait(100);
      }
    });
    // A narrow window: the sign-up tiles one under another.
    row("admin dashboard narrow", [](const QString &) { return new AdminDashboardScreen; }, console, [](QWidget *screen) {
      screen->window()->resize(600, 1400);
      (void)talvik::test::waitUntil([screen] { return !static_cast<AdminDashboardScreen *>(screen)->isLoading(); });
      QTest::qWait(400);
      if (auto *panel = screen->findChild<AdminSignupsPanel *>())
        if (auto *grid = panel->findChild<admin_console::TileGrid *>())
          static_cast<AdminConsolePage *>(screen)->states()->scrollArea()->ensureWidgetVisible(grid, 0, 40);
      QTest::qWait(100);
    });
    row("admin activity monitor", [](const QString &) {
      return new AdminObservabilityScreen(AdminObservabilityInitialTab::messages);
    }, console, [](QWidget *) { QTest::qWait(400); });
    row("admin deletion requests", [](const QString &) { return new AdminAccountDeletionRequestsScreen; }, console, listed);
    row("admin broadcasts", [](const QString &) { return new AdminBroadcastScreen; }, console, listed);
    row("admin devices", [](const QString &) { return new AdminDevicesScreen(QString()); }, console, listed);
    row("chat list with a release", [](const QString &) { return new ChatListScreen(ChatListScreen::Form::page); }, console,
        [](QWidget *screen) {
          (void)talvik::test::waitUntil([screen] { return screen->findChild<ReleaseAnnouncementCard *>() &&
                                                          screen->findChild<ReleaseAnnouncementCard *>()->isVisible(); });
        });
    // Staff with money in a payout subaccount and one sweep behind them.
    const LookSeed staffMoney = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      put(u"users/"_s + uid, {{u"isAdmin"_s, true}});
      put(u"ledgerAccounts/psa_ada"_s, {{u"kind"_s, u"psa"_s}, {u"uid"_s, u"ada"_s}, {u"balanceKobo"_s, -2500050}});
      put(u"ledgerAccounts/seerbit_pocket"_s, {{u"balanceKobo"_s, -1234500}});
      put(u"providerSettings/flutterwaveSweep"_s, {{u"enabled"_s, true}, {u"destinationBarterId"_s, u"FW-TREASURY"_s},
                                                  {u"updatedAt"_s, u"2026-12-18T10:00:00Z"_s}});
      put(u"flutterwaveSweeps/s1"_s, {{u"subaccountReference"_s, u"psa_bola"_s}, {u"amountKobo"_s, 1200000},
                                      {u"requestedBy"_s, u"scheduled"_s}, {u"providerStatus"_s, u"SUCCESSFUL"_s},
                                      {u"createdAt"_s, u"2026-12-18T11:00:00Z"_s}});
      put(u"flutterwaveSweepProposals/p1"_s, {{u"subaccountReference"_s, u"psa_cy"_s}, {u"availableKobo"_s, 8000000},
                                              {u"status"_s, u"awaiting_admin"_s}, {u"proposedAt"_s, u"2026-12-18T11:00:00Z"_s}});
    };
    row("admin payments", [](const QString &) { return new AdminPaymentsScreen; }, staffMoney, [](QWidget *screen) {
      auto *page = static_cast<AdminPaymentsScreen *>(screen);
      (void)talvik::test::waitUntil([page] { return page->buttonOf(u"subaccounts"_s, u"Load balances"_s) != nullptr; });
      (void)talvik::test::waitUntil([page] { return page->buttonOf(u"held"_s, u"Recount"_s) != nullptr; });
      QTest::mouseClick(page->buttonOf(u"held"_s, u"Recount"_s), Qt::LeftButton);
      (void)talvik::test::waitUntil([page] { return page->cardText(u"held"_s).contains(u"Counted just now."_s); });
      QTest::mouseClick(page->buttonOf(u"subaccounts"_s, u"Load balances"_s), Qt::LeftButton);
      (void)talvik::test::waitUntil([page] { return page->buttonOf(u"subaccounts"_s, u"Sweep"_s) != nullptr; });
    });
    row("admin provider panels", [](const QString &) {
      auto *box = new QWidget;
      auto *column = new QVBoxLayout(box);
      static AdminService service;
      column->addWidget(new AdminMoneySection(std::make_shared<AdminService>()));
      column->addWidget(new FundingProviderPanel(service, false));
      column->addWidget(new FundingProviderPanel(service, true));
      column->addStretch(1);
      // Taller than the window with the section's figures: it scrolls, as on the dashboard.
      auto *page = new QScrollArea;
      page->setObjectName(u"providerPanelsPage"_s);
      page->setWidgetResizable(true);
      page->setFrameShape(QFrame::NoFrame);
      page->setWidget(box);
      return page;
    }, staffMoney, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] {
        const auto panels = screen->findChildren<FundingProviderPanel *>();
        return panels.size() == 2 && panels[0]->state() == u"shown"_s && panels[1]->state() == u"shown"_s;
      });
    });
    // The dashboard at its platform money and usage section, with figures and both spend estimates.
    const LookSeed consoleMoney = [](talvik::test::AppTestbed &bed, const QString &uid) {
      seeded = &bed;
      lookSeedConsole(bed, uid);
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      put(u"ledgerAccounts/seerbit_pocket"_s, {{u"balanceKobo"_s, -1234500}});
      put(u"platformAccounts/kesuPool"_s, {{u"balanceKobo"_s, 2500000}});
      put(u"wallets/"_s + uid, {{u"balanceKobo"_s, 15250000}, {u"updatedAt"_s, u"2026-12-19T09:00:00Z"_s}});
      put(u"walletTransactions/lk1"_s, {{u"uid"_s, uid}, {u"type"_s, u"funding"_s}, {u"status"_s, u"completed"_s}, {u"direction"_s, u"credit"_s},
                                        {u"amountKobo"_s, 2000000}, {u"createdAt"_s, u"2026-12-19T08:00:00Z"_s}});
      put(u"walletTransactions/lk2"_s, {{u"uid"_s, uid}, {u"type"_s, u"withdrawal"_s}, {u"status"_s, u"processing"_s}, {u"direction"_s, u"debit"_s},
                                        {u"amountKobo"_s, 500000}, {u"createdAt"_s, u"2026-12-19T08:30:00Z"_s}});
      put(u"calls/lk1"_s, {{u"answeredAt"_s, u"2026-12-19T08:00:00Z"_s}, {u"endedAt"_s, u"2026-12-19T09:25:00Z"_s},
                           {u"createdAt"_s, u"2026-12-19T08:00:00Z"_s}});
      put(u"platformConfig/kesuBudget"_s, {{u"lastEstimate"_s, kit::Map{{u"estimatedUsd"_s, 34.2}, {u"monthlyCapUsd"_s, 40}, {u"fraction"_s, 0.855}}}});
      put(u"platformConfig/cloudCosts"_s, {{u"lastEstimate"_s, kit::Map{{u"monthToDateUsd"_s, 812.4}, {u"creditsUsd"_s, 100}, {u"monthlyBudgetUsd"_s, 2000}}}});
    };
    row("admin dashboard money", [](const QString &) { return new AdminDashboardScreen; }, consoleMoney, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return !static_cast<AdminDashboardScreen *>(screen)->isLoading(); });
      auto *money = screen->findChild<AdminMoneySection *>();
      (void)talvik::test::waitUntil([money] {
        return money->usageState() == u"shown"_s && money->insightRow(u"Audio call spend"_s) &&
               money->insightRow(u"Audio call spend"_s)->value() != u"0m"_s &&
               money->costRows()->cloudRow()->value() != u"Billing export not connected"_s;
      });
      QTest::qWait(300);
      QScrollArea *area = static_cast<AdminConsolePage *>(screen)->states()->scrollArea();
      // The section's foot at the window's: the figures and the two spend rows.
      area->verticalScrollBar()->setValue(money->mapTo(area->widget(), QPoint(0, money->height())).y() - area->viewport()->height() + 16);
      QTest::qWait(100);
    });
    // The learning centre's staff page over a few learners' records, and the messaging report with a refusal.
    const LookSeed staffLearning = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
      };
      cloud::local::learning::seedCatalog(bed.cloud().store());
      put(u"users/"_s + uid, {{"isAdmin", true}, {"displayName", "Ada Obi"}});
      const QString now = kit::isoUtc(kit::Clock::nowUtc().addSecs(-600));
      put(u"learnProgress/"_s + uid, {{"lessons", kit::Map{{"selling-shelf-first", kit::Map{{"doneAt", now}}}}},
                                     {"modules", kit::Map{{"selling-shelf", kit::Map{{"passedAt", now}}}}}});
      put(u"learnAttempts/a1"_s, {{"uid", uid}, {"kind", "quiz"}, {"subject", "selling-shelf"}, {"startedAt", now}, {"submittedAt", now},
                                  {"score", 9}, {"total", 10}, {"passed", true}, {"questionIds", kit::List{"x1"}}, {"wrongIds", kit::List{}}});
      put(u"learnAttempts/a2"_s, {{"uid", uid}, {"kind", "exam"}, {"subject", "selling"}, {"startedAt", now}, {"submittedAt", now}, {"late", true}});
      put(u"learnChecks/"_s + uid, {{"lessons", kit::Map{{"selling-team-invite", kit::Map{{"checks", 3}, {"passes", 1}, {"noBusiness", 1}}}}}});
      put(u"certificates/TLV-S-2026-000001"_s, {{"number", "TLV-S-2026-000001"}, {"trackId", "selling"}, {"name", "Ada Obi"}, {"uid", uid},
                                                {"status", "valid"}, {"issuedAt", now}});
      put(u"certificates/TLV-S-2026-000002"_s, {{"number", "TLV-S-2026-000002"}, {"trackId", "selling"}, {"name", "Bola Ade"}, {"uid", "b1"},
                                                {"status", "revoked"}, {"issuedAt", now}});
    };
    row("admin learning center", [](const QString &) { return new AdminLearnScreen; }, staffLearning, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return static_cast<AdminLearnScreen *>(screen)->shownState() == u"list"_s; });
    });
    const LookSeed staffMessaging = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
      };
      put(u"users/"_s + uid, {{"isAdmin", true}});
      const QString now = kit::isoUtc(kit::Clock::nowUtc().addSecs(-600));
      put(u"messagingDeliveries/d1"_s, {{"provider", "outbox"}, {"channel", "email"}, {"purpose", "verification"}, {"status", "sent"},
                                        {"recipientMasked", "a***@test.talvik"}, {"latencyMs", 3}, {"createdAt", now}});
      put(u"messagingDeliveries/d2"_s, {{"provider", "outbox"}, {"channel", "sms"}, {"purpose", "password_reset"}, {"status", "failed"},
                                        {"recipientMasked", "+234****5678"}, {"error", "No outbox is set up."}, {"createdAt", now}});
    };
    row("admin messaging report", [](const QString &) { return new AdminMessagingScreen; }, staffMessaging, [](QWidget *screen) {
      (void)talvik::test::waitUntil([screen] { return static_cast<AdminMessagingScreen *>(screen)->shownState() == u"list"_s; });
    });
    // The ride service's page and its area editor, for a staff member.
    const LookSeed staffRides = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      put(u"users/"_s + uid, {{u"isAdmin"_s, true}, {u"displayName"_s, u"Ada Obi"_s}});
      const QString now = kit::isoUtc(kit::Clock::nowUtc());
      put(u"rides/r1"_s, {{u"status"_s, u"completed"_s}, {u"fareKobo"_s, 250000}, {u"requestedAt"_s, now}});
      put(u"rides/r2"_s, {{u"status"_s, u"no_drivers"_s}, {u"requestedAt"_s, now}});
      put(u"driveOperators/talvik/drivers/d1"_s,
          {{u"uid"_s, u"d1"_s}, {u"displayName"_s, u"Femi Ade"_s}, {u"status"_s, u"accepted"_s}, {u"licenceNumber"_s, u"KD1234"_s},
           {u"licenceExpiry"_s, u"2030-01-31"_s}, {u"city"_s, u"Kaduna"_s}, {u"appliedAt"_s, now},
           {u"vehicle"_s, kit::Map{{u"make"_s, u"Toyota"_s}, {u"model"_s, u"Corolla"_s}, {u"colour"_s, u"Blue"_s}, {u"plate"_s, u"ABC123XY"_s}}}});
      put(u"driveOperators/biz1"_s, {{u"status"_s, u"applied"_s}, {u"businessName"_s, u"Sky Cabs"_s}, {u"cities"_s, kit::List{u"Kaduna"_s}},
                                     {u"driverSharePercent"_s, 80}, {u"note"_s, u"Ten cars ready"_s}});
    };
    row("admin drive", [](const QString &) { return new AdminDriveScreen; }, staffRides, [](QWidget *screen) {
      auto *page = static_cast<AdminDriveScreen *>(screen);
      QTRY_VERIFY_WITH_TIMEOUT(page->areasSection() && page->areasSection()->areaCards().size() == 2 && !page->driverCards().isEmpty(), 5000);
    });
    row("admin drive area editor", [](const QString &) {
      DriveArea kano;
      kano.id = u"kano-metro"_s;
      kano.name = u"Kano metropolis"_s;
      kano.city = u"kano"_s;
      kano.kind = u"circle"_s;
      kano.lat = 11.995;
      kano.lng = 8.525;
      kano.radiusKm = 15.0;
      return new DriveAreaEditorScreen(kano, {kano.lat, kano.lng}, 10);
    }, staffRides);
    row("admin drive new area", [](const QString &) { return new DriveAreaEditorScreen(std::nullopt, {9.08, 8.68}, 5.5); }, staffRides,
        [](QWidget *screen) { static_cast<DriveAreaEditorScreen *>(screen)->placeCentre({10.51, 7.42}); });
    // The growth page over a cloud with a month of sign-up funnel, chats and the assistant's records.
    const LookSeed growth = [](talvik::test::AppTestbed &bed, const QString &uid) {
      const auto put = [&bed](const QString &path, const kit::Map &data) {
        kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
      };
      put(u"users/"_s + uid, {{u"isAdmin"_s, true}, {u"countryCode"_s, u"NG"_s}, {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}});
      const QDateTime now = kit::Clock::nowUtc();
      for (int d = 0; d < 3; ++d) {
        const QString date = now.addSecs(3600 - d * 86400).date().toString(Qt::ISODate);
        put(u"funnelDaily/"_s + date,
            {{u"date"_s, date}, {u"opened"_s, 40 + d}, {u"adOpened"_s, 6},
             {u"steps"_s, kit::Map{{u"intro_seen"_s, 30}, {u"intro_done"_s, 22}, {u"form_signup"_s, 25}, {u"failed"_s, 4}, {u"signed_up"_s, 12}}},
             {u"ad"_s, kit::Map{{u"form_signup"_s, 4}, {u"signed_up"_s, 2}}},
             {u"errors"_s, kit::Map{{u"weak-password"_s, 3}, {u"timeout"_s, 1}}},
             {u"platformsOpened"_s, kit::Map{{u"windows"_s, 30}, {u"android"_s, 10 + d}}}});
      }
      const kit::Timestamp stamp = kit::Timestamp::fromDateTime(now);
      put(u"chats/c1/messages/m1"_s, {{u"serverTime"_s, stamp}, {u"timestamp"_s, kit::isoUtc(now)}, {u"type"_s, u"payment"_s}});
      put(u"chats/c2/messages/m2"_s, {{u"serverTime"_s, stamp}, {u"timestamp"_s, kit::isoUtc(now)}, {u"mediaContentType"_s, u"image/png"_s}});
      put(u"platformAccounts/kesuPool"_s, {{u"balanceKobo"_s, 1250000}});
      put(u"aiBusinessBooks/b1/entries/e1"_s, {{u"type"_s, u"income"_s}, {u"amountKobo"_s, 150000}, {u"createdAt"_s, stamp}});
    };
    // The same with the advertising sync's records and a day of views of the cloud's own pages.
    const LookSeed growthMeasured = [growth](talvik::test::AppTestbed &bed, const QString &uid) {
      growth(bed, uid);
      const auto put = [&bed](const QString &path, const kit::Map &data) { kit::test::await(bed.admin().doc(path).set(data)); };
      const QDateTime now = kit::Clock::nowUtc();
      put(u"platformConfig/ads"_s, {{u"status"_s, kit::Map{{u"currency"_s, u"USD"_s}, {u"customerId"_s, u"123-456-7890"_s},
                                                          {u"lastOkAt"_s, kit::isoUtc(now)}, {u"lastError"_s, u"DEADLINE_EXCEEDED"_s}}},
                                    {u"decision"_s, kit::Map{{u"reason"_s, u"cost per sign-up is above the target; budget held"_s}}}});
      for (int d = 0; d < 3; ++d) {
        const QString date = now.addSecs(3600 - d * 86400).date().toString(Qt::ISODate);
        put(u"adsDaily/"_s + date, {{u"date"_s, date}, {u"spendMicros"_s, 4'115'226 * (d + 1)}, {u"impressions"_s, 800 + d * 100},
                                    {u"clicks"_s, 20 + d}, {u"installs"_s, 4}, {u"adSignups"_s, 2}, {u"adVerified"_s, 1},
                                    {u"adFunded"_s, d == 0 ? 1 : 0}, {u"otherSignups"_s, 9}, {u"otherFunded"_s, 3},
                                    {u"conversionsByAction"_s, kit::Map{{u"Install 2026-03-0%1T10:22:33"_s.arg(d + 1), 4}}}});
        put(u"webSessions/look%1"_s.arg(d), {{u"visitor"_s, u"v%1"_s.arg(d)}, {u"date"_s, date}, {u"startedAtMs"_s, 0},
                                             {u"lastAtMs"_s, 140'000}, {u"device"_s, d ? u"mobile"_s : u"desktop"_s},
                                             {u"source"_s, u"google.com / organic"_s}, {u"channel"_s, u"Organic Search"_s},
                                             {u"newVisitor"_s, true}, {u"views"_s, 1}});
        put(u"webPageViews/look%1"_s.arg(d), {{u"date"_s, date}, {u"path"_s, u"/pay/shop1"_s}, {u"title"_s, u"Talvik payment"_s}});
      }
    };
    for (const auto &[name, share, seed] : {std::tuple{"admin growth insights", 0.0, growth},
                                            std::tuple{"admin growth insights middle", 0.5, growth},
                                            std::tuple{"admin growth insights foot", 1.0, growth},
                                            std::tuple{"admin growth insights measured", 0.0, growthMeasured},
                                            std::tuple{"admin growth insights measured middle", 0.4, growthMeasured}})
      row(name, [](const QString &) { return new AdminInsightsScreen; }, seed, [share](QWidget *screen) {
        auto *page = static_cast<AdminInsightsScreen *>(screen);
        (void)talvik::test::waitUntil([page] {
          for (admin_insights::PanelSlot *slot : {static_cast<admin_insights::PanelSlot *>(page->adsSlot()), page->funnelSlot(),
                                                  page->analyticsSlot(), page->kesuSlot(), page->geographySlot(), page->chatSlot()})
            if (slot->state() == u"loading"_s) return false;
          return true;
        });
        for (auto *section : page->findChildren<admin_insights::ListSection *>()) section->setOpen(true);
        QCoreApplication::processEvents();
        QScrollBar *bar = page->states()->scrollArea()->verticalScrollBar();
        bar->setValue(int(bar->maximum() * share));
      });
  }
  void screensAreReadable() {
    QFETCH(LookBuild, build);
    QFETCH(bool, dark);
    QFETCH(LookSeed, seed);
    QFETCH(LookThen, then);
    kit::applyTheme(app(), dark ? TalvikTheme::dark() : TalvikTheme::light());
    lookIconWarnings().clear();
    ChatService::resetSharedState();  // live chat and user documents of earlier rows' clouds
    talvik::test::AppScreenFixture f;
    f.bed.platform().secureStore = std::make_shared<kit::MemorySecureStore>();
    const QString uid = f.bed.signInAs(u"ada"_s);
    f.scope().auth();
    talvik::test::runQueuedWork();
    if (seed) seed(f.bed, uid);
    QWidget *screen = f.open<QWidget>([&] { return build(uid); });
    talvik::test::runQueuedWork();
    if (then) then(screen);
    talvik::test::runQueuedWork();
    QCoreApplication::processEvents();
    const LookFault found = lookFaults(f.nav.get());
    // TALVIK_LOOK_SHOTS=<folder> keeps each screen's picture there, to look at.
    if (const QString shots = qEnvironmentVariable("TALVIK_LOOK_SHOTS"); !shots.isEmpty())
      f.nav->grab().save(u"%1/%2.png"_s.arg(shots, QString::fromUtf8(QTest::currentDataTag()).replace(u", "_s, u"-"_s)));
    QVERIFY2(lookIconWarnings().isEmpty(), qPrintable(lookIconWarnings().join(u'\n')));
    QVERIFY2(found.missingGlyphs.isEmpty(), qPrintable(found.missingGlyphs.join(u'\n')));
    QVERIFY2(found.overlapping.isEmpty(), qPrintable(found.overlapping.join(u'\n')));
    QVERIFY2(found.faintBoxes.isEmpty(), qPrintable(found.faintBoxes.join(u'\n')));
    // Faults inside a feature's own screen, found here and left to that feature's owners to mend.
    static const QHash<QString, const char *> knownFaults{
    };
    if (const char *why = knownFaults.value(QString::fromUtf8(QTest::currentDataTag()))) QEXPECT_FAIL("", why, Continue);
    QVERIFY2(found.unreadable.isEmpty(), qPrintable(found.unreadable.join(u'\n')));
    // A page that scrolls down must fit the window's width: a card held wider cuts its right edge off.
    // Rows that scroll sideways on purpose (chips, swatches) are short.
    QStringList wide;
    for (const QScrollArea *area : f.nav->findChildren<QScrollArea *>())
      if (area->isVisible() && area->viewport()->height() >= 200 && area->horizontalScrollBar()->isVisible())
        wide << u"%1 %2 wide in %3"_s.arg(area->objectName()).arg(area->widget() ? area->widget()->width() : 0).arg(area->viewport()->width());
    static const QHash<QString, const char *> wideFaults{
    };
    if (const char *why = wideFaults.value(QString::fromUtf8(QTest::currentDataTag()))) QEXPECT_FAIL("", why, Continue);
    QVERIFY2(wide.isEmpty(), qPrintable(wide.join(u'\n')));
  }
};

TALVIK_TEST(ScreenLookTest)
#include "tst_screen_look.moc"
