/*
 * Shows a titled header above empty space; title() reads the text back from that header, so it is
 * stored once.
 */
#include "app/screens/starred_messages_screen.h"

#include <QVBoxLayout>

#include "app/widgets/page_header.h"

StarredMessagesScreen::StarredMessagesScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StarredMessagesScreen"));
  header = new PageHeader(QStringLiteral("Starred messages"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  // Takes the spare height so the header stays on top.
  layout->addStretch(1);
}

QString StarredMessagesScreen::title() const { return header->title(); }
