/*
 * Answers one process's steps by handing each line to the peer its first word names. servePeer
 * passes the lines to shopStep, which tries the steps common to all peers first and fails on an
 * unknown kind.
 */
#include "shop_peer.h"

#include "../../chat/acceptance/messenger_peer.h"
#include "../acceptance/shelf_peer.h"
#include "../acceptance/storefront_peer.h"
#include "../team_acceptance/team_peer.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace shop_acceptance {

namespace {

// The line is taken by value because a coroutine may outlive its caller's string.
kit::Task<QString> shopStep(QString line) {
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  const QString kind = line.section(u' ', 0, 0);
  // "team plan gold|2580" splits into the kind "team" and the step "plan gold|2580".
  const QString step = line.section(u' ', 1);
  if (kind == u"shelf"_s) {
    auto answering = shelf_acceptance::shelfStep(step);
    co_return co_await answering;
  }
  if (kind == u"store"_s) {
    auto answering = storefront_acceptance::storefrontStep(step);
    co_return co_await answering;
  }
  if (kind == u"team"_s) {
    auto answering = team_acceptance::teamStep(step);
    co_return co_await answering;
  }
  if (kind == u"chat"_s) {
    auto answering = messaging_acceptance::messengerStep(step);
    co_return co_await answering;
  }
  co_return fail(u"no steps of kind "_s + kind);
}

}  // namespace

int shopMain() {
  kit::Platform platform = peerPlatform();
  // Both prepare calls take the platform before servePeer gets it.
  shelf_acceptance::prepareShelfSteps(platform);
  messaging_acceptance::prepareMessengerSteps(platform);
  return servePeer(platform, shopStep);
}

}  // namespace shop_acceptance
