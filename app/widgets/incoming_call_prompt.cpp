/*
 * Builds the incoming-call card, places it on the navigator's overlay and returns a handle that
 * carries the answer. Accept, Decline, the caller's own close() and the destruction of the card
 * all end in close(), where the first one decides the result. The handle refers to the card
 * through a QPointer and the card refers back only weakly, so either may go first. Whoever shows
 * the prompt has to keep the handle, because dropping the last reference removes the card.
 */
#include "app/widgets/incoming_call_prompt.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"

IncomingCallPromptHandle::~IncomingCallPromptHandle() {
  // Deletion is deferred, so the handle may be released from inside one of the card's own signals.
  // The card's callbacks then find the weak pointer expired and do nothing.
  if (view) view->deleteLater();
}

kit::Task<std::optional<bool>> IncomingCallPromptHandle::result() { return answer.future(); }

void IncomingCallPromptHandle::close(std::optional<bool> result) {
  if (done) return;
  // Set before the card is touched, so a close() that comes in during the removal returns at once
  // and can't complete the answer twice.
  done = true;
  if (view) {
    if (auto *overlay = kit::Overlay::of(view)) overlay->remove(view);
    view->hide();
    view->deleteLater();
  }
  answer.complete(result);
}

std::shared_ptr<IncomingCallPromptHandle> showIncomingCallPrompt(const QString &callerName,
                                                                 const QString &photoPreview,
                                                                 const QString &photoUrl, QWidget *context,
                                                                 const QString &title, bool isGroup, bool isVideo) {
  Q_UNUSED(photoUrl)
  auto handle = std::make_shared<IncomingCallPromptHandle>();
  kit::Navigator *nav = context ? kit::Navigator::of(context, true) : nullptr;
  if (!nav) {
    // The caller gets a usable handle here too: it is already closed, and result() yields none.
    handle->close(std::nullopt);
    return handle;
  }
  auto *card = new QFrame;
  card->setObjectName(QStringLiteral("IncomingCallPrompt"));
  card->setFrameShape(QFrame::StyledPanel);
  card->setAutoFillBackground(true);

  auto *avatar = new QLabel(card);
  avatar->setObjectName(QStringLiteral("promptAvatar"));
  QPixmap picture;
  // The preview is image data in Base64. If it is missing or can't be decoded, the avatar is
  // hidden and the texts move up to the left edge.
  if (!photoPreview.isEmpty() && picture.loadFromData(QByteArray::fromBase64(photoPreview.toLatin1()))) {
    avatar->setPixmap(picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  } else {
    avatar->hide();
  }
  auto *heading = new QLabel(title, card);
  heading->setObjectName(QStringLiteral("promptTitle"));
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  const QString kind = isVideo ? QStringLiteral("video call") : QStringLiteral("voice call");
  // A group video call from Ann reads "Ann · group video call"; a one-to-one voice call reads
  // "Incoming voice call" and leaves the name to the title.
  auto *line = new QLabel(isGroup ? QStringLiteral("%1 · group %2").arg(callerName, kind)
                                  : QStringLiteral("Incoming %1").arg(kind),
                          card);
  line->setObjectName(QStringLiteral("promptLine"));
  auto *decline = new QPushButton(QStringLiteral("Decline"), card);
  decline->setObjectName(QStringLiteral("promptDecline"));
  auto *accept = new QPushButton(isGroup ? QStringLiteral("Join") : QStringLiteral("Accept"), card);
  accept->setObjectName(QStringLiteral("promptAccept"));

  auto *texts = new QVBoxLayout;
  texts->addWidget(heading);
  texts->addWidget(line);
  auto *row = new QHBoxLayout(card);
  row->setContentsMargins(16, 12, 16, 12);
  row->addWidget(avatar);
  row->addLayout(texts, 1);
  row->addWidget(decline);
  row->addWidget(accept);

  // A shared pointer in these callbacks would let the card keep its own handle alive, and dropping
  // the prompt would no longer remove it.
  std::weak_ptr<IncomingCallPromptHandle> weak = handle;
  QObject::connect(accept, &QPushButton::clicked, card, [weak] {
    if (auto h = weak.lock()) h->close(true);
  });
  QObject::connect(decline, &QPushButton::clicked, card, [weak] {
    if (auto h = weak.lock()) h->close(false);
  });
  // A prompt taken away with its navigator has no answer.
  QObject::connect(card, &QObject::destroyed, [weak] {
    if (auto h = weak.lock()) {
      // With view null, close() skips the overlay work on a card already being destroyed and only
      // completes the answer. After a button press done is already set, so the earlier answer
      // stands.
      h->view = nullptr;
      h->close(std::nullopt);
    }
  });
  handle->view = card;
  nav->overlay()->insert(card, kit::OverlayPosition{Qt::AlignTop | Qt::AlignHCenter, QMargins(16, 16, 16, 16), false, false});
  card->show();
  return handle;
}
