/*
 * Attaches a link preview to feed posts and chat messages by fetching the first outside link in
 * their text. A document change passes mayChangeLinkPreview and then keepLinkPreview, which either
 * drops an outdated preview or starts a FeedPreviewFetch after the commit. The fetch resolves the
 * host, checks its addresses, downloads a limited part of the page and follows redirects by going
 * through the same steps again. feedPreviewOfPage turns the HTML into a map, and finish stores it
 * in a transaction if the text still leads to the same link. The link's string form, kept as the
 * preview's url, is what ties a stored preview to its text.
 */
#include "cloud/local/triggers/feed_link_preview.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <atomic>

#include "cloud/firestore/field_value.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"

namespace cloud::local::triggers {

namespace {

constexpr qsizetype previewMaxBytes = 512 * 1024;
constexpr int previewTimeoutMs = 5000;
constexpr int previewMaxRedirects = 3;

// Atomic, so the setting can be changed from one thread while another checks an address.
std::atomic<bool> &previewPrivateAllowed() {
  static std::atomic<bool> allowed{false};
  return allowed;
}

QString previewSiteHost() { return QUrl(QStringLiteral(TALVIK_WEB_SITE)).host().toLower(); }

bool previewIsOwnSite(const QUrl &url) {
  const QString host = url.host().toLower();
  const QString own = previewSiteHost();
  // The dot before the own host limits the match to subdomains; a foreign host that merely ends in
  // the same letters does not match. Without a configured host nothing counts as the own site.
  return !own.isEmpty() && (host == own || host.endsWith(QLatin1Char('.') + own));
}

// Collapses white space, then shortens to at most limit UTF-16 units including the ellipsis. With
// limit 200, a text of 250 becomes 199 units plus the ellipsis.
QString previewCut(const QString &text, qsizetype limit) {
  const QString simple = text.simplified();
  if (simple.size() <= limit) return simple;
  qsizetype n = limit - 1;
  // Avoids cutting a surrogate pair in half, which would leave an invalid character before the
  // ellipsis.
  if (n > 0 && simple[n - 1].isHighSurrogate()) --n;
  return simple.left(n) + QChar(0x2026);
}

QString previewDecode(QString s) {
  // The digit limits keep the number within a uint: at most FFFFFF in hex or 9999999 in decimal.
  static const QRegularExpression numeric(QStringLiteral("&#(x[0-9a-fA-F]{1,6}|[0-9]{1,7});"));
  QString out;
  qsizetype at = 0;
  auto it = numeric.globalMatch(s);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += s.mid(at, m.capturedStart() - at);
    const QString n = m.captured(1);
    bool ok = false;
    const uint cp = n.startsWith(u'x') ? n.mid(1).toUInt(&ok, 16) : n.toUInt(&ok, 10);
    // A reference to zero or beyond the Unicode range disappears from the text. "a&#65;b" gives
    // "aAb", while "a&#0;b" gives "ab".
    if (ok && cp > 0 && cp <= 0x10FFFF) {
      const char32_t c = cp;
      out += QString::fromUcs4(&c, 1);
    }
    at = m.capturedEnd();
  }
  out += s.mid(at);
  // The ampersand has to be replaced last. "&amp;lt;" then ends as the literal text "&lt;";
  // replaced first, it would go on to become "<".
  out.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
      .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
      .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return out;
}

// Returns the raw value of one attribute, still with its entities; the caller decodes it. The name
// goes into the pattern unescaped, so it must not contain pattern characters.
QString previewAttr(const QString &tag, const QString &name) {
  const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                              QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(tag);
  if (!m.hasMatch()) return {};
  // Groups 2 to 4 are the double-quoted, single-quoted and bare forms. Testing the start position
  // instead of the text tells an empty value that matched from a form that did not take part.
  for (int g = 2; g <= 4; ++g)
    if (m.capturedStart(g) >= 0) return m.captured(g);
  return {};
}

// Fetches one page for one post and writes the preview, if the post still links to it.
class FeedPreviewFetch : public QObject {
 public:
  // The store is the parent, so a pending fetch is destroyed with it. link is declared before
  // current and therefore copies url before current takes it by move; reordering these members
  // would break that.
  FeedPreviewFetch(Store &store, QString postPath, QUrl url)
      : QObject(&store), store(store), postPath(std::move(postPath)), link(url), current(std::move(url)) {}

  // Runs for the first address and again for each redirect, so the host check applies to every
  // hop. It ends in get or in finish, not in both.
  void start() {
    const QString host = current.host();
    QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
      // A failed lookup or a single refused address ends the fetch with an empty preview, which
      // makes finish remove an old one.
      if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) return finish({});
      for (const QHostAddress &a : info.addresses())
        if (!feedPreviewAddressAllowed(a)) return finish({});
      get();
    });
  }

 private:
  QNetworkAccessManager &network() {
    // Created on first use and kept for later redirects; a fetch that stops at the lookup never
    // needs one.
    if (!manager) manager = new QNetworkAccessManager(this);
    return *manager;
  }

  void get() {
    QNetworkRequest request(current);
    // Qt must not follow redirects itself, since that would skip the address check in start.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(previewTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TalvikLinkPreview/1.0"));
    request.setRawHeader("Accept", "text/html,application/xhtml+xml");
    // Drops what a redirect response may have carried, so only the last page's bytes are parsed.
    body.clear();
    QNetworkReply *reply = network().get(request);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
      // Asks for one byte more than still fits. Reaching 524289 bytes shows that the page is
      // longer than the limit, while a page of exactly 524288 is read to its end.
      body += reply->read(previewMaxBytes - body.size() + 1);
      if (body.size() > previewMaxBytes) {
        // Cut before the abort, because abort emits finished at once and that handler parses body.
        body.truncate(previewMaxBytes);
        reply->abort();
      }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
      // Deferred, since the reply is still emitting the signal being handled.
      reply->deleteLater();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status >= 300 && status < 400) {
        // A relative Location is resolved against the address that sent it, not against the post's
        // link.
        const QUrl next = current.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
        const QString scheme = next.scheme().toLower();
        // The counter is raised before the comparison, so three redirects are followed and the
        // fourth ends the fetch. Schemes other than http and https end it too.
        if (++redirects > previewMaxRedirects || (scheme != u"http" && scheme != u"https") || next.host().isEmpty())
          return finish({});
        current = next;
        return start();
      }
      const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
      // A response without a content type is given the benefit of the doubt and parsed as HTML.
      const bool html = type.isEmpty() || type.contains(QLatin1String("html"));
      // An abort at the size limit keeps what came before it.
      if (status < 200 || status >= 300 || !html || body.isEmpty()) return finish({});
      // The address after redirects is passed, so relative image paths resolve against the page
      // that answered.
      finish(feedPreviewOfPage(current, body));
    });
  }

  // The single end of a fetch: it stores or removes the preview and then disposes of the object.
  // Nothing may use the object after calling it, and an empty map means that there is no preview.
  void finish(const kit::Map &preview) {
    const QString url = link.toString();
    try {
      runServerTransaction(store, [&](ServerTransaction &tx) {
        const auto post = tx.get(postPath);
        // The text may have been edited or the document deleted during the download. A result for
        // a link that is no longer the first one is discarded.
        if (!post || feedPreviewLinkOf(post->value(QStringLiteral("text")).asString()) != link) return;
        kit::Map wanted;
        if (!preview.isEmpty()) {
          wanted = preview;
          // Replaces the final address with the link from the text. keepLinkPreview compares this
          // field with the link, so after a redirect the page's own address would never match and
          // an edit of other words would fetch again.
          wanted.insert(QStringLiteral("url"), url);
        }
        const kit::Value &stored = post->value(QStringLiteral("linkPreview"));
        // Nothing is written if the document already holds the wanted result: no field when there
        // is no preview, or an equal map when there is one.
        if (wanted.isEmpty() ? stored.isNull() : stored.isMap() && stored.asMap() == wanted) return;
        tx.update(postPath, {{QStringLiteral("linkPreview"),
                              wanted.isEmpty() ? FieldValue::deleteField() : kit::Value(wanted)}});
      });
    } catch (const std::exception &e) {
      qWarning() << "feed link preview not stored:" << e.what();
    }
    // Also reached after a failed store, so the object does not linger until the store goes.
    deleteLater();
  }

  Store &store;
  QString postPath;
  QUrl link;
  QUrl current;
  int redirects = 0;
  QByteArray body;
  QPointer<QNetworkAccessManager> manager;
};

}  // namespace

void setFeedPreviewPrivateHostsAllowed(bool allowed) { previewPrivateAllowed() = allowed; }

// Returns the first link that qualifies, which need not be the first in the text: invalid ones and
// links to the own site are passed over. An empty QUrl means there is none.
QUrl feedPreviewLinkOf(const QString &text) {
  static const QRegularExpression link(QStringLiteral("https?://[^\\s<>()\\[\\]\"']+"),
                                       QRegularExpression::CaseInsensitiveOption);
  // Punctuation at the end usually belongs to the sentence. A link written with "?!" after it
  // loses both characters, one per step, while the same characters inside the link stay.
  static const QString trailing = QStringLiteral(".,;:!?*_~=");
  auto it = link.globalMatch(text);
  while (it.hasNext()) {
    QString candidate = it.next().captured(0);
    while (!candidate.isEmpty() && trailing.contains(candidate.back())) candidate.chop(1);
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || previewIsOwnSite(url)) continue;
    return url;
  }
  return {};
}

bool feedPreviewAddressAllowed(const QHostAddress &address) {
  // With the setting on, no address is refused, not even a null one.
  if (previewPrivateAllowed()) return true;
  if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isBroadcast() ||
      address.isMulticast() || address.isUniqueLocalUnicast() || address.isSiteLocal())
    return false;
  bool mapped = false;
  // mapped becomes true for plain IPv4 and for IPv4 wrapped in IPv6, so both forms go through the
  // same range checks below.
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped) {
    // The first two bytes are enough for these ranges. With a first byte of 172, a second byte of
    // 20 is refused and 32 is not.
    const quint8 a = v4 >> 24, b = (v4 >> 16) & 0xFF;
    if (a == 0 || a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
        (a == 169 && b == 254) || (a == 100 && b >= 64 && b <= 127))
      return false;
  } else if (address == QHostAddress(QHostAddress::AnyIPv6)) {
    return false;
  }
  return true;
}

// Builds the preview from Open Graph tags, falling back to the title element and the plain
// description. An empty map means the page offered neither a title nor a description.
kit::Map feedPreviewOfPage(const QUrl &url, const QByteArray &html) {
  const QString page = QString::fromUtf8(html.left(previewMaxBytes));
  static const QRegularExpression metaTag(QStringLiteral("<meta\\s[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression titleTag(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
  QHash<QString, QString> og;
  auto it = metaTag.globalMatch(page);
  while (it.hasNext()) {
    const QString tag = it.next().captured(0);
    QString key = previewAttr(tag, QStringLiteral("property")).toLower();
    // Some pages put the og: keys in name instead of property, and description normally stands
    // there.
    if (key.isEmpty()) key = previewAttr(tag, QStringLiteral("name")).toLower();
    if (!key.startsWith(QLatin1String("og:")) && key != QLatin1String("description")) continue;
    // The first tag with a key wins, even if its content is empty; the fallbacks below then step
    // in.
    if (!og.contains(key)) og.insert(key, previewDecode(previewAttr(tag, QStringLiteral("content"))));
  }
  QString title = og.value(QStringLiteral("og:title"));
  if (title.trimmed().isEmpty()) title = previewDecode(titleTag.match(page).captured(1));
  QString description = og.value(QStringLiteral("og:description"));
  if (description.trimmed().isEmpty()) description = og.value(QStringLiteral("description"));
  title = previewCut(title, 200);
  description = previewCut(description, 300);
  if (title.isEmpty() && description.isEmpty()) return {};
  QString image;
  const QString rawImage = og.value(QStringLiteral("og:image")).trimmed();
  if (!rawImage.isEmpty()) {
    const QUrl resolved = url.resolved(QUrl(rawImage));
    const QString scheme = resolved.scheme().toLower();
    // An image that is not http or https, or whose address exceeds 1000 characters, is left out
    // while the rest of the preview stays.
    if ((scheme == u"http" || scheme == u"https") && resolved.toString().size() <= 1000) image = resolved.toString();
  }
  return {{QStringLiteral("url"), url.toString()},
          {QStringLiteral("title"), title},
          {QStringLiteral("description"), description},
          {QStringLiteral("imageUrl"), image},
          {QStringLiteral("siteName"), previewCut(og.value(QStringLiteral("og:site_name")), 100)}};
}

namespace {

// Keeps a document's linkPreview to the first link of its text: a feed post, or a chat's text message.
void keepLinkPreview(const TriggerEvent &e) {
          if (!e.after) return;
          const QString type = e.after->value(QStringLiteral("type")).asString();
          // Only chat messages are limited by type, and one without a type counts as text. Feed
          // posts are taken whatever their type.
          if (e.path.startsWith(QLatin1String("chats/")) && !type.isEmpty() && type != QLatin1String("text")) return;
          const QString text = e.after->value(QStringLiteral("text")).asString();
          // Storing a preview is itself a write to this document. It leaves the text unchanged, so
          // this check keeps it from starting another fetch.
          if (e.before && e.before->value(QStringLiteral("text")).asString() == text) return;
          const QUrl link = feedPreviewLinkOf(text);
          const kit::Value &stored = e.after->value(QStringLiteral("linkPreview"));
          if (link.isEmpty()) {
            if (!stored.isNull())
              e.store->commit({Write::update(e.path, {{QStringLiteral("linkPreview"), FieldValue::deleteField()}})},
                              Caller::serverRights());
            return;
          }
          // The text changed but its link did not, so the stored preview still fits. For a
          // different link the old preview stays until the fetch finishes.
          if (stored.isMap() && stored.asMap().value(QStringLiteral("url")).asString() == link.toString()) return;
          // A fetch goes out once, however often the store runs this again.
          e.store->afterCommit([store = e.store, path = e.path, link] { (new FeedPreviewFetch(*store, path, link))->start(); });
}

// Whether keepLinkPreview has anything to do with a change, decided as it decides: most writes (a chat
// message without a link, a post's counters) owe it no run.
bool mayChangeLinkPreview(const kit::Map *before, const kit::Map *after, bool chat) {
  // These conditions mirror the ones in keepLinkPreview and must change with them: a case refused
  // here never reaches the handler.
  if (!after) return false;
  const QString type = after->value(QStringLiteral("type")).asString();
  if (chat && !type.isEmpty() && type != QLatin1String("text")) return false;
  const QString text = after->value(QStringLiteral("text")).asString();
  if (before && before->value(QStringLiteral("text")).asString() == text) return false;
  // With a stored preview there may be something to remove or replace; without one, only a link in
  // the text gives work.
  return !after->value(QStringLiteral("linkPreview")).isNull() || !feedPreviewLinkOf(text).isEmpty();
}

}  // namespace

void registerFeedLinkPreviews(Store &store) {
  // The filter gets no path, so each registration passes the chat flag itself, where the handler
  // reads it from the event's path.
  react(store, On::Write, QStringLiteral("feedPosts/{postId}"), QStringLiteral("feedLinkPreview"),
        [](const kit::Map *before, const kit::Map *after) { return mayChangeLinkPreview(before, after, false); }, keepLinkPreview);
  // Chat bubbles show the same preview, made by the same fetch.
  react(store, On::Write, QStringLiteral("chats/{chatId}/messages/{messageId}"), QStringLiteral("chatLinkPreview"),
        [](const kit::Map *before, const kit::Map *after) { return mayChangeLinkPreview(before, after, true); }, keepLinkPreview);
}

}  // namespace cloud::local::triggers
