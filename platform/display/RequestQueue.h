// The kits call a display from any thread; a back end with a thread of its own (a toolkit's,
// the terminal's) queues each call as a request, whole, and takes them in order on that
// thread. A picture is whole too: a newer picture of a window replaces one of the same window
// that is still queued, as long as nothing else for that window came between them, so only
// the newest is shown, in the place of the first.
#pragma once

#include <deque>
#include <utility>

namespace kit {

// Request has a kind (Request::Changed for a new picture), the window's id and the picture.
template <class Request> void enqueue(std::deque<Request>& queue, Request request)
{
    if (request.kind == Request::Changed) {
        for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
            if (it->window != request.window)
                continue;
            if (it->kind == Request::Changed) {
                it->picture = std::move(request.picture);
                return;
            }
            break;
        }
    }
    queue.push_back(std::move(request));
}

} // namespace kit
