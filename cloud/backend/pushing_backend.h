#pragma once
// A backend whose watches carry the changes themselves (a server that pushes each listened query's
// differences) holds every watch's current answer. A listener refreshed because its watch changed then
// shows that answer instead of asking the cloud again, which would cost a round trip per change.

#include <optional>
#include <vector>

#include "cloud/backend/document_backend.h"

namespace cloud {

class PushingBackend {
 public:
  // The documents of the watch's answer as the backend holds it, in no particular order (a document
  // watch: none or one); nullopt unless the answer is complete and reflects every commit this backend
  // has had acknowledged, so that the client must read it instead.
  virtual std::optional<std::vector<Document>> heldAnswer(int watchId) const = 0;

 protected:
  ~PushingBackend() = default;
};

}  // namespace cloud
