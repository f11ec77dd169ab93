#pragma once
// Where the user starts something new: a chat with a person (tab "Chat"), a group, or a request to join
// a group by its invite link or code (tab "Group"). It writes nothing itself; the chat service does.

#include <QWidget>

#include "app/chat/chat_service.h"

class QTabBar;
class QVBoxLayout;

class StartChatScreen : public QWidget {
  Q_OBJECT
 public:
  explicit StartChatScreen(bool openedFromCall = false, QWidget *parent = nullptr);

  // 0: "Chat", 1: "Group". Each switch starts the tab afresh.
  void showTab(int index);
  QWidget *currentTab() const { return tab; }

 private:
  ChatService service;
  bool fromCall;
  QTabBar *tabs;
  QVBoxLayout *pageLayout;
  QWidget *tab = nullptr;
};
