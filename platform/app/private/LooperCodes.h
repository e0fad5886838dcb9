// What-codes the kits use among themselves. They never reach a MessageReceived.
#pragma once

#include <SupportDefs.h>

namespace kit {

constexpr uint32 kQuitLooper = '_KQT';  // ends a loop (BLooper::Quit from another thread)
constexpr uint32 kWindowGone = '_KWG';  // a window's thread is done (to the application)
constexpr uint32 kDisplayLoop = '_KDL'; // the display wants the application's thread

// User input, posted by kit::input to a window.
constexpr uint32 kInputPress = '_KPR';
constexpr uint32 kInputEnter = '_KEN';
constexpr uint32 kInputText = '_KTX';
constexpr uint32 kInputChoose = '_KCH';
constexpr uint32 kInputFocus = '_KFC';
constexpr uint32 kInputMoved = '_KMV';
constexpr uint32 kInputResized = '_KRS';
// The field of an input message that holds its stamp (Input.h, of the interface kit).
inline constexpr char kInputStampField[] = "_kit:stamp";

} // namespace kit
