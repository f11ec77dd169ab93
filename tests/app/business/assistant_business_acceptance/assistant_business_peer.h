#pragma once
// One person at the app in a process of their own taking the steps of the business side of the
// assistant: the workspace's, the invoice desk's and writer's, the learner's and the messenger's (each
// line led by "workspace", "desk", "learn" or "chat"), and the steps between them: a bill sent from the
// workspace's wallet card and a task added in the assistant's planner. Each line answers "ok ..." or
// "fail <what>".

namespace assistant_business_acceptance {

int personMain();

}  // namespace assistant_business_acceptance
