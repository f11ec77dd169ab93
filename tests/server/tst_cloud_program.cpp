/*
 * Runs the built cloud program as a child process and checks it from outside: by its HTTP answers,
 * its exit codes, its two output streams and the files it leaves in a temporary folder. The tests
 * that serve share one opening: start on port 0, gather standard output up to a newline, and take
 * the base URL from that line. Two tests also open the same folder in process with LocalCloud, to
 * lay down data before the program runs or to read what it left. Each test makes its own folder
 * and processes, so nothing carries over.
 */
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "cloud/local/local_cloud.h"
#include "cloud/remote/wire_codec.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace talvik::test;

// The program itself: its command line, its start line, and a log that names refusals but never the
// secrets of the requests refused.
class CloudProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void servesAndLogsNoSecrets() {
    QTemporaryDir dir;
    QProcess server;
    // Port 0 lets the system pick a free port, so runs side by side cannot collide; the port is
    // then learnt from the start line.
    server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", dir.path(), "--port", "0"});
    QVERIFY(server.waitForStarted(10000));
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until a newline is there. The state check
    // ends the wait early when the program dies at start; the next check then fails and prints
    // whatever was read.
    QVERIFY(waitUntil([&] {
      out += server.readAllStandardOutput();
      return out.contains('\n') || server.state() == QProcess::NotRunning;
    }, 60000));
    QVERIFY2(out.startsWith("listening http://127.0.0.1:"), out.constData());
    // mid(10) skips "listening ", nine letters and a space, and trimmed takes off the line end,
    // which leaves the bare base URL.
    WireClient http(QString::fromUtf8(out.mid(10).trimmed()));

    const QString password = QStringLiteral("s3cret-Passphrase-77");
    WireReply r = http.post(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", "ada@example.com"}, {"password", password}});
    QCOMPARE(r.status, 200);
    const QString token = r.json["idToken"].asString(), refresh = r.json["refreshToken"].asString();
    // The refusals differ on purpose: one letter too many makes the password wrong (400), the same
    // done to the token makes it invalid (401), and a good token asking for a closed document
    // gives 403. Refusals like these are what the log is searched for after the shutdown.
    QCOMPARE(http.post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "ada@example.com"}, {"password", password + u'x'}}).status, 400);
    QCOMPARE(http.post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", "chats/c1"}}, token + u'x').status, 401);
    // The path holds the caller's own uid, so the 403 shows that even the person concerned may not
    // read this document.
    QCOMPARE(http.post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", "paymentPins/" + r.json["user"]["uid"].asString()}}, token).status, 403);
    // The feature routes answer as on the embedded cloud, for the token's caller.
    QCOMPARE(http.getPath(QStringLiteral("/api/username/check?username=ada_l")).status, 401);
    r = http.getPath(QStringLiteral("/api/username/check?username=ada_l"), token);
    QCOMPARE(r.status, 200);
    QVERIFY(r.json.isMap());
    // A one-time code reaches the folder's outbox, not the server's log.
    QCOMPARE(http.post(QStringLiteral("/api/onboarding/otp/send"), kit::Map{{"channel", "email"}}, token).status, 200);
    // The outbox is read while the server still runs, so the code has to be in the file by the
    // time the send request is answered.
    QFile outbox(dir.filePath(QStringLiteral("outbox.log")));
    QVERIFY(outbox.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch sent = QRegularExpression(QStringLiteral("code is (\\d+)")).match(QString::fromUtf8(outbox.readAll()));
    QVERIFY(sent.hasMatch());
    const QString code = sent.captured(1);

    // terminate asks the process to end (SIGTERM on Unix) and it has to go by itself within 20
    // seconds. Standard error is read after that, so the log is complete when it is searched.
    server.terminate();
    QVERIFY(server.waitForFinished(20000));
    const QByteArray log = server.readAllStandardError();
    QVERIFY2(log.contains("started serving"), log.constData());
    QVERIFY2(log.contains("refused unauthenticated"), log.constData());
    QVERIFY2(log.contains("refused permission-denied"), log.constData());
    // The token is looked for whole and by its third dot-separated part, so a log that shortened
    // it but kept that part is caught too. The code is searched with the words in front of it, as
    // its digits alone could turn up by chance in some other number.
    for (const QString &secret : {password, token, refresh, token.split(u'.').value(2), QStringLiteral("code is ") + code})
      QVERIFY2(!log.contains(secret.toUtf8()), "a secret is in the log");
  }

  // The stand-in bank makes money out of nothing: a server serves it only when told to, and then logs
  // each credit and stops at the day's limit of each wallet.
  void testRailsOnlyWhenAsked() {
    // Both rounds take the same steps and differ just in the flags, so the 404 or 200 further down
    // can be put down to the flags. A folder per round keeps one round's credits out of the
    // other's day limit.
    for (const bool asked : {false, true}) {
      QTemporaryDir dir;
      QProcess server;
      QStringList arguments{"--folder", dir.path(), "--port", "0"};
      if (asked) arguments << "--test-rails" << "--test-rail-limit" << "1000";
      server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), arguments);
      QVERIFY(server.waitForStarted(10000));
      QByteArray out;
      QVERIFY(waitUntil([&] {
        out += server.readAllStandardOutput();
        return out.contains('\n') || server.state() == QProcess::NotRunning;
      }, 60000));
      WireClient http(QString::fromUtf8(out.mid(10).trimmed()));
      WireReply r = http.post(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
      QCOMPARE(r.status, 200);
      const QString uid = r.json["user"]["uid"].asString(), token = r.json["idToken"].asString();
      const QString number = http.getPath(QStringLiteral("/api/wallet/virtual-account"), token).json["accountNumber"].asString();
      QCOMPARE(number.size(), 10);
      // Sends as the bank would, without a user's token, and gives back just the status.
      const auto send = [&](int naira) {
        return http.post(QStringLiteral("/rails/bank/send"), kit::Map{{"accountNumber", number}, {"amount", naira}}).status;
      };
      if (!asked) {
        // 404 and not 403: without the flag the route is not there at all.
        QCOMPARE(send(600), 404);
      } else {
        // The limit counts in the unit of the amount: 600 fits under 1000, while a second 600
        // would make 1200 and is turned away whole.
        QCOMPARE(send(600), 200);
        QCOMPARE(send(600), 429);
      }
      const WireReply wallet = http.post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", "wallets/" + uid}}, token);
      // 600 naira are 60000 kobo, so this also shows that the refused second send added nothing.
      // An integer travels as a map with the key "$int" and a string inside; where no wallet
      // balance is found, the lookup ends in an empty string.
      QCOMPARE(wallet.json["document"]["data"]["balanceKobo"]["$int"].asString(), asked ? QStringLiteral("60000") : QString());
      server.terminate();
      QVERIFY(server.waitForFinished(20000));
      const QByteArray log = server.readAllStandardError();
      // Comparing with asked checks both directions: the notice must be there with the flag and
      // must be missing without it.
      QCOMPARE(log.contains("notice test rail bank credited 60000 kobo to " + uid.toUtf8()), asked);
    }
  }

  // The question bank with its answers is the server's data, read where it runs: it hands out questions
  // without answers and marks them itself; without its bank it says so and marks nothing.
  void marksQuizzesFromItsOwnBank() {
    for (const bool withBank : {true, false}) {
      QTemporaryDir dir;
      QProcess server;
      // The variable names the bank's file. Pointing it at a file that was never made in the fresh
      // folder gives the round without a bank.
      if (!withBank) {
        // The system's environment is copied first because setProcessEnvironment replaces all of
        // it; a nearly empty one could keep the program from finding its libraries.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALVIK_LEARNING_BANK"), dir.filePath(QStringLiteral("no-bank.json")));
        server.setProcessEnvironment(environment);
      }
      server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", dir.path(), "--port", "0"});
      QVERIFY(server.waitForStarted(10000));
      QByteArray out;
      QVERIFY(waitUntil([&] {
        out += server.readAllStandardOutput();
        return out.contains('\n') || server.state() == QProcess::NotRunning;
      }, 60000));
      WireClient http(QString::fromUtf8(out.mid(10).trimmed()));
      const WireReply signedUp = http.post(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
      QCOMPARE(signedUp.status, 200);
      const QString token = signedUp.json["idToken"].asString();
      const WireReply started = http.post(QStringLiteral("/api/learn/quiz/start"), kit::Map{{"moduleId", "selling-shelf"}}, token);
      if (!withBank) {
        // The sign-up above succeeded, so a missing bank shuts the quiz and not the server.
        QCOMPARE(started.status, 503);
      } else {
        QCOMPARE(started.status, 200);
        const kit::List questions = started.json["questions"].asList();
        QCOMPARE(questions.size(), size_t(10));
        for (const kit::Value &q : questions) QVERIFY(!q.asMap().contains("answer") && !q.asMap().contains("explain"));
        // An empty answers map hands the quiz in with nothing answered. That is accepted: the
        // score is 0, and the review still covers all ten questions, now with their answers.
        const WireReply marked =
            http.post(QStringLiteral("/api/learn/quiz/submit"), kit::Map{{"attemptId", started.json["attemptId"]}, {"answers", kit::Map{}}}, token);
        QCOMPARE(marked.status, 200);
        QCOMPARE(marked.json["score"].asInt(), 0);
        QCOMPARE(marked.json["review"].asList().size(), size_t(10));
        QVERIFY(marked.json["review"].asList().front().asMap().value("answer").isNumber());
      }
      server.terminate();
      QVERIFY(server.waitForFinished(20000));
    }
  }

  // An answered commit is on disk: a server killed while commits stream in has every one it answered
  // 200 when the folder opens again, whichever batch it went in.
  void answeredCommitsOutliveAKilledServer() {
    QTemporaryDir dir;
    // Filled inside the block and used after it. The end of the block destroys the in-process
    // cloud, so the folder is let go before the server process opens it.
    QString token, chatPath, adaUid;
    {
      // The variable may share its name with the namespace: in front of "::" the compiler looks up
      // just namespaces, types and templates, so cloud::local still works below.
      auto cloud = cloud::local::LocalCloud::openFolder(dir.path());
      auto &accounts = cloud->accounts();
      const auto ada = accounts.signInWithCustomToken(accounts.mintCustomToken(QStringLiteral("ada0000000000000000000000000")));
      const auto bola = accounts.signInWithCustomToken(accounts.mintCustomToken(QStringLiteral("bola000000000000000000000000")));
      // This token is issued in the test process and later sent to the server process, which has
      // to accept it because both work on the same folder.
      token = ada.idToken;
      adaUid = ada.user.uid;
      chatPath = QStringLiteral("chats/") + ada.user.uid + u'_' + bola.user.uid;
      // The chat is laid down with the server's rights, before any message. The messages then go
      // over HTTP with the first person's own token.
      cloud->store().commit({cloud::local::Write::set(chatPath, {{"participants", kit::List{ada.user.uid, bola.user.uid}},
                                                                 {"createdBy", ada.user.uid},
                                                                 {"isGroup", false}})},
                            cloud::local::Caller::serverRights());
    }
    QProcess server;
    server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", dir.path(), "--port", "0"});
    QVERIFY(server.waitForStarted(10000));
    QByteArray out;
    QVERIFY(waitUntil([&] {
      out += server.readAllStandardOutput();
      return out.contains('\n') || server.state() == QProcess::NotRunning;
    }, 60000));
    QVERIFY2(out.startsWith("listening http://"), out.constData());
    const QString base = QString::fromUtf8(out.mid(10).trimmed());

    // Enough commits that some are still open at the kill. It comes once a quarter, 150, are
    // answered.
    constexpr int sent = 600;
    QNetworkAccessManager nam;
    std::vector<std::pair<QString, QNetworkReply *>> replies;
    for (int i = 0; i < sent; ++i) {
      QNetworkRequest request(QUrl(base + QStringLiteral("/v1/documents/commit")));
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
      request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
      // The number is padded with zeros to five places: 7 gives "messages/m00007".
      const QString path = chatPath + QStringLiteral("/messages/m%1").arg(i, 5, 10, QLatin1Char('0'));
      const cloud::Write write = cloud::Write::set(path, kit::Map{{"senderId", adaUid},
                                                                  {"text", QStringLiteral("message %1").arg(i)},
                                                                  {"type", "text"}});
      // post returns at once and the request travels while the event loop runs, so many commits
      // are under way together. The path is kept with its reply because the check after the kill
      // goes by path.
      replies.emplace_back(path, nam.post(request, kit::json::encode(kit::Map{{"writes", kit::List{cloud::wire::encodeWrite(write)}}})));
    }
    // Lists the paths whose commit came back with 200. A reply cut off by the kill before its
    // headers came is finished as well, but it has no status, toInt gives 0 and it is left out.
    const auto answered = [&] {
      QStringList paths;
      for (const auto &[path, r] : replies)
        if (r->isFinished() && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) paths << path;
      return paths;
    };
    // SIGKILL cannot be caught, so the server gets no chance to flush or close anything. This
    // tries the death of the process, not a power cut.
    QVERIFY(waitUntil([&] { return answered().size() >= sent / 4; }, 60000));
    ::kill(pid_t(server.processId()), SIGKILL);
    QVERIFY(server.waitForFinished(10000));
    // Answers already on their way count as answered too.
    QCoreApplication::processEvents();
    const QStringList acknowledged = answered();
    // Had all 600 been answered, the kill would have interrupted nothing and the check below would
    // prove little, so that counts as a failure.
    QVERIFY2(acknowledged.size() < sent, "every commit was answered before the kill");
    for (const auto &[path, r] : replies) r->deleteLater();

    // Opening has to cope with files left by the abrupt end. Just the answered paths are looked
    // up: a commit without an answer may be there or not.
    auto reopened = cloud::local::LocalCloud::openFolder(dir.path());
    for (const QString &path : acknowledged)
      QVERIFY2(reopened->store().get(path, cloud::local::Caller::serverRights()).has_value(), qPrintable(path + " was answered but is gone"));
  }

  void refusesPlainHttpBeyondLoopback() {
    QTemporaryDir dir;
    QProcess server;
    server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", dir.path(), "--address", "0.0.0.0", "--port", "0"});
    QVERIFY(server.waitForFinished(30000));
    QVERIFY(server.exitCode() != 0);
    QVERIFY(server.readAllStandardError().contains("loopback"));
  }

  // Staff have no built-in password: the operator names an account, here in a cloud folder the app may
  // be using, and the grant is audited. A folder without a cloud is not made into one.
  void adminGrantMakesStaff() {
    QTemporaryDir dir;
    QString uid;
    {
      auto cloud = cloud::local::LocalCloud::openFolder(dir.path(), cloud::local::LocalCloud::Options{{}, false, false});
      uid = cloud->accounts().signUp(QStringLiteral("ops@example.com"), QStringLiteral("correct horse 9")).user.uid;
      // The staff flags that rightsOf reads are in the users documents, so both accounts get one
      // beside their sign-up.
      cloud->store().commit({cloud::local::Write::set("users/" + uid, {{"displayName", "Ops"}})}, cloud::Caller::serverRights());
      const QString help = cloud->accounts().signUp(QStringLiteral("help@example.com"), QStringLiteral("correct horse 9")).user.uid;
      cloud->store().commit({cloud::local::Write::set("users/" + help, {{"displayName", "Help"}})}, cloud::Caller::serverRights());
    }
    // Runs the program to its end and returns its exit code, or -1, which no check expects, if it
    // did not start or finish within a minute. Both streams are joined in out, so the checks do
    // not depend on which one a message went to.
    const auto run = [](const QStringList &arguments, QByteArray *out = nullptr) {
      QProcess program;
      program.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), arguments);
      if (!program.waitForFinished(60000)) return -1;
      if (out) *out = program.readAllStandardOutput() + program.readAllStandardError();
      return program.exitCode();
    };
    QByteArray out;
    // The address is found whatever its case. The exit codes tested here are 0 for done, 1 for a
    // request that could not be met and 2 for a command line that makes no sense, such as revoke
    // with --super.
    QCOMPARE(run({"admin", "grant", "OPS@example.com", "--folder", dir.path()}, &out), 0);
    QVERIFY2(out.contains(uid.toUtf8()), out.constData());
    QCOMPARE(run({"admin", "grant", "nobody@example.com", "--folder", dir.path()}, &out), 1);
    QVERIFY2(out.contains("no account"), out.constData());
    QCOMPARE(run({"admin", "grant", "ops@example.com", "--folder", dir.path() + "/elsewhere"}), 1);
    // The exit code alone would not show whether a cloud was made on the way to the error, so the
    // file is looked for.
    QVERIFY(!QFile::exists(dir.path() + "/elsewhere/cloud.db"));
    QCOMPARE(run({"admin", "revoke", "--super", "ops@example.com", "--folder", dir.path()}), 2);

    // Opens the folder afresh on each call and closes it on return, so it sees what the last run
    // wrote. The result is isAdmin followed by isSuperAdmin: "10" is staff, "11" a super
    // administrator, "00" neither. The account must have a users document, as the result of get is
    // used unchecked.
    const auto rightsOf = [&dir](const QString &who) {
      auto cloud = cloud::local::LocalCloud::openFolder(dir.path(), cloud::local::LocalCloud::Options{{}, false, false});
      const kit::Map user = cloud->store().get("users/" + who, cloud::Caller::serverRights())->data;
      return QString::number(user.value("isAdmin").asBool()) + QString::number(user.value("isSuperAdmin").asBool());
    };
    QCOMPARE(rightsOf(uid), QStringLiteral("10"));
    QCOMPARE(run({"admin", "grant", "--super", "ops@example.com", "--folder", dir.path()}, &out), 0);
    QVERIFY2(out.contains("super administrator now"), out.constData());
    QCOMPARE(rightsOf(uid), QStringLiteral("11"));
    // The only super administrator stays one; with a second, the first may go.
    QCOMPARE(run({"admin", "revoke", "ops@example.com", "--folder", dir.path()}, &out), 1);
    QVERIFY2(out.contains("last super administrator"), out.constData());
    QCOMPARE(rightsOf(uid), QStringLiteral("11"));
    // Without this second super administrator the next revoke would be refused like the one
    // before.
    QCOMPARE(run({"admin", "grant", "--super", "help@example.com", "--folder", dir.path()}), 0);
    QCOMPARE(run({"admin", "revoke", "ops@example.com", "--folder", dir.path()}, &out), 0);
    QVERIFY2(out.contains("no longer staff"), out.constData());
    // One revoke takes both rights at once: "11" becomes "00", not "10".
    QCOMPARE(rightsOf(uid), QStringLiteral("00"));

    auto cloud = cloud::local::LocalCloud::openFolder(dir.path(), cloud::local::LocalCloud::Options{{}, false, false});
    cloud::local::QuerySpec audits;
    audits.collectionPath = QStringLiteral("adminAudit");
    // false sorts upwards, so the oldest entry comes first and actions follows the order of the
    // runs.
    audits.orderBy.push_back({QStringLiteral("createdAt"), false});
    QStringList actions;
    for (const auto &record : cloud->store().query(audits, cloud::Caller::serverRights())) {
      QCOMPARE(record.data.value("adminId").asString(), QStringLiteral("talvik-cloud admin"));
      if (record.data.value("targetId").asString() == uid) actions << record.data.value("action").asString();
    }
    // Three runs changed this account, so there are three entries: the refused revoke left none,
    // and the grant to the second account is dropped by its targetId.
    QCOMPARE(actions, (QStringList{"staff_granted", "super_admin_granted", "staff_revoked"}));
  }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included in that same file, after
// the class. QTest finds the private slots through it.
TALVIK_TEST(CloudProgramTest)
#include "tst_cloud_program.moc"
