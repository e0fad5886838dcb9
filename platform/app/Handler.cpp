/*
 * Ties a handler to its looper's lock: with no looper, LockLooper answers false and UnlockLooper
 * does nothing.
 */
#include <Handler.h>
#include <Looper.h>

BHandler::BHandler(const char* name) : fName(name) {}

BHandler::~BHandler() = default;

void BHandler::MessageReceived(BMessage* /*message*/) {}

bool BHandler::LockLooper()
{
    BLooper* looper = fLooper;
    return looper != nullptr && looper->Lock();
}

void BHandler::UnlockLooper()
{
    if (BLooper* looper = fLooper)
        looper->Unlock();
}
