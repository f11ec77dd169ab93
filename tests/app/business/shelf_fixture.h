/*
 * Seeds the shop in the local cloud as the fixture is built, then lets a test add products and
 * headings, open the products screen and answer its code prompt. The documents go in and out
 * through the store with the server's rights, and the owner's account id serves as the business id
 * in every path. Products and headings can be put in place before openShelf() or while the screen
 * is up.
 */
#pragma once
// Shola's shop on screen, Shola signed in; Tayo on its staff. The shelf's screen tests share it.

#include <QString>

#include "app/business/products/business_products_screen.h"
#include "cloud/local/store/store.h"
#include "support/app_screen.h"
#include "app/common/code_scanner_screen.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QPushButton>

namespace shelf_screen_tests {

using namespace Qt::StringLiterals;

struct ShelfFixture : talvik::test::AppScreenFixture {
  // Both ids are set before the constructor's body runs, which builds its document paths from
  // them.
  QString shola = bed.signInAs(u"shola"_s);
  QString tayo = bed.ensureAccount(u"tayo"_s);
  BusinessProductsScreen *screen = nullptr;

  explicit ShelfFixture(talvik::test::CloudTestbedOptions options = {}) : AppScreenFixture(options) {
    put(u"businessProfiles/"_s + shola, {{"businessName", "Mama's Shop"}});
    put(u"businessMembers/%1/roster/%2"_s.arg(shola, tayo), {{"uid", tayo}, {"role", "staff"}, {"status", "active"}});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // A missing document reads as an empty map, so a test can ask for a field without checking
  // first.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  void product(const QString &id, const kit::Map &data) { put(u"businessProfiles/%1/menu/%2"_s.arg(shola, id), data); }
  void heading(const QString &id, const QString &name, int order) {
    put(u"businessProfiles/%1/categories/%2"_s.arg(shola, id), {{"name", name}, {"order", order}});
  }
  void openShelf() {
    PayableBusiness business;
    business.id = shola;
    business.businessName = u"Mama's Shop"_s;
    // The business is captured by value, so the factory doesn't lean on a local of this method.
    screen = open<BusinessProductsScreen>([business] { return new BusinessProductsScreen(business); });
  }
  // Answers the code prompt that shows next with `code`, as a USB scanner types it.
  bool scanWith(const QString &code) {
    CodeScannerScreen *prompt = shown<CodeScannerScreen>();
    if (!prompt) return false;
    prompt->field()->setText(code);
    prompt->useButton()->click();
    return true;
  }
  template <class W>
  W *shown() {
    W *found = nullptr;
    (void)talvik::test::waitUntil([&] { return (found = nav->findChild<W *>()) && found->isVisible(); });
    return found;
  }
};

}  // namespace shelf_screen_tests
