#pragma once
// The learning centre's catalogue shipped with the cloud: the tracks, modules and lessons about Talvik
// (resource :/learning/learning_catalog.json), written into learnTracks, learnModules and learnLessons.

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::learning {

// The shipped catalogue: {"learnTracks": {id: data}, "learnModules": {...}, "learnLessons": {...}}.
const kit::Map &shippedCatalog();

// Writes the shipped catalogue with server rights, once per version of it (its digest is kept in
// learnCatalog/shipped): every listed document is set whole; a module or lesson it no longer lists is
// marked retired, a track it no longer lists is removed. True when it wrote.
bool seedCatalog(Store &store);

}  // namespace cloud::local::learning
