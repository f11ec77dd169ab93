#include "app/chat/share/chat_picker_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/groups/group_avatar.h"
#include "app/common/app_cloud.h"
#include "app/people/user_avatar.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

QLabel *pickerHeading(const QString &label, qsizetype count) {
  auto *heading = new QLabel(label + u" · "_s + QString::number(count));
  heading->setObjectName(u"pickerHeading"_s);
  heading->setStyleSheet(u"color: palette(highlight); font-weight: bold; letter-spacing: 0.5px;"_s);
  return heading;
}

// The round face of a chat: a group's picture (the groups mark without one) or the person's avatar.
QWidget *pickerFace(const QString &title, const QString &photo, bool group, int radius) {
  QWidget *face = group ? static_cast<QWidget *>(new GroupAvatar(photo, title, radius, GroupAvatar::Mark::groupsIcon))
                        : new UserAvatar(UserModel::fromMap({{"displayName", title}, {"photoURL", photo}}), radius, u"?"_s);
  face->setObjectName(u"pickerAvatar"_s);
  face->setAttribute(Qt::WA_TransparentForMouseEvents);
  return face;
}

// A row or face is a tap target drawn as part of the list: no button fill, the theme's text colour, the
// chosen one tinted.
void pickerTapLook(QPushButton *target, bool chosen, int radius) {
  kit::setButtonVariant(target, kit::ButtonVariant::Text);
  const kit::ThemeData &t = kit::theme();
  QColor tint = t.colors.secondaryContainer;
  tint.setAlphaF(0.55f);
  target->setStyleSheet(
      u"QPushButton#%1 { padding: 2px; border-radius: %2px; text-align: left; background: %3; color: %4; }"_s
          .arg(target->objectName())
          .arg(radius)
          .arg(chosen ? tint.name(QColor::HexArgb) : u"transparent"_s)
          .arg(t.colors.onSurface.name()));
}

QLabel *pickerText(const QString &text, bool strong) {
  auto *label = new QLabel(text);
  kit::setThemedPalette(label, QPalette::WindowText, &kit::ColorScheme::onSurface);
  QFont f = label->font();
  f.setWeight(strong ? QFont::DemiBold : QFont::Medium);
  label->setFont(f);
  return label;
}

}  // namespace

ChatPickerSheet::ChatPickerSheet(const QString &title, QWidget *parent) : QWidget(parent) {
  setObjectName(u"ChatPickerSheet"_s);
  auto *column = new QVBoxLayout(this);
  auto *heading = new QLabel(title);
  heading->setObjectName(u"pickerTitle"_s);
  heading->setStyleSheet(u"font-weight: bold; font-size: 18px;"_s);
  column->addWidget(heading);
  auto *searchRow = new QHBoxLayout;
  search = new QLineEdit;
  search->setObjectName(u"pickerSearch"_s);
  search->setPlaceholderText(u"Search people and groups"_s);
  searchRow->addWidget(search, 1);
  clear = new QToolButton;
  clear->setObjectName(u"pickerClear"_s);
  clear->setText(u"✕"_s);
  clear->setToolTip(u"Clear"_s);
  clear->hide();
  searchRow->addWidget(clear);
  column->addLayout(searchRow);
  listLayout = new QVBoxLayout;
  column->addLayout(listLayout, 1);

  bar = new QWidget;
  bar->setObjectName(u"pickerConfirm"_s);
  bar->setStyleSheet(u"QWidget#pickerConfirm { border-radius: 20px; background: palette(alternate-base); }"_s);
  auto *barRow = new QHBoxLayout(bar);
  sentence = new QLabel;
  sentence->setObjectName(u"pickerSentence"_s);
  sentence->setWordWrap(true);
  barRow->addWidget(sentence, 1);
  auto *change = new QPushButton(u"Change"_s);
  change->setObjectName(u"pickerChange"_s);
  change->setFlat(true);
  barRow->addWidget(change);
  send = new QPushButton(u"➤ Send"_s);
  send->setObjectName(u"pickerSend"_s);
  barRow->addWidget(send);
  bar->hide();
  column->addWidget(bar);

  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    clear->setVisible(!text.trimmed().isEmpty());
    const QString q = text.trimmed().toLower();
    if (q == query) return;
    query = q;
    rebuild();
  });
  connect(clear, &QToolButton::clicked, search, &QLineEdit::clear);
  connect(change, &QPushButton::clicked, this, [this] {
    chosen.reset();
    showChoice();
    rebuild();
  });
  connect(send, &QPushButton::clicked, this, [this] {
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!chosen || !nav) return;
    nav->pop(kit::Value(kit::Map{{"chatId", chosen->chatId}, {"title", chosen->title}}));
  });
  chatsSub = service.getUserChats().listen(this, [this](const QList<ChatModel> &list) { onChats(list); });
  rebuild();
}

kit::Task<std::optional<PickedChat>> ChatPickerSheet::pick(QWidget *context, QString title) {
  kit::SheetOptions options;
  options.heightFraction = 0.86;
  options.name = u"ChatPickerSheet"_s;
  // The sheet is gone by the time the answer is read: the chosen chat travels as its id and title, and
  // the model is kept here.
  auto picked = std::make_shared<std::optional<ChatModel>>();
  auto showing = kit::showSheet(context, [title, picked] {
    auto *sheet = new ChatPickerSheet(title);
    QObject::connect(sheet->send, &QPushButton::pressed, sheet, [sheet, picked] {
      if (sheet->chosen) *picked = sheet->chosen->chat;
    });
    return sheet;
  }, options);
  const kit::Value answer = co_await showing;
  if (!answer.isMap()) co_return std::nullopt;
  const kit::Map m = answer.asMap();
  PickedChat result{m.value(u"chatId"_s).asString(), m.value(u"title"_s).asString(), picked->value_or(ChatModel{})};
  co_return result;
}

void ChatPickerSheet::onChats(const QList<ChatModel> &list) {
  chats = list;
  rebuild();
}

QString ChatPickerSheet::otherUid(const ChatModel &chat) const {
  const QString me = AppCloud::currentUid();
  for (const QString &p : chat.participants)
    if (p != me) return p;
  return {};
}

void ChatPickerSheet::watch(const QString &uid) {
  if (uid.isEmpty() || watches.count(uid)) return;
  watches.emplace(uid, kit::Subscription());  // before listening: a replayed value arrives at once
  QPointer<ChatPickerSheet> self(this);
  kit::Subscription sub = service.watchUser(uid).listen(this, [self, uid](const std::optional<UserModel> &user) {
    if (!self) return;
    self->people.insert(uid, user);
    self->rebuild();
  });
  watches[uid] = std::move(sub);
}

QString ChatPickerSheet::titleOf(const ChatModel &chat) {
  if (chat.isGroup) {
    const QString name = chat.groupName.trimmed();
    return name.isEmpty() ? u"Group"_s : name;
  }
  const QString other = otherUid(chat);
  watch(other);
  const std::optional<UserModel> person = people.value(other);
  return person ? person->safeDisplayName() : u"Talvik user"_s;
}

QString ChatPickerSheet::photoOf(const ChatModel &chat) const {
  if (chat.isGroup) return chat.groupImage;
  const std::optional<UserModel> person = people.value(otherUid(chat));
  return person && person->photoURL ? *person->photoURL : QString();
}

void ChatPickerSheet::choose(const QString &chatId) {
  if (!chats) return;
  for (const ChatModel &chat : *chats)
    if (chat.id == chatId) {
      chosen = PickedChat{chat.id, titleOf(chat), chat};
      showChoice();
      rebuild();
      return;
    }
}

QString ChatPickerSheet::confirmation() const { return bar->isVisible() || chosen ? sentence->text() : QString(); }

void ChatPickerSheet::showChoice() {
  if (!chosen) {
    bar->hide();
    sentence->clear();
    return;
  }
  const ChatModel &chat = chosen->chat;
  sentence->setText(chat.isGroup ? u"Everyone in %1 (%2 members) will see it."_s.arg(chosen->title).arg(chat.participants.size())
                                 : chosen->title + u" will see it."_s);
  bar->show();
}

QStringList ChatPickerSheet::rowTitles() const {
  QStringList out;
  if (!list) return out;
  for (const QPushButton *row : list->findChildren<QPushButton *>())
    if (row->objectName().startsWith(u"pickerRow:"_s)) out << row->property("title").toString();
  return out;
}

void ChatPickerSheet::rebuild() {
  // A watched person's document can arrive while the list is being built: build once more after.
  if (rebuilding) {
    rebuildAgain = true;
    return;
  }
  rebuilding = true;
  do {
    rebuildAgain = false;
    rebuildOnce();
  } while (rebuildAgain);
  rebuilding = false;
}

void ChatPickerSheet::rebuildOnce() {
  if (list) {
    list->hide();
    list->deleteLater();
  }
  if (!chats) {
    list = new QLabel(u"Loading chats…"_s);
    list->setObjectName(u"pickerLoading"_s);
    listLayout->addWidget(list, 1);
    return;
  }
  if (chats->isEmpty()) {
    auto *none = new QLabel(u"No chats yet. Start one from Chats, then send things there."_s);
    none->setObjectName(u"pickerEmpty"_s);
    none->setWordWrap(true);
    none->setAlignment(Qt::AlignCenter);
    list = none;
    listLayout->addWidget(list, 1);
    return;
  }
  QList<ChatModel> peopleChats, groups, recent;
  for (const ChatModel &chat : *chats) {
    if (!query.isEmpty() && !titleOf(chat).toLower().contains(query)) continue;
    (chat.isGroup ? groups : peopleChats).append(chat);
  }
  if (query.isEmpty()) recent = chats->mid(0, 8);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *holder = new QWidget;
  auto *v = new QVBoxLayout(holder);
  const QString picked = chosen ? chosen->chatId : QString();
  if (!recent.isEmpty()) {
    v->addWidget(pickerHeading(u"Recent"_s, recent.size()));
    auto *strip = new QScrollArea;
    strip->setFixedHeight(92);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    auto *faces = new QWidget;
    auto *h = new QHBoxLayout(faces);
    h->setSpacing(12);
    for (const ChatModel &chat : recent) {
      const QString title = titleOf(chat);
      auto *face = new QPushButton;
      face->setObjectName(u"pickerFace:"_s + chat.id);
      face->setFixedWidth(68);
      face->setFixedHeight(84);
      pickerTapLook(face, chat.id == picked, 14);
      auto *fv = new QVBoxLayout(face);
      fv->setContentsMargins(0, 0, 0, 0);
      fv->addWidget(pickerFace(title, photoOf(chat), chat.isGroup, 24), 0, Qt::AlignHCenter);
      auto *label = pickerText(title, chat.id == picked);
      label->setAlignment(Qt::AlignCenter);
      QFont small = label->font();
      small.setPointSizeF(small.pointSizeF() * 0.85);
      label->setFont(small);
      fv->addWidget(label);
      const QString id = chat.id;
      connect(face, &QPushButton::clicked, this, [this, id] { choose(id); });
      h->addWidget(face);
    }
    h->addStretch(1);
    strip->setWidget(faces);
    v->addWidget(strip);
  }
  auto addRows = [&](const QString &label, const QList<ChatModel> &section) {
    if (section.isEmpty()) return;
    v->addWidget(pickerHeading(label, section.size()));
    for (const ChatModel &chat : section) {
      const QString title = titleOf(chat);
      auto *row = new QPushButton;
      row->setObjectName(u"pickerRow:"_s + chat.id);
      row->setProperty("title", title);
      row->setFixedHeight(60);
      pickerTapLook(row, chat.id == picked, 12);
      auto *h = new QHBoxLayout(row);
      h->addWidget(pickerFace(title, photoOf(chat), chat.isGroup, 22));
      auto *texts = new QVBoxLayout;
      auto *name = pickerText(title, true);
      texts->addWidget(name);
      const QString subtitle = chat.isGroup ? u"%1 members"_s.arg(chat.participants.size()) : chat.lastMessage;
      if (!subtitle.trimmed().isEmpty()) {
        auto *sub = new QLabel(subtitle);
        sub->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(sub);
      }
      h->addLayout(texts, 1);
      h->addWidget(pickerText(chat.id == picked ? u"✔"_s : u"○"_s, false));
      const QString id = chat.id;
      connect(row, &QPushButton::clicked, this, [this, id] { choose(id); });
      v->addWidget(row);
    }
  };
  addRows(u"People"_s, peopleChats);
  addRows(u"Groups"_s, groups);
  if (peopleChats.isEmpty() && groups.isEmpty()) {
    auto *none = new QLabel(u"Nobody matches \"%1\"."_s.arg(search->text().trimmed()));
    none->setObjectName(u"pickerNoMatch"_s);
    none->setForegroundRole(QPalette::PlaceholderText);
    v->addWidget(none);
  }
  v->addSpacing(120);
  v->addStretch(1);
  scroll->setWidget(holder);
  list = scroll;
  listLayout->addWidget(list, 1);
}
