#pragma once
// The link preview of a feed post: the first http(s) link of its text that is not on the product's own
// site, fetched by the backend with a size and time limit, never from a private or loopback address
// (tests that serve pages on this machine allow those), its og: tags or title cut to sane lengths.

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include "kit/value.h"

namespace cloud::local {
class Store;
}

namespace cloud::local::triggers {

// The address a preview is made for, or an empty one.
QUrl feedPreviewLinkOf(const QString &text);
// Whether the backend may fetch from an address (no loopback, private, link-local or unspecified one).
bool feedPreviewAddressAllowed(const QHostAddress &address);
// The preview map of a page: url, title, description, imageUrl, siteName; empty when it has neither a
// title nor a description.
kit::Map feedPreviewOfPage(const QUrl &url, const QByteArray &html);

// The trigger that keeps feedPosts/{postId}.linkPreview to the post's text.
void registerFeedLinkPreviews(Store &store);

// For tests whose pages are served on this machine.
void setFeedPreviewPrivateHostsAllowed(bool allowed);

}  // namespace cloud::local::triggers
