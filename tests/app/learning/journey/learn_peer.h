#pragma once
// One person at the app in a process of their own, learning through its screens: a module walked
// lesson by lesson with each check and then its quiz, the track's exam, a profile's certificates as
// another person sees them, and the partner application. Each command line does one step and waits in
// the app until its outcome shows, answering "ok ..." or "fail <what>".

#include <QString>

#include "kit/task.h"

namespace talvik::test {
class CloudTestbed;
}

namespace learn_acceptance {

int learnMain();

// One step line answered, for a peer that takes other steps too.
kit::Task<QString> learnStep(QString line);

// The test's side: the learner's shop as the selling lessons have him build it (a product on the shelf,
// `member` on his team, a first payment into the business wallet), so that each lesson's check passes.
void seedSellingShop(talvik::test::CloudTestbed &bed, const QString &owner, const QString &member);

}  // namespace learn_acceptance
