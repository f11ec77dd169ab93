#pragma once
// The learning centre's catalogue shipped with the cloud: the tracks, modules and lessons about Talvik
// (resource :/learning/learning_catalog.json), written into learnTracks, learnModules and learnLessons.
// The question bank with its answers is not compiled into anything: it is one of the cloud's data files,
// read where the cloud runs, so a program that only talks to a network cloud carries no answer key.

#include <QString>

#include <optional>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::learning {

// The shipped catalogue: {"learnTracks": {id: data}, "learnModules": {...}, "learnLessons": {...}}.
const kit::Map &shippedCatalog();

// Writes the shipped catalogue with server rights, once per version of it (its digest is kept in
// learnCatalog/shipped): every listed document is set whole; a module or lesson it no longer lists is
// marked retired, a track it no longer lists is removed. True when it wrote.
bool seedCatalog(Store &store);

// Where the question bank is read from: TALVIK_LEARNING_BANK when set, else data/cloud/learning_bank.json
// beside the running program or one folder up (the build puts it there for the host, the server and the
// tests); empty when none is found.
QString questionBankFile();

// The bank, {"checks": {lessonId: kind}, "quizzes": {moduleId: pool}, "exams": {trackId: pool}}, each pool
// {"draw", "minutes", "questions": [{id, question, options, answer, explain}]}; read again when the file
// changes. None when the file is missing or unreadable (logged once per change).
std::optional<kit::Map> questionBank();

}  // namespace cloud::local::learning
