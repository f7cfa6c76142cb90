#pragma once

#include <QString>

// A folder of this user's alone for files other users must neither read nor plant: the exported
// pictures and the one-process guard.
namespace PrivateFolder {

// `name` in the runtime folder ($XDG_RUNTIME_DIR) when that is set to an absolute path, else in the
// user's cache folder. Never the shared temporary folder, where another user could make it first.
QString path(const QString& name);

// Makes the folder, and any missing folder above it, with mode 0700, and checks that it is a real
// folder (not a symbolic link) owned by this user and closed to everyone else. False when it is not
// and cannot be made so.
bool prepare(const QString& path);

} // namespace PrivateFolder
