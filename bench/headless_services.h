// The services an engine runs on in a benchmark: no person at the keyboard,
// no screen, the system clock.
#pragma once

#include "platform/headless/headless.h"

namespace kav {

struct HeadlessServices {
    platform::HeadlessMessages messages;
    platform::HeadlessHost host;
    platform::SystemClock clock;
    platform::HeadlessKeyboard keyboard;
    platform::StandardRandom random;
    platform::MemoryClipboard clipboard;
    platform::MemoryEditor editor;
    platform::ScopedServices scope{
        platform::Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, nullptr}};
};

} // namespace kav
