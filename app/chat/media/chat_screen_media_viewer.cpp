// The conversation's pictures and videos in the full-screen viewer.

#include "app/chat/conversation/chat_screen.h"

#include "app/chat/media/media_viewer_screen.h"
#include "app/chat/media/pending_media_queue.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

// Does nothing when there is no navigator, or when the message is not shown, was recalled, or is
// neither picture nor video.
void ChatScreen::openMediaViewer(const QString &messageId) {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  const auto tapped = std::find_if(shown.cbegin(), shown.cend(), [&](const MessageModel &m) { return m.id == messageId; });
  if (tapped == shown.cend() || tapped->isRecalled()) return;
  if (tapped->type != MessageType::image && tapped->type != MessageType::video) return;
  // A snapshot: media arriving later is not added to the open viewer.
  const QList<MediaViewerItem> items = mediaViewerItems(chat, PendingMediaQueue::instance().viewerMediaByChat(chat));
  // The viewer's list comes from the pending queue, not from the shown rows, so the tapped message
  // may be absent from it; then nothing opens.
  const auto start = std::find_if(items.cbegin(), items.cend(), [&](const MediaViewerItem &i) { return i.messageId == messageId; });
  if (start == items.cend()) return;
  // The viewer starts at a position, not an id: with items a, b, c, a tap on b gives 1.
  const int at = int(start - items.cbegin());
  // The page builder captures copies of the list and position, so it does not depend on this
  // call's locals.
  kit::detach(nav->push(std::make_unique<kit::PageRoute>([items, at] { return new MediaViewerScreen(items, at); },
                                                         u"MediaViewerScreen"_s)),
              u"ChatScreen.openMediaViewer"_s);
}
