// addon-menus --watch: keeps the entries current. The add-ons folder is watched with inotify
// (images added, removed, renamed, rewritten, and their attributes, which hold the conditions,
// changed), and the entries are made again once a change has settled.
#pragma once

#include <functional>

#include "MenuPlaces.h"

namespace addon_menus {

// Calls sync once at the start and again after every change to the add-ons folder; runs until
// the process is ended. Answers 1, reported, when the folder cannot be watched.
int watch(const Places& places, const std::function<void()>& sync);

} // namespace addon_menus
