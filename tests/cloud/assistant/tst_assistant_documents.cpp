// A complete draft comes back as a PDF the person can open: rendered by the branded renderer, kept in
// their own document folder, and only for a draft with nothing left to fill in.
#include <QTest>

#include "cloud/local/files/files.h"
#include "cloud/storage/storage_location.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "../wallet/wallet_driver.h"

using talvik::test::CloudTestbed;
using wallettest::Driver;

class AssistantDocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  void aCompleteDraftComesAsAPdf() {
    CloudTestbed bed;
    Driver drive{bed.cloud()};
    const QString ada = bed.signInAs("ada");
    bed.cloud().store().commit({cloud::local::Write::set("users/" + ada, {{"displayName", "Ada Obi"}}, true)},
                               cloud::local::Caller::serverRights());
    const auto ask = [&](const QString &prompt) {
      const auto r = drive.call(ada, "POST", QStringLiteral("/api/ai/chat"), kit::Map{{"prompt", prompt}, {"location", kit::Map{}}});
      return r.json ? r.json->asMap() : kit::Map{};
    };
    const kit::Map letter = ask("Write a letter to Bola Stores about the late delivery of our chairs");
    const kit::List documents = letter.value("documents").asList();
    QCOMPARE(documents.size(), size_t(1));
    const kit::Map doc = documents.front().asMap();
    QCOMPARE(doc.value("title").asString(), QStringLiteral("Letter to Bola Stores"));
    QCOMPARE(doc.value("kind").asString(), QStringLiteral("letter"));
    QVERIFY(doc.value("filename").asString().endsWith(".pdf"));
    QVERIFY(cloud::isStorageLocation(QUrl(doc.value("url").asString())));
    const auto kept = bed.cloud().files().list("kesu_documents/" + ada + "/");
    QCOMPARE(kept.size(), size_t(1));
    QVERIFY(bed.cloud().files().read(kept.front().path)->startsWith("%PDF"));

    // A draft with blanks to fill in is not ready to print.
    const kit::Map blank = ask("Write an invoice");
    QVERIFY(blank.value("answer").asString().contains("Fill in:"));
    QVERIFY(blank.value("documents").asList().empty());
    QCOMPARE(bed.cloud().files().list("kesu_documents/" + ada + "/").size(), size_t(1));
  }
};

TALVIK_TEST(AssistantDocumentsTest)
#include "tst_assistant_documents.moc"
