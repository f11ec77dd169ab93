#include "app/screens/feed_post_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"

FeedPostScreen::FeedPostScreen(FeedPost post, std::optional<PayableBusiness> business, QWidget *parent)
    : QWidget(parent), feedPost(std::move(post)), payable(std::move(business)) {
  setObjectName(QStringLiteral("FeedPostScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(QStringLiteral("Post"), this));
  const QString by = payable ? payable->businessName : feedPost.authorName;
  if (!by.isEmpty()) {
    auto *author = new QLabel(by, this);
    author->setObjectName(QStringLiteral("postAuthor"));
    layout->addWidget(author);
  }
  auto *text = new QLabel(feedPost.text, this);
  text->setObjectName(QStringLiteral("postText"));
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool feedPostScreenDestination = Destinations::add<destination::FeedPostPage>(
    destination::feedPost, [](const destination::FeedPostPage &p) { return new FeedPostScreen(p.post, p.business); });
}  // namespace
