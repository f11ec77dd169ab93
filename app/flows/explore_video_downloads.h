#pragma once
// A Flow video fetched through the cloud's signed-in download endpoint (the file with its title drawn
// in) into the private temporary folder, then kept in the downloads folder or handed to the share
// sheet. Progress goes first as none (not known yet), then as fractions when the reply states its
// length. Failures are kit::UserError sentences.

#include <QString>

#include <functional>
#include <optional>

#include "kit/task.h"

using ExploreTransferProgress = std::function<void(std::optional<double> fraction)>;

// Saves the video into the downloads folder under the safe form of `fileName`; the path written.
kit::Task<QString> downloadExploreVideo(QString fileName, ExploreTransferProgress onProgress, QString videoId);
// Opens the share sheet with the video and `text` (none when empty). False once the sheet has opened
// (true would mean the link was copied instead, which this build never does).
kit::Task<bool> shareExploreVideo(QString fileName, QString text, ExploreTransferProgress onProgress, QString videoId);
